#pragma once
// Server documents for tests: patch entries of in-memory files and the ServerInfo.xml text
// that lists them under one game version and one patch set.

#include <string>
#include <string_view>
#include <vector>

#include <hotstart/hotpatch/ServerInfo.h>

namespace hotstart::test {

// The MD5 text (32 lower-case hexadecimal digits) of `content`.
[[nodiscard]] std::string Md5Text(std::string_view content);

// An entry for a file named `name` with this content, fetched from `url` (relative to the
// hot-resource folder), listed for the Windows desktop player.
[[nodiscard]] Patch PatchOf(const std::string& name, const std::string& content, const std::string& url,
                            const std::string& platform = "StandaloneWindows64");

// The document text: game version `gameVersion` whose only patch set `patchSet` lists `files`.
[[nodiscard]] std::string ServerInfoXml(const std::string& gameVersion, int patchSet, const std::vector<Patch>& files);

// `size` bytes that differ from file to file (by `seed`) and from run to run never.
[[nodiscard]] std::string FileContent(std::size_t size, unsigned seed);

}  // namespace hotstart::test
