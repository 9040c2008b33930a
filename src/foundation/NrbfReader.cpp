#include <hotstart/foundation/NrbfReader.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include <hotstart/foundation/PathRules.h>

namespace hotstart {
namespace {

static_assert(std::endian::native == std::endian::little, "the stream is read as little-endian memory");

// Thrown inside the reader only; Read turns it into the error text.
struct Bad : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum Record : std::uint8_t {
  kHeader = 0x00,
  kClassWithId = 0x01,
  kSystemClassWithMembers = 0x02,
  kClassWithMembers = 0x03,
  kSystemClassWithMembersAndTypes = 0x04,
  kClassWithMembersAndTypes = 0x05,
  kObjectString = 0x06,
  kBinaryArray = 0x07,
  kMemberPrimitiveTyped = 0x08,
  kMemberReference = 0x09,
  kObjectNull = 0x0A,
  kMessageEnd = 0x0B,
  kLibrary = 0x0C,
  kNullMultiple256 = 0x0D,
  kNullMultiple = 0x0E,
  kArraySinglePrimitive = 0x0F,
  kArraySingleObject = 0x10,
  kArraySingleString = 0x11,
};

// Reads the records and hands them to a visitor; knows the syntax, the bounds and the
// metadata a record refers to, nothing of what the objects mean.
class Parser {
 public:
  Parser(std::span<const std::uint8_t> in, NrbfVisitor& visitor) : in_(in), visitor_(visitor) {}

  void Run() {
    if (U8() != kHeader) Fail("the stream does not start with a serialization header");
    const auto rootId = I32();
    const auto headerId = I32();
    auto major = I32();
    auto minor = I32();
    if (major != 1 || minor != 0)
      Fail("unsupported format version " + std::to_string(major) + "." + std::to_string(minor));
    visitor_.Header(rootId, headerId);
    for (;;) {
      auto type = U8();
      if (type == kMessageEnd) break;
      if (type == kLibrary) {
        ReadLibrary();
        continue;
      }
      ReadObjectRecord(type, 0);
    }
    if (pos_ != in_.size()) Fail(std::to_string(in_.size() - pos_) + " bytes after the end of the message");
    visitor_.Finish();
  }

  [[noreturn]] void Fail(const std::string& what) const { throw Bad(what + " at offset " + std::to_string(pos_)); }
  [[nodiscard]] std::size_t Offset() const { return pos_; }

