/*
 * Signs a short byte string with newly generated Ed25519 keys and checks that the signature passes
 * just when key, asset name, release and bytes agree with what was signed. Sign returns text made
 * of a release line and Base64; Check takes that text inside a TextAsset and gives back the
 * release number or a reason. The other tests pin the message layout and the range of release
 * numbers.
 */
#include <gtest/gtest.h>

#include <hotstart/engine/TextAsset.h>
#include <hotstart/foundation/AssetSignature.h>

namespace hotstart {
namespace {

TEST(AssetSignatureTest, OnlyAValidSignatureUnderTheTrustedKeyForTheNameAndReleasePasses) {
  auto key = Ed25519PrivateKey::Generate();
  ASSERT_TRUE(key) << key.Error();
  const Ed25519PublicKey trusted = key->PublicKey();
  auto other = Ed25519PrivateKey::Generate();
  ASSERT_TRUE(other);
  // The literal is split because a hex escape takes in every hex digit that follows: in "\x7fELF"
  // the E would become part of the escape.
  const Bytes code = ToBytes(
      "\x7f"
      "ELF code");
  auto sig = [](std::string text) { return std::make_shared<TextAsset>("GameCode.so.bytes", ToBytes(text)); };
  const std::string goodText = AssetSignature::Sign(key.Value(), "GameCode.so", 3, code);
  const auto good = sig(goodText);
  Bytes tampered = code;
  // Index 3 is the 'F', which becomes 'G'. The length stays the same, so the content alone can
  // make the check fail.
  tampered[3] ^= 1;
  // The good signature's Base64 under another release line.
  std::string otherRelease = goodText;
  // Both release lines are equally long, so the newline and the Base64 stay intact. The text still
  // parses, and the refusal has to come from the signature, which was made for release 3.
  otherRelease.replace(0, std::string_view("release 3").size(), "release 4");

  auto passed = AssetSignature::Check(&trusted, "GameCode.so", code, good.get());
  ASSERT_TRUE(passed) << passed.Error();
  EXPECT_EQ(passed.Value(), 3u);
  // The release line with its newline is ten characters, which is why substr(10) below leaves the
  // Base64 alone.
  EXPECT_EQ(goodText.substr(0, 10), "release 3\n");

  const char* const notASignature =
      "the signature of 'GameCode.so' is not a release line and the Base64 text of an Ed25519 signature";
  const char* const noMatch = "the signature of 'GameCode.so' does not match the trusted public key";
  const struct {
    const char* what;
    const Ed25519PublicKey* key;
    Bytes bytes;
    std::shared_ptr<TextAsset> signature;
    const char* reason;
  } cases[] = {
      {"no key", nullptr, code, good, "no trusted public key to check 'GameCode.so' against"},
      {"no signature", &trusted, code, nullptr, "'GameCode.so' has no signature in its bundle"},
      {"not Base64", &trusted, code, sig("release 3\nnot base64!"), notASignature},
      {"too short", &trusted, code, sig("release 3\nAAAA"), notASignature},
      {"no release line", &trusted, code, sig(goodText.substr(10)), notASignature},
      {"release 0", &trusted, code, sig("release 0\n" + goodText.substr(10)), notASignature},
      {"signed release", &trusted, code, sig("release +3\n" + goodText.substr(10)), notASignature},
      {"other bytes", &trusted, tampered, good, noMatch},
      {"other key", &trusted, code, sig(AssetSignature::Sign(other.Value(), "GameCode.so", 3, code)), noMatch},
      {"signed for another name", &trusted, code, sig(AssetSignature::Sign(key.Value(), "Tasks.meta", 3, code)),
       noMatch},
      {"another release named", &trusted, code, sig(otherRelease), noMatch},
  };
  // Comparing the exact reason shows that each input is stopped by the intended check, not by an
  // earlier one.
  for (const auto& c : cases)
    EXPECT_EQ(AssetSignature::Check(c.key, "GameCode.so", c.bytes, c.signature.get()).Error(), c.reason) << c.what;
}

// The signed message, byte by byte: no two names, releases or contents give the same one.
TEST(AssetSignatureTest, TheMessageLaysOutContextNameReleaseAndBytes) {
  // Eight different bytes in the release make its byte order visible: the highest, 1, comes first.
  const Bytes message = AssetSignature::Message("ab", 0x0102030405060708u, ToBytes("xyz"));
  Bytes expected = ToBytes("hotstart signed asset 1");
  // The bytes before "ab" end in its length, 2. The release follows in eight bytes, then the
  // content length, 3, in eight more, then the content.
  const std::uint8_t rest[] = {0, 0, 0, 0, 2, 'a', 'b', 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 3, 'x', 'y', 'z'};
  expected.insert(expected.end(), std::begin(rest), std::end(rest));
  EXPECT_EQ(message, expected);
  // A name that swallows the start of the content is another message.
  EXPECT_NE(AssetSignature::Message("a", 1, ToBytes("bc")), AssetSignature::Message("ab", 1, ToBytes("c")));
}

TEST(AssetSignatureTest, ReleasesAreWholeNumbersOfOneOrMore) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> release;
  } cases[] = {{"1", 1},
               {"42", 42},
               {"18446744073709551615", UINT64_MAX},
               {"0", std::nullopt},
               {"", std::nullopt},
               {"+1", std::nullopt},
               {"-1", std::nullopt},
               {" 1", std::nullopt},
               {"1 ", std::nullopt},
               {"0x10", std::nullopt},
               {"1.5", std::nullopt},
               {"18446744073709551616", std::nullopt}};
  // 18446744073709551615 is the largest 64-bit value and passes; one more is refused instead of
  // wrapping to 0.
  for (const auto& c : cases) EXPECT_EQ(AssetSignature::ParseRelease(c.text), c.release) << c.text;
  // "AAAA" is too short for a signature, yet the release is read: ReleaseOf does not need a valid
  // signature.
  EXPECT_EQ(AssetSignature::ReleaseOf("release 7\nAAAA\n"), 7u);
  EXPECT_EQ(AssetSignature::ReleaseOf("AAAA\n"), std::nullopt);
}

}  // namespace
}  // namespace hotstart
