/*
 * Tests the pack tool's commands for keys, signatures and metadata images by running it and
 * reading its files back with the library's own classes. Most signing tests start with keygen,
 * whose private key goes to the command and whose ".pub" file goes to the check. A signature
 * covers the loaded name, the release and the content, so the tests check with the name a loader
 * uses and not always the file's name.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <hotstart/engine/AssetBundle.h>
#include <hotstart/foundation/AssetSignature.h>
#include <hotstart/foundation/Base64.h>
#include <hotstart/platform/MetadataImage.h>
#include "support/ChildProcess.h"
#include "support/PackRun.h"
#include "support/TempDir.h"

namespace hotstart {
namespace {

using test::RunPack;

class PackCodeTest : public ::testing::Test {
 protected:
  std::string Path(std::string_view name) const { return (dir.Path() / name).string(); }
  test::TempDir dir;
};

TEST_F(PackCodeTest, KeygenWritesAPrivateKeyForItsOwnerAndNeverOverwritesOne) {
  auto r = RunPack("keygen " + Path("sign.key"));
  ASSERT_EQ(r.code, 0) << r.err;
  struct stat info {};
  ASSERT_EQ(stat(Path("sign.key").c_str(), &info), 0);
  // The mask leaves the permission bits: the owner may read and write, others have no access.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string privatePem = dir.Read("sign.key");
  EXPECT_TRUE(Ed25519PrivateKey::FromPem(privatePem));
  auto pub = Ed25519PublicKey::FromPem(dir.Read("sign.key.pub"));
  ASSERT_TRUE(pub) << pub.Error();

  auto again = RunPack("keygen " + Path("sign.key"));
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("exists; a key is never written over"), std::string::npos) << again.err;
  // The refused second run must leave the first key byte for byte, as signatures made with it
  // depend on it.
  EXPECT_EQ(dir.Read("sign.key"), privatePem);
}

TEST_F(PackCodeTest, SignedBundlesCarryASignatureForTheLoadedNameAndReleaseBesideEachTextAndBytesAsset) {
  ASSERT_EQ(RunPack("keygen " + Path("sign.key")).code, 0);
  // The literal is split because "E" is a hexadecimal digit and would be read as part of the
  // escape "\x7f". The length 10 counts both control bytes: 1 + 3 + 2 + 4.
  const std::string code = std::string(
      "\x7f"
      "ELF\0\1code",
      10);
  dir.Write("GameCode.so.bytes", code);
  dir.Write("blob.bin", "raw");
  dir.Write("Scene.prefab", R"({"name":"Scene"})");
  auto r = RunPack("bundle --sign " + Path("sign.key") + " --release 7 --encrypt " + Path("code.ab") + " " +
                   Path("GameCode.so.bytes") + " " + Path("blob.bin") + " " + Path("Scene.prefab"));
  ASSERT_EQ(r.code, 0) << r.err;
  // Three inputs and two signatures make five; the template gets none.
  EXPECT_NE(r.out.find("5 assets, signed for release 7, encrypted"), std::string::npos) << r.out;

  // The same assets again without encryption, so that the bundle can be loaded straight from the
  // file's bytes.
  r = RunPack("bundle --sign " + Path("sign.key") + " --release 7 " + Path("plain.ab") + " " +
              Path("GameCode.so.bytes") + " " + Path("blob.bin") + " " + Path("Scene.prefab"));
  ASSERT_EQ(r.code, 0) << r.err;
  auto bundle = AssetBundle::LoadFromMemory(ToBytes(dir.Read("plain.ab")), "plain.ab");
  ASSERT_TRUE(bundle);
  auto pub = Ed25519PublicKey::FromPem(dir.Read("sign.key.pub"));
  ASSERT_TRUE(pub);
  auto asset = bundle->LoadAsset<TextAsset>("GameCode.so.bytes");
  ASSERT_TRUE(asset);
  auto signature = bundle->LoadAsset<TextAsset>("GameCode.so.bytes.sig");
  // The signature is made for the name without ".bytes". A successful check returns the release
  // that was signed.
  auto checked = AssetSignature::Check(&pub.Value(), "GameCode.so", asset->GetBytes(), signature.Get());
  ASSERT_TRUE(checked) << checked.Error();
  EXPECT_EQ(checked.Value(), 7u);
  // The same bytes and signature under the full file name must fail, since the name is part of
  // what is signed.
  EXPECT_FALSE(AssetSignature::Check(&pub.Value(), "GameCode.so.bytes", asset->GetBytes(), signature.Get()));
  EXPECT_TRUE(bundle->LoadAsset<TextAsset>("blob.bin.sig"));
  EXPECT_FALSE(bundle->LoadAsset<TextAsset>("Scene.prefab.sig"));

  // The signature is the standard one over the message: OpenSSL's own tool accepts it.
  dir.Write("message", ToText(AssetSignature::Message("GameCode.so", 7, ToBytes(code))));
  const std::string_view text = signature->Text();
  // The signature's text has a first line and then Base64; the tool below needs the raw bytes, so
  // the line is cut off and the rest decoded.
  dir.Write("code.sig", ToText(*Base64::Decode(text.substr(text.find('\n') + 1))));
  const std::string out = Path("openssl.out");
  // Ed25519 signs the message itself and not a digest made beforehand, which is why -rawin is
  // passed.
  test::ChildProcess openssl("/usr/bin/openssl",
                             {"pkeyutl", "-verify", "-rawin", "-pubin", "-inkey", Path("sign.key.pub"), "-in",
                              Path("message"), "-sigfile", Path("code.sig")},
                             out);
  // Waiting comes before asking for the status, and the limit keeps a hanging program from
  // blocking the tests.
  ASSERT_TRUE(openssl.Wait(20));
  EXPECT_EQ(openssl.Status(), 0) << test::ReadFile(out);

  // The listing shows the release each signed asset names.
  r = RunPack("inspect-bundle " + Path("code.ab"));
  ASSERT_EQ(r.code, 0) << r.err;
  // The sizes are those of the inputs: 10 bytes of code, 3 of "raw" and 16 of JSON. Only the
  // template's line ends without a release.
  EXPECT_NE(r.out.find("  GameCode.so.bytes\ttext\t10 bytes\tsigned for release 7\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  blob.bin\tbytes\t3 bytes\tsigned for release 7\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Scene.prefab\ttemplate\t16 bytes\n"), std::string::npos) << r.out;
  r = RunPack("inspect-bundle --json " + Path("code.ab"));
  ASSERT_EQ(r.code, 0) << r.err;
  auto listing = nlohmann::json::parse(r.out);
  EXPECT_EQ(listing["Assets"][0]["Name"], "GameCode.so.bytes");
  EXPECT_EQ(listing["Assets"][0]["Release"], 7);
  // The release belongs to the signed asset's entry; the entry that follows it in the bundle has
  // no such field, not even an empty one.
  EXPECT_FALSE(listing["Assets"][1].contains("Release")) << listing["Assets"][1];
}

// Loose packed files are signed for the name the stand-alone loader reads them by.
TEST_F(PackCodeTest, SignWritesASignatureFileForTheLoadedNameAndRelease) {
  ASSERT_EQ(RunPack("keygen " + Path("sign.key")).code, 0);
  dir.Write("GameCode.so", "code");
  dir.Write("Game.dll.bytes", "dll code");
  auto r = RunPack("sign " + Path("sign.key") + " --release 3 " + Path("GameCode.so") + " " + Path("Game.dll.bytes"));
  ASSERT_EQ(r.code, 0) << r.err;
  auto pub = Ed25519PublicKey::FromPem(dir.Read("sign.key.pub"));
  ASSERT_TRUE(pub);
  // Pairs the file on disk with the name it is signed for: ".bytes" is dropped, any other name
  // stays.
  const struct {
    const char* file;
    const char* name;
  } cases[] = {{"GameCode.so", "GameCode.so"}, {"Game.dll.bytes", "Game.dll"}};
  for (const auto& c : cases) {
    // Check takes a signature as a text asset, so the loose ".sig" file is wrapped in one.
    const TextAsset signature("sig", ToBytes(dir.Read(std::string(c.file) + ".sig")));
    auto checked = AssetSignature::Check(&pub.Value(), c.name, ToBytes(dir.Read(c.file)), &signature);
    ASSERT_TRUE(checked) << c.file << ": " << checked.Error();
    EXPECT_EQ(checked.Value(), 3u) << c.file;
  }
}

TEST_F(PackCodeTest, SigningRefusesWhatIsNoPrivateKey) {
  ASSERT_EQ(RunPack("keygen " + Path("sign.key")).code, 0);
  dir.Write("a.txt", "a");
  // The public half is a readable key file of the wrong kind, the other path does not exist; both
  // must stop the command before it writes a bundle.
  for (const std::string& key : {Path("sign.key.pub"), Path("missing.key")}) {
    auto r = RunPack("bundle --sign " + key + " --release 1 " + Path("out.ab") + " " + Path("a.txt"));
    EXPECT_EQ(r.code, 1) << key;
    EXPECT_NE(r.err.find("no bundle written"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.ab")));
  }
}

TEST_F(PackCodeTest, MetaimageWritesAnImageOfTheNameAndPayload) {
  // The payload starts with a zero byte, so its length is given and an image cut at that byte
  // would show.
  dir.Write("payload", std::string("\0\1\2", 3));
  auto r = RunPack("metaimage " + Path("core.meta.bytes") + " core.meta " + Path("payload"));
  ASSERT_EQ(r.code, 0) << r.err;
  auto read = MetadataImage::Read(ToBytes(dir.Read("core.meta.bytes")));
  ASSERT_EQ(read.result, MetadataResult::OK) << read.why;
  EXPECT_EQ(read.image.name, "core.meta");
  EXPECT_EQ(read.image.payload, ToBytes(std::string("\0\1\2", 3)));

  // The payload file may be left out, and the image then holds no bytes.
  ASSERT_EQ(RunPack("metaimage " + Path("empty.bytes") + " tasks.meta").code, 0);
  EXPECT_EQ(MetadataImage::Read(ToBytes(dir.Read("empty.bytes"))).image.payload, Bytes{});

  // The quotes are for the shell, which passes on an empty name; that is a failed run with status
  // 1.
  auto bad = RunPack("metaimage " + Path("bad.bytes") + " ''");
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("cannot name an image"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace hotstart