 private:
  void Need(std::size_t n) const {
    if (in_.size() - pos_ < n) Fail("the stream ends early");
  }
  std::uint8_t U8() {
    Need(1);
    return in_[pos_++];
  }
  template <typename T>
  T Raw() {
    Need(sizeof(T));
    T v;
    std::memcpy(&v, in_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  std::int32_t I32() { return Raw<std::int32_t>(); }
  std::int32_t Count(const char* what) {
    auto n = I32();
    if (n < 0) Fail(std::string("negative ") + what);
    return n;
  }
  std::string_view Lps() {
    std::uint32_t len = 0;
    for (int i = 0;; ++i) {
      auto b = U8();
      if (i == 4 && (b & 0xF8) != 0) Fail("a string length out of range");
      len |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
      if (!(b & 0x80)) break;
      if (i == 4) Fail("a string length out of range");
    }
    Need(len);
    std::string_view s(reinterpret_cast<const char*>(in_.data() + pos_), len);
    if (!IsValidUtf8(s)) Fail("a string that is not valid UTF-8");
    pos_ += len;
    return s;
  }

  static std::size_t MinimumSize(NrbfPrimitiveType type) {
    switch (type) {
      case NrbfPrimitiveType::Int16:
      case NrbfPrimitiveType::UInt16: return 2;
      case NrbfPrimitiveType::Int32:
      case NrbfPrimitiveType::UInt32:
      case NrbfPrimitiveType::Single: return 4;
      case NrbfPrimitiveType::Int64:
      case NrbfPrimitiveType::UInt64:
      case NrbfPrimitiveType::Double:
      case NrbfPrimitiveType::TimeSpan:
      case NrbfPrimitiveType::DateTime: return 8;
      default: return 1;  // Boolean, Byte, SByte, Char, Decimal
    }
  }

  void AddSlots(std::size_t n) {
    slots_ += n;
    if (slots_ > NrbfReader::kMaxSlots) Fail("too many values");
  }

  void ReadLibrary() {
    auto id = I32();
    auto name = Lps();
    if (std::find(libraries_.begin(), libraries_.end(), id) != libraries_.end())
      Fail("library id " + std::to_string(id) + " defined twice");
    libraries_.push_back(id);
    visitor_.Library(id, name);
  }
  void CheckLibrary(std::int32_t id) {
    if (std::find(libraries_.begin(), libraries_.end(), id) == libraries_.end())
      Fail("undefined library id " + std::to_string(id));
  }

  NrbfPrimitiveType PrimitiveType() {
    auto t = U8();
    if (t < 1 || t > 16 || t == 4) Fail("invalid primitive type " + std::to_string(t));
    return static_cast<NrbfPrimitiveType>(t);
  }

  std::string Char() {
    auto c = U8();
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 0;
    if (n == 0) Fail("an invalid Char");
    Need(n - 1);
    std::string s(1, static_cast<char>(c));
    s.append(reinterpret_cast<const char*>(in_.data() + pos_), n - 1);
    pos_ += n - 1;
    if (!IsValidUtf8(s)) Fail("an invalid Char");
    return s;
  }

  std::string Decimal() {
    auto s = Lps();
    std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
    std::size_t digits = 0;
    bool dot = false;
    bool ok = i < s.size();
    for (; i < s.size() && ok; ++i) {
      if (s[i] >= '0' && s[i] <= '9') {
        ++digits;
      } else if (s[i] == '.' && !dot && digits > 0 && i + 1 < s.size()) {
        dot = true;
      } else {
        ok = false;
      }
    }
    if (!ok || digits == 0) Fail("an invalid Decimal");
    return std::string(s);
  }

  NrbfPrimitive Primitive(NrbfPrimitiveType type) {
    NrbfPrimitive p{type, false};
    switch (type) {
      case NrbfPrimitiveType::Boolean: {
        auto b = U8();
        if (b > 1) Fail("an invalid Boolean");
        p.value = b == 1;
        break;
      }
      case NrbfPrimitiveType::Byte: p.value = static_cast<std::uint64_t>(U8()); break;
      case NrbfPrimitiveType::SByte: p.value = static_cast<std::int64_t>(Raw<std::int8_t>()); break;
      case NrbfPrimitiveType::Char: p.value = Char(); break;
      case NrbfPrimitiveType::Decimal: p.value = Decimal(); break;
      case NrbfPrimitiveType::Double: p.value = Raw<double>(); break;
      case NrbfPrimitiveType::Single: p.value = Raw<float>(); break;
      case NrbfPrimitiveType::Int16: p.value = static_cast<std::int64_t>(Raw<std::int16_t>()); break;
      case NrbfPrimitiveType::Int32: p.value = static_cast<std::int64_t>(I32()); break;
      case NrbfPrimitiveType::Int64:
      case NrbfPrimitiveType::TimeSpan:
      case NrbfPrimitiveType::DateTime: p.value = Raw<std::int64_t>(); break;
      case NrbfPrimitiveType::UInt16: p.value = static_cast<std::uint64_t>(Raw<std::uint16_t>()); break;
      case NrbfPrimitiveType::UInt32: p.value = static_cast<std::uint64_t>(Raw<std::uint32_t>()); break;
      case NrbfPrimitiveType::UInt64: p.value = Raw<std::uint64_t>(); break;
    }
    return p;
  }

  NrbfMemberType AdditionalInfo(NrbfBinaryType type) {
    NrbfMemberType t;
    t.type = type;
    switch (type) {
      case NrbfBinaryType::Primitive:
      case NrbfBinaryType::PrimitiveArray: t.primitive = PrimitiveType(); break;
      case NrbfBinaryType::SystemClass: t.typeName = Lps(); break;
      case NrbfBinaryType::Class:
        t.typeName = Lps();
        t.libraryId = I32();
        break;
      default: break;
    }
    return t;
  }

  std::shared_ptr<NrbfClass> ClassInfo(std::int32_t& id) {
    auto cls = std::make_shared<NrbfClass>();
    id = I32();
    cls->name = Lps();
    auto count = Count("member count");
    if (static_cast<std::size_t>(count) > in_.size() - pos_) Fail("a member count beyond the stream");
    cls->members.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) cls->members.emplace_back(Lps());
    return cls;
  }

  void MemberTypes(NrbfClass& cls) {
    std::vector<NrbfBinaryType> kinds;
    for (std::size_t i = 0; i < cls.members.size(); ++i) {
      auto b = U8();
      if (b > 7) Fail("invalid binary type " + std::to_string(b));
      kinds.push_back(static_cast<NrbfBinaryType>(b));
    }
    for (auto k : kinds) cls.types.push_back(AdditionalInfo(k));
  }

  // One member value or element that is not a raw primitive. Null runs only in arrays:
  // `nulls` receives the count of a run (0 otherwise).
  NrbfSlot ValueRecord(int depth, std::int64_t* nulls) {
    for (;;) {
      auto type = U8();
      switch (type) {
        case kLibrary: ReadLibrary(); continue;
        case kObjectNull: return NrbfNull{};
        case kNullMultiple256:
        case kNullMultiple: {
          if (!nulls) Fail("a run of nulls outside an array");
          *nulls = type == kNullMultiple256 ? U8() : Count("null count");
          if (*nulls == 0) Fail("an empty run of nulls");
          return NrbfNull{};
        }
        case kMemberPrimitiveTyped: return Primitive(PrimitiveType());
        case kMemberReference: return NrbfRef{I32()};
        default: return NrbfRef{ReadObjectRecord(type, depth + 1)};
      }
    }
  }

  void ClassValues(const NrbfClass& cls, int depth) {
    AddSlots(cls.members.size());
    for (const auto& t : cls.types) {
      if (t.type == NrbfBinaryType::Primitive) {
        visitor_.Value(Primitive(t.primitive), 1);
      } else {
        visitor_.Value(ValueRecord(depth, nullptr), 1);
      }
    }
    visitor_.End();
  }

  void Elements(const NrbfArrayHeader& array, int depth) {
    const std::uint64_t length = array.length;
    if (array.element.type == NrbfBinaryType::Primitive) {
      AddSlots(length);
      for (std::uint64_t i = 0; i < length; ++i) visitor_.Value(Primitive(array.element.primitive), 1);
      visitor_.End();
      return;
    }
    for (std::uint64_t done = 0; done < length;) {
      std::int64_t run = 0;
      auto slot = ValueRecord(depth, &run);
      std::uint64_t n = run > 0 ? static_cast<std::uint64_t>(run) : 1;
      if (n > length - done) Fail("a run of nulls past the end of the array");
      AddSlots(n);
      visitor_.Value(slot, n);
      done += n;
    }
    visitor_.End();
  }

  // Checks the length of an array and how much of it a reader may reserve.
  void Bound(NrbfArrayHeader& array) {
    if (array.length > NrbfReader::kMaxSlots) Fail("an array too long");
    const std::size_t left = in_.size() - pos_;
    if (array.element.type == NrbfBinaryType::Primitive && array.length > left / MinimumSize(array.element.primitive))
      Fail("an array of " + std::to_string(array.length) + " values longer than the " + std::to_string(left) +
           " bytes left");
    array.reserve = std::min<std::uint64_t>(array.length, left);
  }

  void ClassRecord(std::int32_t id, const std::shared_ptr<const NrbfClass>& cls, int depth) {
    visitor_.BeginClass(id, cls);
    ClassValues(*cls, depth);
  }

  std::int32_t ReadObjectRecord(std::uint8_t type, int depth) {
    if (depth > NrbfReader::kMaxDepth) Fail("objects nested too deeply");
    if (++records_ > NrbfReader::kMaxSlots) Fail("too many records");
    std::int32_t id = 0;
    switch (type) {
      case kClassWithMembersAndTypes:
      case kSystemClassWithMembersAndTypes: {
        auto cls = ClassInfo(id);
        MemberTypes(*cls);
        cls->system = type == kSystemClassWithMembersAndTypes;
        if (!cls->system) {
          cls->libraryId = I32();
          CheckLibrary(cls->libraryId);
        }
        for (const auto& t : cls->types)
          if (t.type == NrbfBinaryType::Class) CheckLibrary(t.libraryId);
        // Later ClassWithId records refer to this record's id for the metadata.
        std::shared_ptr<const NrbfClass> shared = std::move(cls);
        metadata_[id] = shared;
        ClassRecord(id, shared, depth);
        break;
      }
      case kClassWithId: {
        id = I32();
        auto meta = I32();
        auto it = metadata_.find(meta);
        if (it == metadata_.end()) Fail("a class record refers to unknown metadata " + std::to_string(meta));
        ClassRecord(id, it->second, depth);
        break;
      }
      case kClassWithMembers:
      case kSystemClassWithMembers: Fail("a class record without member types");
      case kObjectString: {
        id = I32();
        visitor_.String(id, Lps());
        break;
      }
      case kArraySinglePrimitive:
      case kArraySingleObject:
      case kArraySingleString: {
        NrbfArrayHeader array;
        array.record = static_cast<NrbfArrayRecord>(type);
        array.id = id = I32();
        array.length = static_cast<std::uint64_t>(Count("array length"));
        if (type == kArraySinglePrimitive) {
          array.element = {NrbfBinaryType::Primitive, PrimitiveType(), {}, 0};
        } else {
          array.element.type = type == kArraySingleString ? NrbfBinaryType::String : NrbfBinaryType::Object;
        }
        Bound(array);
        visitor_.BeginArray(array);
        Elements(array, depth);
        break;
      }
      case kBinaryArray: {
        NrbfArrayHeader array;
        array.record = NrbfArrayRecord::Binary;
        array.id = id = I32();
        array.arrayKind = U8();
        if (array.arrayKind > 5) Fail("invalid array kind " + std::to_string(array.arrayKind));
        auto rank = Count("array rank");
        if (rank < 1 || rank > 32) Fail("array rank " + std::to_string(rank) + " out of range");
        std::uint64_t total = 1;
        for (std::int32_t i = 0; i < rank; ++i) {
          array.lengths.push_back(Count("array length"));
          total *= static_cast<std::uint64_t>(array.lengths.back());
          if (total > NrbfReader::kMaxSlots) Fail("an array too long");
        }
        if (array.arrayKind >= 3)
          for (std::int32_t i = 0; i < rank; ++i) array.lowerBounds.push_back(I32());
        auto b = U8();
        if (b > 7) Fail("invalid binary type " + std::to_string(b));
        array.element = AdditionalInfo(static_cast<NrbfBinaryType>(b));
        if (array.element.type == NrbfBinaryType::Class) CheckLibrary(array.element.libraryId);
        array.length = total;
        Bound(array);
        visitor_.BeginArray(array);
        Elements(array, depth);
        break;
      }
      case 0x15:
      case 0x16: Fail("a method call record");
      default: Fail("unknown record type " + std::to_string(type));
    }
    return id;
  }

  std::span<const std::uint8_t> in_;
  NrbfVisitor& visitor_;
  std::size_t pos_ = 0;
  std::size_t slots_ = 0;
  std::size_t records_ = 0;
  std::vector<std::int32_t> libraries_;
  std::unordered_map<std::int32_t, std::shared_ptr<const NrbfClass>> metadata_;
};

// The whole graph, every reference resolved and no cycle.
class GraphBuilder final : public NrbfVisitor {
 public:
  // A record takes at least a few bytes; sizing the table up front spares the rehashes
  // that dominate reading a large graph.
  explicit GraphBuilder(std::size_t inputSize) { graph_.objects.reserve(inputSize / 24); }

