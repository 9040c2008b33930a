// Commands for the game's code: signing keys and the supplementary metadata images.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include <hotstart/core/UniqueFd.h>
#include <hotstart/foundation/AssetSignature.h>
#include <hotstart/foundation/CryptoSettings.h>
#include <hotstart/foundation/FileTool.h>
#include <hotstart/platform/Ed25519.h>
#include <hotstart/platform/MetadataImage.h>
#include "PackCommand.h"

namespace hotstart::pack {
namespace {

// Writes a new file readable by its owner only; never replaces one.
Result<void> WriteSecretFile(const std::string& path, const std::string& text) {
  // O_CREAT with O_EXCL makes the existence test and the creation one step, so a file that appears
  // after the caller's own check still makes the open fail instead of being overwritten. The mode
  // is given here, not changed afterwards, so there is no moment at which group or others can open
  // the file.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd) return Result<void>::Failure(std::string("cannot create it: ") + std::strerror(errno));
  std::size_t done = 0;
  // write() may take fewer bytes than it is offered, so `done` keeps the place: of 119 bytes, a
  // first call that takes 100 leaves 19 to be written from offset 100. A call interrupted by a
  // signal is tried again; another error, or no progress, ends the loop with `done` short of the
  // size.
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd.Get(), text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  // The order matters: the data is flushed while the descriptor is still open, and the result of
  // closing counts too, since an error can show up as late as that.
  if (done == text.size() && ::fsync(fd.Get()) == 0 && fd.Close()) return {};
  // Kept before the clean-up below, which may itself change errno.
  const int error = errno;
  std::error_code ec;
  // A partly written key must not stay behind: it would be useless, and O_EXCL would refuse the
  // next attempt at the same path. The error_code form keeps a failing removal from throwing, and
  // the first error is the one reported.
  std::filesystem::remove(path, ec);
  return Result<void>::Failure(std::string("cannot write it: ") + std::strerror(error));
}

// A new Ed25519 key pair: the private key in <file> (owner only), the public key in <file>.pub.
int KeyGen(const std::vector<std::string>& args) {
  const std::string privatePath = args[0];
  const std::string publicPath = privatePath + ".pub";
  std::error_code ec;
  // Both paths are tested before a key is made. The private file is protected again by O_EXCL, but
  // the public one is written with ReplaceFile, so this test is what keeps an existing .pub from
  // being replaced.
  for (const auto& path : {privatePath, publicPath})
    if (std::filesystem::exists(path, ec)) return Fail("'" + path + "' exists; a key is never written over");
  auto key = Ed25519PrivateKey::Generate();
  if (!key) return Fail(key.Error());
  // Both texts are made before the disk is touched, so a failed conversion leaves no file behind.
  const std::string publicPem = key->PublicKey().ToPem();
  std::string privatePem = key->ToPem();
  if (privatePem.empty() || publicPem.empty()) return Fail("cannot write the key as PEM");
  auto written = WriteSecretFile(privatePath, privatePem);
  // Cleared before the result is looked at, so the success path and the failure path both drop the
  // text.
  SecureClear(privatePem);
  if (!written) return Fail("'" + privatePath + "': " + written.Error());
  if (auto saved = FileTool::ReplaceFile(publicPath, ToBytes(publicPem)); !saved) {
    // The pair is made whole or not at all. A private key left alone would also make the existence
    // test above refuse a second run.
    std::filesystem::remove(privatePath, ec);
    return Fail("'" + publicPath + "': " + saved.Error());
  }
  std::printf("%s: Ed25519 private key (keep it secret)\n%s: its public key\n", privatePath.c_str(),
              publicPath.c_str());
  return 0;
}

// A metadata image named <name> whose payload is the file's content (empty without one).
int MetaImage(const std::vector<std::string>& args) {
  // args holds the output path, the image name and, as an optional third element, the payload
  // file.
  MetadataImage image{args[1], {}};
  if (!MetadataImage::ValidName(image.name))
    return Fail("'" + image.name + "' cannot name an image (1 to 255 bytes, no control characters)");
  if (args.size() == 3) {
    auto payload = FileTool::ReadFile(args[2]);
    if (!payload) return Fail(payload.Error());
    image.payload = std::move(payload.Value());
  }
  // Empty bytes are Write's sign of failure. An image without payload is a valid request and does
  // not count as one.
  const Bytes bytes = image.Write();
  if (bytes.empty()) return Fail("the payload of '" + image.name + "' is too large for an image");
  if (auto saved = FileTool::ReplaceFile(args[0], bytes); !saved)
    return Fail("cannot write '" + args[0] + "': " + saved.Error());
  std::printf("%s: metadata image %s, %zu payload bytes\n", args[0].c_str(), image.name.c_str(), image.payload.size());
  return 0;
}

// The name the stand-alone loader loads a packed file by: the file name, without the ".bytes"
// that it reads after a name ending in ".dll" ("GameCode.dll.bytes" is "GameCode.dll").
std::string LoadedName(const std::string& file) {
  // The folder is dropped first, then the ending: "out/GameCode.dll.bytes" becomes
  // "GameCode.dll.bytes" (18 characters), then "GameCode.dll" (12). "notes.bytes" keeps its full
  // name, because ".dll" does not stand before the ending.
  std::string name = std::filesystem::path(file).filename().string();
  if (name.ends_with(".dll.bytes")) name.resize(name.size() - std::string_view(".bytes").size());
  return name;
}

// "<file>.sig" beside each file: the signature text that the start-up checks packed code
// with, made for the name it is loaded by and `release`.
int Sign(const std::vector<std::string>& args, std::uint64_t release) {
  auto key = ReadSigningKey(args[0]);
  if (!key) return Fail("nothing signed");
  // Files start at index 1, after the key. The first failure ends the run, and the signatures
  // written before it stay on disk.
  for (std::size_t i = 1; i < args.size(); ++i) {
    auto content = FileTool::ReadFile(args[i]);
    if (!content) return Fail("cannot read '" + args[i] + "': " + content.Error());
    const std::string signature = AssetSignature::Sign(*key, LoadedName(args[i]), release, content.Value());
    if (signature.empty()) return Fail("cannot sign '" + args[i] + "'");
    // The suffix goes after the path as given, not after the loaded name: "GameCode.dll.bytes" is
    // signed as "GameCode.dll", but its signature file is "GameCode.dll.bytes" plus the suffix.
    const std::string out = args[i] + std::string(AssetSignature::kSuffix);
    if (auto saved = FileTool::ReplaceFile(out, ToBytes(signature)); !saved)
      return Fail("cannot write '" + out + "': " + saved.Error());
    std::printf("%s: signature of %s as %s, release %s\n", out.c_str(), args[i].c_str(), LoadedName(args[i]).c_str(),
                std::to_string(release).c_str());
  }
  return 0;
}

}  // namespace

void AddCodeCommands(Commands& commands) {
  // The option is bound to this string by reference and fills it during parsing, after this
  // function has returned. The callback's copy of the shared pointer keeps the storage alive until
  // then, so it must go on being captured by value. The commands below do the same.
  auto key = std::make_shared<std::string>();
  commands
      .Add("keygen",
           "make an Ed25519 key pair for signing code: the private key in the file (owner only), the public key in "
           "<file>.pub",
           [key] { return KeyGen({*key}); })
      .add_option("key", *key, "private key file to make")
      ->required();

  struct ImageArgs {
    std::string output, name, payload;
  };
  auto image = std::make_shared<ImageArgs>();
  auto& meta =
      commands.Add("metaimage", "write a supplementary metadata image of the name, carrying the file's bytes", [image] {
        std::vector<std::string> args{image->output, image->name};
        // An empty string means that no payload was given. MetaImage then gets two arguments and
        // leaves the payload empty.
        if (!image->payload.empty()) args.push_back(image->payload);
        return MetaImage(args);
      });
  // Names without dashes are positional and are filled in the order they are declared, so
  // reordering these calls changes the command line.
  meta.add_option("output", image->output, "image file to write")->required();
  meta.add_option("name", image->name, "image name")->required();
  meta.add_option("payload", image->payload, "file whose bytes the image carries (none: an empty payload)");

  struct SignArgs {
    std::string key;
    std::uint64_t release = 0;
    std::vector<std::string> files;
  };
  auto sign = std::make_shared<SignArgs>();
  auto& signing =
      commands.Add("sign",
                   "write <file>.sig beside each file: its signature for the name it is loaded by (the file name, "
                   "without a .bytes after .dll) and the release of --release, as packed code is checked with",
                   [sign] {
                     // Sign expects the key path at index 0 and the files after it.
                     std::vector<std::string> args{sign->key};
                     args.insert(args.end(), sign->files.begin(), sign->files.end());
                     return Sign(args, sign->release);
                   });
  signing.add_option("key", sign->key, "private key file")->required();
  AddReleaseOption(signing, sign->release)->required();
  // Declared after the key because it takes a list: the first positional argument goes to the key,
  // the rest to the files.
  signing.add_option("file", sign->files, "files to sign")->required();
}

}  // namespace hotstart::pack
