#pragma once
// Reads an [MS-NRBF] stream (header, records, MessageEnd). Bounded: every read is checked
// against the bytes left, counts and nesting are capped, libraries and class metadata must
// be defined before use. Method-call records and records without member types are refused.
// The error text says what was wrong and at which byte offset.
//
// Read builds the whole NrbfGraph, whose references must all resolve and must not form a
// cycle. Visit hands the records to an NrbfVisitor as they stream by, for a reader that
// binds what it needs without keeping a table of every object.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <hotstart/core/Result.h>
#include <hotstart/foundation/NrbfGraph.h>

namespace hotstart {

// An array record as read, before its elements.
struct NrbfArrayHeader {
  std::int32_t id = 0;
  NrbfArrayRecord record = NrbfArrayRecord::SingleObject;
  std::uint8_t arrayKind = 0;             // Binary: single, jagged, rectangular...
  std::vector<std::int32_t> lengths;      // Binary: one per rank
  std::vector<std::int32_t> lowerBounds;  // Binary kinds with offsets
  NrbfMemberType element;
  std::uint64_t length = 0;   // elements in all
  std::uint64_t reserve = 0;  // what a reader may reserve for them: the length, at most the bytes left
};

// Receives the records of a stream in order. A class or array record opens with Begin...;
// its member values (in member order) or elements follow as Value calls, then End. A value
// that is a record of its own written inline arrives complete (String, or Begin...End)
// just before the Value that refers to it. A visitor refuses a stream by throwing
// NrbfRefusal; the reader adds the offset.
class NrbfVisitor {
 public:
  virtual ~NrbfVisitor() = default;
  // The header's root and header ids, before any record.
  virtual void Header(std::int32_t rootId, std::int32_t headerId) = 0;
  virtual void Library(std::int32_t id, std::string_view name) = 0;
  // `text` is valid UTF-8, a view into the stream.
  virtual void String(std::int32_t id, std::string_view text) = 0;
  virtual void BeginClass(std::int32_t id, const std::shared_ptr<const NrbfClass>& cls) = 0;
  virtual void BeginArray(const NrbfArrayHeader& array) = 0;
  // The next value of the open record; `count` > 1 only for a run of nulls in an array.
  virtual void Value(const NrbfSlot& slot, std::uint64_t count) = 0;
  virtual void End() = 0;
  // After MessageEnd, with nothing left over.
  virtual void Finish() = 0;
};

struct NrbfRefusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class NrbfReader {
 public:
  static constexpr std::size_t kMaxInput = 64U << 20;
  static constexpr std::size_t kMaxSlots = 1U << 21;  // member values and elements in all
  static constexpr int kMaxDepth = 64;

  [[nodiscard]] static Result<NrbfGraph> Read(std::span<const std::uint8_t> bytes);
  [[nodiscard]] static Result<void> Visit(std::span<const std::uint8_t> bytes, NrbfVisitor& visitor);
};

}  // namespace hotstart
