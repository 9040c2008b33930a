#pragma once
// Reads a whole [MS-NRBF] stream (header, records, MessageEnd) into an NrbfGraph. Bounded:
// every read is checked against the bytes left, counts and nesting are capped, and all
// references must resolve. Method-call records and records without member types are
// refused. The error text says what was wrong and at which byte offset.

#include <cstdint>
#include <span>

#include <hotstart/foundation/NrbfGraph.h>
#include <hotstart/platform/Result.h>

namespace hotstart {

class NrbfReader {
 public:
  static constexpr std::size_t kMaxInput = 64U << 20;
  static constexpr std::size_t kMaxSlots = 1U << 21;  // member values and elements in all
  static constexpr int kMaxDepth = 64;

  [[nodiscard]] static Result<NrbfGraph> Read(std::span<const std::uint8_t> bytes);
};

}  // namespace hotstart
