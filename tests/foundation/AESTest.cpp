/*
 * Checks the cipher at three levels: raw bytes, text carried as Base64, and whole files. An
 * encrypted file is a ten-byte tag followed by the ciphertext, and the file functions tell plain
 * from encrypted by that tag alone. The file tests write into a temporary directory and capture
 * the log, because a failure has to be judged by the return value, the file left on disk and what
 * was logged. The last test covers the pass phrase setting, which is shared by the whole process.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <hotstart/core/Log.h>
#include <hotstart/foundation/AES.h>
#include <hotstart/foundation/Base64.h>
#include <hotstart/foundation/CryptoSettings.h>
#include <hotstart/foundation/MD5Manager.h>
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace hotstart {
namespace {

// Makes the argument a span, so the byte overload is chosen and not the text one. The bytes must
// outlive it; a temporary does so until the end of the full expression.
std::span<const std::uint8_t> Span(const Bytes& b) { return b; }

TEST(AES, KnownCiphertextOfDerivedKey) {
  // Made independently (SHA-1 chain plus openssl enc) from the default vector and salt:
  // the key of "Pirla" is b972c063 9010ec7b db94e4b8 dadcb856 9f9a11b5 5218b50c ab25007d fc8301de.
  auto cipher = AES::AESEncrypt(Span(ToBytes("hello hotstart")), "Pirla");
  ASSERT_TRUE(cipher) << cipher.Error();
  // Comparing a digest stands in for listing the bytes. It can only match if the same text and key
  // give the same ciphertext on each run.
  EXPECT_EQ(MD5Manager::FormatMD5(cipher.Value()), "6f154b2e7ed5acf0eadfbb93f9330f20");
  auto plain = AES::AESDecrypt(Span(cipher.Value()), "Pirla");
  ASSERT_TRUE(plain);
  EXPECT_EQ(ToText(plain.Value()), "hello hotstart");
}

TEST(AES, ArgumentChecksComeInOrder) {
  struct Case {
    bool encrypt;
    std::string data;
    std::string key;
    std::string error;
  };
  // In the first two rows both arguments are empty and the complaint is about the data, so the
  // data is checked before the key.
  for (const auto& c : std::vector<Case>{{true, "", "", "明文不得为空"},
                                         {false, "", "", "密文不得为空"},
                                         {true, "x", "", "密钥不得为空"},
                                         {false, std::string(16, 'x'), "", "密钥不得为空"}}) {
    auto data = ToBytes(c.data);
    auto r = c.encrypt ? AES::AESEncrypt(Span(data), c.key) : AES::AESDecrypt(Span(data), c.key);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.Error(), c.error);
  }
  auto cipher = AES::AESEncrypt(Span(ToBytes("secret")), "Pirla");
  ASSERT_TRUE(cipher);
  EXPECT_FALSE(AES::AESDecrypt(Span(cipher.Value()), "Wrong"));
  // Five bytes are not a whole number of 16-byte blocks, so they cannot be a ciphertext.
  EXPECT_FALSE(AES::AESDecrypt(Span(ToBytes("short")), "Pirla"));
}

TEST(AES, TextFormRoundTrips) {
  auto cipher = AES::AESEncrypt(std::string_view("书 and pen"), "Pirla");
  ASSERT_TRUE(cipher);
  // The text overload returns Base64, so the result can travel as a string although ciphertext is
  // arbitrary bytes.
  EXPECT_TRUE(Base64::Decode(cipher.Value()));
  auto plain = AES::AESDecrypt(std::string_view(cipher.Value()), "Pirla");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain.Value(), "书 and pen");
}

// The log capture lasts as long as the fixture, so checks for an empty log cover everything since
// the test began or the last Clear.
class AESFile : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::LogCapture capture;
  std::string Put(std::string_view name, std::string_view content) { return dir.Write(name, content).string(); }
};

TEST_F(AESFile, EncryptThenReadOrDecryptGivesThePlainFileBack) {
  auto path = Put("b.ab", std::string(32, 'p'));
  EXPECT_TRUE(AES::AESFileEncrypt(path, "Pirla"));
  auto container = test::ReadFile(path);
  // Ten bytes of tag, then 48 of ciphertext: padding is always added, so 32 bytes of content,
  // already two full blocks, grow by a third.
  EXPECT_EQ(container.size(), 10U + 48U);
  EXPECT_EQ(container.substr(0, 10), "AESEncrypt");
  EXPECT_TRUE(AES::AESFileEncrypt(path, "Pirla"));  // never encrypted twice
  EXPECT_EQ(test::ReadFile(path), container);
  auto plain = AES::AESFileByteDecrypt(path, "Pirla");
  ASSERT_TRUE(plain);
  EXPECT_EQ(ToText(*plain), std::string(32, 'p'));
  // Reading the decrypted bytes leaves the container on disk; only AESFileDecrypt writes the plain
  // content back.
  EXPECT_EQ(test::ReadFile(path), container);
  EXPECT_TRUE(AES::AESFileDecrypt(path, "Pirla"));
  EXPECT_EQ(test::ReadFile(path), std::string(32, 'p'));
  EXPECT_TRUE(capture.Lines().empty());

  // One byte short of two blocks leaves room for the padding, so the ciphertext stays at 32.
  auto odd = Put("c.ab", std::string(31, 'q'));
  EXPECT_TRUE(AES::AESFileEncrypt(odd, "Pirla"));
  EXPECT_EQ(test::ReadFile(odd).size(), 10U + 32U);
}

TEST_F(AESFile, PlainFilesAndMissingFiles) {
  // One byte shorter than the tag, so the check has to cope with a file too short to hold it.
  auto nine = Put("nine", "AESEncryp");
  EXPECT_FALSE(AES::AESFileDecrypt(nine, "Pirla"));
  EXPECT_EQ(test::ReadFile(nine), "AESEncryp");
  EXPECT_FALSE(AES::AESFileByteDecrypt(nine, "Pirla"));
  EXPECT_TRUE(capture.Contains(LogLevel::Info, "解密文件失败"));
  capture.Clear();

  // A missing file is refused quietly: each call fails, nothing is logged and no file is created.
  auto missing = (dir.Path() / "none").string();
  EXPECT_FALSE(AES::AESFileByteDecrypt(missing, "Pirla"));
  EXPECT_FALSE(AES::AESFileEncrypt(missing, "Pirla"));
  EXPECT_FALSE(AES::AESFileDecrypt(missing, "Pirla"));
  EXPECT_FALSE(AES::AESFileByte(missing));
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_TRUE(capture.Lines().empty());

  // This call returns the bytes as they are on disk, without decrypting.
  EXPECT_EQ(ToText(*AES::AESFileByte(nine)), "AESEncryp");

  // A plain file that happens to begin with the tag counts as a container.
  auto lookalike = Put("lookalike", "AESEncrypt and then plain text");
  // Reports success without touching the file, as for a container that is already encrypted.
  EXPECT_TRUE(AES::AESFileEncrypt(lookalike, "Pirla"));
  EXPECT_EQ(test::ReadFile(lookalike), "AESEncrypt and then plain text");
}

TEST_F(AESFile, CipherFailuresAreLoggedAndLeaveTheFile) {
  auto empty = Put("empty", "");
  EXPECT_FALSE(AES::AESFileEncrypt(empty, "Pirla"));
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "明文不得为空"));

  // The tag is complete but nothing follows it, so the failure comes from the cipher's own check
  // for empty input.
  auto tagOnly = Put("tag", "AESEncrypt");
  EXPECT_FALSE(AES::AESFileByteDecrypt(tagOnly, "Pirla"));
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "密文不得为空"));

  auto path = Put("b.ab", "content");
  ASSERT_TRUE(AES::AESFileEncrypt(path, "Pirla"));
  auto container = test::ReadFile(path);
  // Drops the earlier lines so that the count below belongs to the one failed decrypt.
  capture.Clear();
  EXPECT_FALSE(AES::AESFileDecrypt(path, "Other"));
  // The container survives a wrong key unchanged, so a later try with the right key still has its
  // data.
  EXPECT_EQ(test::ReadFile(path), container);
  ASSERT_EQ(capture.Lines().size(), 1U);
  EXPECT_EQ(capture.Lines()[0].level, LogLevel::Error);
  EXPECT_FALSE(AES::AESFileByteDecrypt(path, "Other"));
}

TEST(CryptoSettings, OverrideAndRestore) {
  EXPECT_EQ(CryptoSettings::BundlePassPhrase().View(), "Pirla");
  CryptoSettings::SetBundlePassPhrase("Other");
  EXPECT_EQ(CryptoSettings::BundlePassPhrase().View(), "Other");
  // The setting is static, so the override has to be undone here or later tests in the same
  // process would see it.
  CryptoSettings::SetBundlePassPhrase("");
  EXPECT_EQ(CryptoSettings::BundlePassPhrase().View(), "Pirla");
  std::string secret = "abc";
  SecureClear(secret);
  EXPECT_TRUE(secret.empty());
}

}  // namespace
}  // namespace hotstart
