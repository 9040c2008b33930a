#pragma once
// Counts the heap allocations of the whole program, for benchmarks that must allocate nothing
// once warm. The replacement operators are defined here: include this in one file of a program.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace hotstart::bench {

inline std::int64_t g_allocations = 0;

// Allocations made so far.
inline std::int64_t Allocations() { return g_allocations; }

}  // namespace hotstart::bench

void* operator new(std::size_t size) {
  ++hotstart::bench::g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, std::align_val_t align) {
  ++hotstart::bench::g_allocations;
  const auto a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
