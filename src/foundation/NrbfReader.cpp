#include <hotstart/foundation/NrbfReader.h>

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

class Parser {
 public:
  // A record takes at least a few bytes; sizing the table up front spares the rehashes
  // that dominate reading a large graph.
  explicit Parser(std::span<const std::uint8_t> in) : in_(in) { graph_.objects.reserve(in.size() / 24); }

  NrbfGraph Run() {
    if (U8() != kHeader) Fail("the stream does not start with a serialization header");
    graph_.rootId = I32();
    graph_.headerId = I32();
    auto major = I32();
    auto minor = I32();
    if (major != 1 || minor != 0)
      Fail("unsupported format version " + std::to_string(major) + "." + std::to_string(minor));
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
    for (const auto& [owner, id] : fixups_)
      if (!graph_.objects.contains(id))
        Fail("a reference to object " + std::to_string(id) + " that the stream never defines");
    if (!graph_.Root()) Fail("no root object " + std::to_string(graph_.rootId));
    RejectCycles();
    return std::move(graph_);
  }

  [[noreturn]] void Fail(const std::string& what) const { throw Bad(what + " at offset " + std::to_string(pos_)); }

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
  std::string Lps() {
    std::uint32_t len = 0;
    for (int i = 0;; ++i) {
      auto b = U8();
      if (i == 4 && (b & 0xF8) != 0) Fail("a string length out of range");
      len |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
      if (!(b & 0x80)) break;
      if (i == 4) Fail("a string length out of range");
    }
    Need(len);
    std::string s(reinterpret_cast<const char*>(in_.data() + pos_), len);
    if (!IsValidUtf8(s)) Fail("a string that is not valid UTF-8");
    pos_ += len;
    return s;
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
          Fail("a cycle of references through object " + std::to_string(ref->id));
        }
      }
    }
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

  void Define(NrbfObject object) {
    if (object.kind == NrbfObject::Kind::Class && object.cls) classes_[object.id] = object.cls;
    auto id = object.id;
    if (!graph_.objects.emplace(id, std::move(object)).second)
      Fail("object id " + std::to_string(id) + " defined twice");
  }

  void ReadLibrary() {
    auto id = I32();
    auto name = Lps();
    if (!graph_.libraries.emplace(id, std::move(name)).second)
      Fail("library id " + std::to_string(id) + " defined twice");
  }
  void CheckLibrary(std::int32_t id) {
    if (!graph_.libraries.contains(id)) Fail("undefined library id " + std::to_string(id));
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
    return s;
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
    for (std::int32_t i = 0; i < count; ++i) cls->members.push_back(Lps());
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
  NrbfSlot ValueRecord(int depth, std::int32_t owner, std::int64_t* nulls) {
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
        case kMemberReference: {
          auto id = I32();
          fixups_.emplace_back(owner, id);
          return NrbfRef{id};
        }
        default: return NrbfRef{ReadObjectRecord(type, depth + 1)};
      }
    }
  }

  void ClassValues(NrbfObject& object, int depth) {
    const auto& cls = *object.cls;
    AddSlots(cls.members.size());
    object.slots.reserve(cls.members.size());
    for (const auto& t : cls.types) {
      if (t.type == NrbfBinaryType::Primitive) {
        object.slots.emplace_back(Primitive(t.primitive));
      } else {
        object.slots.push_back(ValueRecord(depth, object.id, nullptr));
      }
    }
  }

  void Elements(NrbfObject& array, std::uint64_t length, int depth) {
    if (length > NrbfReader::kMaxSlots) Fail("an array too long");
    if (array.element.type == NrbfBinaryType::Primitive) {
      if (length > (in_.size() - pos_) / MinimumSize(array.element.primitive))
        Fail("an array of " + std::to_string(length) + " values longer than the " + std::to_string(in_.size() - pos_) +
             " bytes left");
      AddSlots(length);
      array.slots.reserve(std::min<std::uint64_t>(length, in_.size() - pos_));
      for (std::uint64_t i = 0; i < length; ++i) array.slots.emplace_back(Primitive(array.element.primitive));
      return;
    }
    array.slots.reserve(std::min<std::uint64_t>(length, in_.size() - pos_));
    while (array.slots.size() < length) {
      std::int64_t run = 0;
      auto slot = ValueRecord(depth, array.id, &run);
      std::uint64_t n = run > 0 ? static_cast<std::uint64_t>(run) : 1;
      if (n > length - array.slots.size()) Fail("a run of nulls past the end of the array");
      AddSlots(n);
      if (run > 0) {
        array.slots.insert(array.slots.end(), n, NrbfNull{});
      } else {
        array.slots.push_back(std::move(slot));
      }
    }
  }

  std::int32_t ReadObjectRecord(std::uint8_t type, int depth) {
    if (depth > NrbfReader::kMaxDepth) Fail("objects nested too deeply");
    if (++records_ > NrbfReader::kMaxSlots) Fail("too many records");
    NrbfObject object;
    switch (type) {
      case kClassWithMembersAndTypes:
      case kSystemClassWithMembersAndTypes: {
        auto cls = ClassInfo(object.id);
        MemberTypes(*cls);
        cls->system = type == kSystemClassWithMembersAndTypes;
        if (!cls->system) {
          cls->libraryId = I32();
          CheckLibrary(cls->libraryId);
        }
        for (const auto& t : cls->types)
          if (t.type == NrbfBinaryType::Class) CheckLibrary(t.libraryId);
        object.cls = std::move(cls);
        classes_[object.id] = object.cls;
        ClassValues(object, depth);
        break;
      }
      case kClassWithId: {
        object.id = I32();
        auto meta = I32();
        auto it = classes_.find(meta);
        if (it == classes_.end()) Fail("a class record refers to unknown metadata " + std::to_string(meta));
        object.cls = it->second;
        classes_[object.id] = object.cls;
        ClassValues(object, depth);
        break;
      }
      case kClassWithMembers:
      case kSystemClassWithMembers: Fail("a class record without member types");
      case kObjectString:
        object.kind = NrbfObject::Kind::String;
        object.id = I32();
        object.text = Lps();
        break;
      case kArraySinglePrimitive:
      case kArraySingleObject:
      case kArraySingleString: {
        object.kind = NrbfObject::Kind::Array;
        object.arrayRecord = static_cast<NrbfArrayRecord>(type);
        object.id = I32();
        auto length = static_cast<std::uint64_t>(Count("array length"));
        if (type == kArraySinglePrimitive) {
          object.element = {NrbfBinaryType::Primitive, PrimitiveType(), {}, 0};
        } else {
          object.element.type = type == kArraySingleString ? NrbfBinaryType::String : NrbfBinaryType::Object;
        }
        Elements(object, length, depth);
        break;
      }
      case kBinaryArray: {
        object.kind = NrbfObject::Kind::Array;
        object.arrayRecord = NrbfArrayRecord::Binary;
        object.id = I32();
        object.arrayKind = U8();
        if (object.arrayKind > 5) Fail("invalid array kind " + std::to_string(object.arrayKind));
        auto rank = Count("array rank");
        if (rank < 1 || rank > 32) Fail("array rank " + std::to_string(rank) + " out of range");
        std::uint64_t total = 1;
        for (std::int32_t i = 0; i < rank; ++i) {
          object.lengths.push_back(Count("array length"));
          total *= static_cast<std::uint64_t>(object.lengths.back());
          if (total > NrbfReader::kMaxSlots) Fail("an array too long");
        }
        if (object.arrayKind >= 3)
          for (std::int32_t i = 0; i < rank; ++i) object.lowerBounds.push_back(I32());
        auto b = U8();
        if (b > 7) Fail("invalid binary type " + std::to_string(b));
        object.element = AdditionalInfo(static_cast<NrbfBinaryType>(b));
        if (object.element.type == NrbfBinaryType::Class) CheckLibrary(object.element.libraryId);
        Elements(object, total, depth);
        break;
      }
      case 0x15:
      case 0x16: Fail("a method call record");
      default: Fail("unknown record type " + std::to_string(type));
    }
    auto id = object.id;
    Define(std::move(object));
    return id;
  }

  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
  std::size_t slots_ = 0;
  std::size_t records_ = 0;
  NrbfGraph graph_;
  std::unordered_map<std::int32_t, std::shared_ptr<const NrbfClass>> classes_;
  std::vector<std::pair<std::int32_t, std::int32_t>> fixups_;
};

}  // namespace

Result<NrbfGraph> NrbfReader::Read(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxInput)
    return Result<NrbfGraph>::Failure("the stream is larger than " + std::to_string(kMaxInput) + " bytes");
  try {
    return Parser(bytes).Run();
  } catch (const Bad& e) {
    return Result<NrbfGraph>::Failure(e.what());
  }
}

}  // namespace hotstart
