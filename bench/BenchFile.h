#pragma once
// A cached test file shared by the digest benchmarks: HOTSTART_BENCH_BYTES bytes (default
// 1 GiB) of fixed pseudo-random content in the temporary folder, made once and reused.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace hotstart::bench {

inline std::uint64_t BenchBytes() {
  const char* env = std::getenv("HOTSTART_BENCH_BYTES");
  return env ? std::strtoull(env, nullptr, 10) : (1ULL << 30);
}

inline std::string BenchFile() {
  auto size = BenchBytes();
  auto path = std::filesystem::temp_directory_path() / ("hotstart-bench-" + std::to_string(size) + ".bin");
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) == size) return path.string();
  auto temp = path;
  temp += ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    std::mt19937_64 rng(42);
    std::vector<std::uint64_t> block(1 << 17);
    for (std::uint64_t done = 0; done < size;) {
      for (auto& v : block) v = rng();
      auto n = std::min<std::uint64_t>(size - done, block.size() * sizeof(std::uint64_t));
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
      done += n;
    }
  }
  std::filesystem::rename(temp, path);
  return path.string();
}

}  // namespace hotstart::bench
