#pragma once
// An index from object pointers (never nullptr) to small values, hashed by identity: one
// open-addressed table with linear probing, at most half full, where a removal shifts the
// entries behind it back instead of leaving a marker. Finding, adding and removing touch one
// run of neighbouring slots; only growth allocates, so a steady population allocates nothing.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace hotstart {

template <class Key, class Value>
class IdentityIndex {
 public:
  [[nodiscard]] std::size_t Size() const { return size_; }

  // The value of `key`, or nullptr when it is absent.
  [[nodiscard]] Value* Find(Key key) {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = Home(key);; i = (i + 1) & mask_) {
      if (slots_[i].key == key) return &slots_[i].value;
      if (!slots_[i].key) return nullptr;
    }
  }
  [[nodiscard]] const Value* Find(Key key) const { return const_cast<IdentityIndex*>(this)->Find(key); }

  // Adds `key`, which must be absent and not nullptr.
  void Add(Key key, Value value) {
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    std::size_t i = Home(key);
    while (slots_[i].key) i = (i + 1) & mask_;
    slots_[i] = {key, std::move(value)};
    ++size_;
  }

  // Removes `key`; false when it was absent.
  bool Remove(Key key) {
    if (slots_.empty()) return false;
    std::size_t hole = Home(key);
    while (slots_[hole].key != key) {
      if (!slots_[hole].key) return false;
      hole = (hole + 1) & mask_;
    }
    // Move back every entry of the run behind the hole whose probe path crosses it.
    for (std::size_t j = (hole + 1) & mask_; slots_[j].key; j = (j + 1) & mask_) {
      const std::size_t home = Home(slots_[j].key);
      if (((j - home) & mask_) >= ((j - hole) & mask_)) {
        slots_[hole] = std::move(slots_[j]);
        hole = j;
      }
    }
    slots_[hole] = Slot{};
    --size_;
    return true;
  }

 private:
  struct Slot {
    Key key = nullptr;
    Value value{};
  };

  // Fibonacci hashing: the high bits of the pointer times the golden ratio.
  [[nodiscard]] std::size_t Home(Key key) const {
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    const std::size_t capacity = old.empty() ? 16 : old.size() * 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    shift_ = 64;
    for (std::size_t c = capacity; c > 1; c >>= 1) --shift_;
    size_ = 0;
    for (Slot& slot : old)
      if (slot.key) Add(slot.key, std::move(slot.value));
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  std::size_t mask_ = 0;
  unsigned shift_ = 64;
};

}  // namespace hotstart
