/*
 * Holds Crc32 against zlib's crc32 for fixed strings and for random data of many lengths and start
 * offsets, then checks that a checksum continued over several Update calls equals one made in a
 * single pass.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include <hotstart/foundation/Crc32.h>

namespace hotstart {
namespace {

TEST(Crc32, KnownKeysAndTextTakenExactly) {
  EXPECT_EQ(Crc32::GetCrc32(""), 0U);
  // This is the well-known CRC-32 check value for the nine digits.
  EXPECT_EQ(Crc32::GetCrc32("123456789"), 0xCBF43926U);
  // "书" is three UTF-8 bytes; the key covers all three.
  EXPECT_EQ(Crc32::GetCrc32("\xE4\xB9\xA6"), crc32(0, reinterpret_cast<const Bytef*>("\xE4\xB9\xA6"), 3));
  // Keys are hashed byte for byte: case, slash direction and a leading blank each change the
  // result.
  EXPECT_NE(Crc32::GetCrc32("Assets/UI/Main.prefab"), Crc32::GetCrc32("assets/ui/main.prefab"));
  EXPECT_NE(Crc32::GetCrc32("Assets/UI/Main.prefab"), Crc32::GetCrc32("Assets\\UI\\Main.prefab"));
  EXPECT_NE(Crc32::GetCrc32("a"), Crc32::GetCrc32(" a"));
}

TEST(Crc32, MatchesZlibForEveryLengthAndAlignment) {
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  // The 13 spare bytes leave room for the offsets: 7 + 4096 is 4103, within 4109.
  std::string data(4096 + 13, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  std::vector<std::size_t> lengths{255, 256, 511, 1000, 1023, 1024, 1025, 4096};
  for (std::size_t len = 1; len <= 80; ++len) lengths.push_back(len);  // every tail of a 16-byte step
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t len : lengths) {
      std::string_view part(data.data() + offset, len);
      auto expected = crc32(0, reinterpret_cast<const Bytef*>(part.data()), static_cast<uInt>(len));
      ASSERT_EQ(Crc32::GetCrc32(part), expected) << "offset " << offset << " length " << len;
    }
  }
  // Continuing a result equals one pass over the whole.
  auto first = Crc32::Update(0, data.data(), 100);
  EXPECT_EQ(Crc32::Update(first, data.data() + 100, 900), Crc32::Update(0, data.data(), 1000));
  auto shortRun = Crc32::Update(0, data.data(), 1000);  // a short run, then a long one
  EXPECT_EQ(Crc32::Update(shortRun, data.data() + 1000, 3000), Crc32::Update(0, data.data(), 4000));
  auto head = Crc32::Update(0, data.data(), 3000);
  // Here the long run comes first and just five bytes remain.
  EXPECT_EQ(Crc32::Update(head, data.data() + 3000, 5), Crc32::Update(0, data.data(), 3005));
}

}  // namespace
}  // namespace hotstart