  NrbfGraph Take() { return std::move(graph_); }

  void Header(std::int32_t rootId, std::int32_t headerId) override {
    graph_.rootId = rootId;
    graph_.headerId = headerId;
  }
  void Library(std::int32_t id, std::string_view name) override { graph_.libraries.emplace(id, std::string(name)); }
  void String(std::int32_t id, std::string_view text) override {
    NrbfObject object;
    object.kind = NrbfObject::Kind::String;
    object.id = id;
    object.text = text;
    Define(std::move(object));
  }
  void BeginClass(std::int32_t id, const std::shared_ptr<const NrbfClass>& cls) override {
    NrbfObject& object = open_.emplace_back();
    object.id = id;
    object.cls = cls;
    object.slots.reserve(cls->members.size());
  }
  void BeginArray(const NrbfArrayHeader& array) override {
    NrbfObject& object = open_.emplace_back();
    object.kind = NrbfObject::Kind::Array;
    object.id = array.id;
    object.arrayRecord = array.record;
    object.arrayKind = array.arrayKind;
    object.lengths = array.lengths;
    object.lowerBounds = array.lowerBounds;
    object.element = array.element;
    object.slots.reserve(array.reserve);
  }
  void Value(const NrbfSlot& slot, std::uint64_t count) override {
    NrbfObject& owner = open_.back();
    if (const auto* ref = std::get_if<NrbfRef>(&slot)) references_.push_back(ref->id);
    if (count == 1) {
      owner.slots.push_back(slot);
    } else {
      owner.slots.insert(owner.slots.end(), count, slot);
    }
  }
  void End() override {
    NrbfObject object = std::move(open_.back());
    open_.pop_back();
    Define(std::move(object));
  }
  void Finish() override {
    for (auto id : references_)
      if (!graph_.objects.contains(id))
        throw NrbfRefusal("a reference to object " + std::to_string(id) + " that the stream never defines");
    if (!graph_.Root()) throw NrbfRefusal("no root object " + std::to_string(graph_.rootId));
    RejectCycles();
  }

