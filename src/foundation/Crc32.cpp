#include "foundation/Crc32.h"

#include <bit>
#include <cstring>
#include <utility>
#include <zlib.h>

namespace hotstart {
namespace {

static_assert(std::endian::native == std::endian::little, "the slices read little-endian words");

constexpr std::size_t kZlibFrom = 1024;

using Tables = std::array<std::array<std::uint32_t, 256>, 16>;

constexpr Tables MakeTables() {
  Tables t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1U) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (std::size_t n = 0; n < 256; ++n)
    for (std::size_t k = 1; k < t.size(); ++k) t[k][n] = t[0][t[k - 1][n] & 0xFFU] ^ (t[k - 1][n] >> 8);
  return t;
}

std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Sixteen bytes. Only the first four depend on the running value; the other twelve
// look-ups are summed apart so that they overlap the previous step.
inline std::uint32_t Step16(const Tables& t, std::uint32_t c, const std::uint8_t* p) {
  std::uint32_t rest = t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^
                       t[5][p[10]] ^ t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]];
  std::uint32_t x = c ^ Load32(p);
  return rest ^ (t[15][x & 0xFF] ^ t[14][(x >> 8) & 0xFF] ^ t[13][(x >> 16) & 0xFF] ^ t[12][x >> 24]);
}

// The last N (1 to 15) bytes in one step, unrolled for each N.
template <std::size_t N>
std::uint32_t Tail(const Tables& t, std::uint32_t c, const std::uint8_t* p) {
  if constexpr (N >= 4) {
    std::uint32_t rest = 0;
    [&]<std::size_t... I>(std::index_sequence<I...>) { ((rest ^= t[N - 5 - I][p[4 + I]]), ...); }
    (std::make_index_sequence<N - 4>());
    std::uint32_t x = c ^ Load32(p);
    return rest ^ ((t[N - 1][x & 0xFF] ^ t[N - 2][(x >> 8) & 0xFF]) ^ (t[N - 3][(x >> 16) & 0xFF] ^ t[N - 4][x >> 24]));
  } else {
    // Fewer bytes than the running value holds: its upper bytes move down unconsumed.
    std::uint32_t out = c >> (8 * N);
    [&]<std::size_t... I>(std::index_sequence<I...>) { ((out ^= t[N - 1 - I][((c >> (8 * I)) ^ p[I]) & 0xFF]), ...); }
    (std::make_index_sequence<N>());
    return out;
  }
}

using TailStep = std::uint32_t (*)(const Tables&, std::uint32_t, const std::uint8_t*);

constexpr auto kTails = []<std::size_t... N>(std::index_sequence<N...>) {
  return std::array<TailStep, sizeof...(N)>{&Tail<N + 1>...};
}(std::make_index_sequence<15>());

}  // namespace

constinit const Tables Crc32::crcTable = MakeTables();

std::uint32_t Crc32::Update(std::uint32_t crc, const void* data, std::size_t size) {
  // Long runs go to zlib's interleaved loop, which gives the same values; asset paths stay
  // here, clear of its per-call set-up.
  if (size >= kZlibFrom) return static_cast<std::uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), size));
  const auto* p = static_cast<const std::uint8_t*>(data);
  const Tables& t = crcTable;
  std::uint32_t c = ~crc;
  for (; size >= 16; size -= 16, p += 16) c = Step16(t, c, p);
  if (size > 0) c = kTails[size - 1](t, c, p);
  return ~c;
}

std::uint32_t Crc32::GetCrc32(std::string_view msg) {
  if (msg.empty()) return 0;
  return Update(0, msg.data(), msg.size());
}

}  // namespace hotstart
