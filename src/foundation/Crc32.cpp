#include <hotstart/foundation/Crc32.h>

#include <bit>
#include <cstring>
#include <utility>
#include <zlib.h>

// HOTSTART_CRC32_PORTABLE builds the code of processors without carry-less multiplication
// (ARM phones) on any machine, so that its tests run here too.
#if defined(__x86_64__) && !defined(HOTSTART_CRC32_PORTABLE)
#define HOTSTART_CRC32_CLMUL 1
#include <immintrin.h>
#else
#define HOTSTART_CRC32_CLMUL 0
#endif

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
  std::uint32_t rest = t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^
                       t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]];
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
}
(std::make_index_sequence<15>());

#if HOTSTART_CRC32_CLMUL
// Carry-less multiplication folds sixteen bytes a step (the reflected CRC-32 constants of
// Intel's folding method); `blocks` of sixteen bytes, at least one. Takes and gives the
// running value.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t FoldBlocks(std::uint32_t c, const std::uint8_t* p,
                                                                  std::size_t blocks) {
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i mask32 = _mm_setr_epi32(-1, 0, -1, 0);
  __m128i x =
      _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_cvtsi32_si128(static_cast<int>(c)));
  for (std::size_t i = 1; i < blocks; ++i) {
    __m128i lo = _mm_clmulepi64_si128(x, k3k4, 0x00);
    __m128i hi = _mm_clmulepi64_si128(x, k3k4, 0x11);
    x = _mm_xor_si128(_mm_xor_si128(lo, hi), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)));
  }
  // 128 to 64 bits, 64 to 32, then Barrett reduction.
  __m128i y = _mm_clmulepi64_si128(x, k3k4, 0x10);
  x = _mm_xor_si128(_mm_srli_si128(x, 8), y);
  y = _mm_srli_si128(x, 4);
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), k5, 0x00), y);
  y = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), poly, 0x10);
  y = _mm_clmulepi64_si128(_mm_and_si128(y, mask32), poly, 0x00);
  x = _mm_xor_si128(x, y);
  return static_cast<std::uint32_t>(_mm_extract_epi32(x, 1));
}

const bool kHaveClmul = [] {
  __builtin_cpu_init();  // may run before the run-time's own set-up of the CPU model
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}();
#else
constexpr bool kHaveClmul = false;
#endif

// The whole calculation, kept internal so that both entry points inline it rather than
// call each other through the library's symbol table. Whole sixteen-byte blocks go to the
// carry-less multiplier where the processor has one; otherwise long runs go to zlib's
// interleaved loop and shorter ones to the tables. All give the same values.
inline std::uint32_t Compute(const Tables& t, std::uint32_t crc, const std::uint8_t* p, std::size_t size) {
  if (!kHaveClmul && size >= kZlibFrom) return static_cast<std::uint32_t>(crc32_z(crc, p, size));
  std::uint32_t c = ~crc;
#if HOTSTART_CRC32_CLMUL
  if (kHaveClmul && size >= 16) {
    c = FoldBlocks(c, p, size / 16);
    p += size & ~std::size_t{15};
    size &= 15;
  }
#endif
  for (; size >= 16; size -= 16, p += 16) c = Step16(t, c, p);
  if (size > 0) c = kTails[size - 1](t, c, p);
  return ~c;
}

}  // namespace

constinit const Tables Crc32::crcTable = MakeTables();

std::uint32_t Crc32::Update(std::uint32_t crc, const void* data, std::size_t size) {
  return Compute(crcTable, crc, static_cast<const std::uint8_t*>(data), size);
}

std::uint32_t Crc32::GetCrc32(std::string_view msg) {
  if (msg.empty()) return 0;
  return Compute(crcTable, 0, reinterpret_cast<const std::uint8_t*>(msg.data()), msg.size());
}

}  // namespace hotstart