 private:
  void Define(NrbfObject object) {
    auto id = object.id;
    if (!graph_.objects.emplace(id, std::move(object)).second)
      throw NrbfRefusal("object id " + std::to_string(id) + " defined twice");
  }

  // Plain data never refers back to itself; a stream that does is refused rather than
  // handed to readers that walk it. Iterative, so a long chain cannot exhaust the stack.
  void RejectCycles() const {
    enum class Mark : std::uint8_t { Open, Done };
    std::unordered_map<std::int32_t, Mark> marks;
    marks.reserve(graph_.objects.size());
    std::vector<std::pair<const NrbfObject*, std::size_t>> path;
    for (const auto& [id, start] : graph_.objects) {
      if (marks.contains(id)) continue;
      marks.emplace(id, Mark::Open);
      path.emplace_back(&start, 0);
      while (!path.empty()) {
        auto& [object, next] = path.back();
        if (next == object->slots.size()) {
          marks[object->id] = Mark::Done;
          path.pop_back();
          continue;
        }
        const auto* ref = std::get_if<NrbfRef>(&object->slots[next++]);
        if (!ref) continue;
        auto [it, fresh] = marks.emplace(ref->id, Mark::Open);
        if (fresh) {
          if (const auto* target = graph_.Find(ref->id)) path.emplace_back(target, 0);
        } else if (it->second == Mark::Open) {
          throw NrbfRefusal("a cycle of references through object " + std::to_string(ref->id));
        }
      }
    }
  }

  NrbfGraph graph_;
  std::vector<NrbfObject> open_;  // records whose values are still being read, innermost last
  std::vector<std::int32_t> references_;
};

}  // namespace

Result<void> NrbfReader::Visit(std::span<const std::uint8_t> bytes, NrbfVisitor& visitor) {
  if (bytes.size() > kMaxInput)
    return Result<void>::Failure("the stream is larger than " + std::to_string(kMaxInput) + " bytes");
  Parser parser(bytes, visitor);
  try {
    parser.Run();
  } catch (const Bad& e) {
    return Result<void>::Failure(e.what());
  } catch (const NrbfRefusal& e) {
    return Result<void>::Failure(std::string(e.what()) + " at offset " + std::to_string(parser.Offset()));
  }
  return {};
}

Result<NrbfGraph> NrbfReader::Read(std::span<const std::uint8_t> bytes) {
  GraphBuilder builder(bytes.size());
  if (auto read = Visit(bytes, builder); !read) return Result<NrbfGraph>::Failure(read.Error());
  return builder.Take();
}

}  // namespace hotstart
