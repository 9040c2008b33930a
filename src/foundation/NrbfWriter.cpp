/*
 * Serialises an object graph into one growing byte buffer. Write runs a fresh Emitter and turns
 * its exceptions into a failed Result. Run writes the header and then drains a queue of objects;
 * while one object is written, Value queues the classes and arrays it refers to and writes unseen
 * strings on the spot. Shared sets remember which ids, libraries and classes have already gone
 * out, so the order of writing decides which record form each one takes.
 */
#include <hotstart/foundation/NrbfWriter.h>

#include <cstring>
#include <deque>
#include <stdexcept>
#include <unordered_set>

namespace hotstart {
namespace {

// Carries a refusal from any depth of the emitter up to Write, where its text becomes the failure
// message.
struct Bad : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Good for one stream: Run moves the buffer out and leaves the sets filled.
class Emitter {
 public:
  explicit Emitter(const NrbfGraph& graph) : graph_(graph) {}

  Bytes Run() {
    const auto* root = graph_.Root();
    if (!root) throw Bad("the graph has no root object " + std::to_string(graph_.rootId));
    U8(0x00);
    I32(graph_.rootId);
    I32(graph_.headerId);
    // Major and minor version, which the format fixes at 1 and 0.
    I32(1);
    I32(0);
    // Marked before anything is written, so a reference back to the root becomes a plain reference
    // and does not queue it again.
    seen_.insert(root->id);
    queue_.push_back(root);
    while (!queue_.empty()) {
      const auto* object = queue_.front();
      queue_.pop_front();
      Object(*object);
    }
    U8(0x0B);
    return std::move(out_);
  }

 private:
  void U8(std::uint8_t v) { out_.push_back(v); }
  // Appends the bytes in host order, which is the format's little-endian order on a little-endian
  // machine.
  template <typename T>
  void Raw(T v) {
    auto at = out_.size();
    out_.resize(at + sizeof(T));
    std::memcpy(out_.data() + at, &v, sizeof(T));
  }
  void I32(std::int32_t v) { Raw(v); }
  // The length goes first, seven bits to a byte with the lowest bits first, and the high bit set
  // while more follow: 300 becomes AC 02. The loop tests at its end so that an empty text still
  // writes its single 0 length byte.
  void Lps(std::string_view s) {
    auto n = static_cast<std::uint32_t>(s.size());
    do {
      std::uint8_t b = n & 0x7F;
      n >>= 7;
      U8(n ? (b | 0x80) : b);
    } while (n);
    out_.insert(out_.end(), s.begin(), s.end());
  }

  // Emits a whole record, so it must be called before the first byte of the record that needs the
  // library.
  void Library(std::int32_t id) {
    if (librariesWritten_.contains(id)) return;
    auto it = graph_.libraries.find(id);
    if (it == graph_.libraries.end()) throw Bad("undefined library id " + std::to_string(id));
    U8(0x0C);
    I32(id);
    Lps(it->second);
    librariesWritten_.insert(id);
  }

  void Primitive(const NrbfPrimitive& p) {
    // Accepts either signedness; the casts below then keep just the low bytes, so an SByte of -1
    // goes out as FF.
    auto asI = [&]() {
      if (const auto* v = std::get_if<std::int64_t>(&p.value)) return *v;
      if (const auto* v = std::get_if<std::uint64_t>(&p.value)) return static_cast<std::int64_t>(*v);
      throw Bad("a primitive value of the wrong kind");
    };
    switch (p.type) {
      case NrbfPrimitiveType::Boolean: U8(std::get<bool>(p.value) ? 1 : 0); break;
      case NrbfPrimitiveType::Byte:
      case NrbfPrimitiveType::SByte: U8(static_cast<std::uint8_t>(asI())); break;
      case NrbfPrimitiveType::Int16:
      case NrbfPrimitiveType::UInt16: Raw(static_cast<std::uint16_t>(asI())); break;
      case NrbfPrimitiveType::Int32:
      case NrbfPrimitiveType::UInt32: Raw(static_cast<std::uint32_t>(asI())); break;
      case NrbfPrimitiveType::Int64:
      case NrbfPrimitiveType::UInt64:
      case NrbfPrimitiveType::TimeSpan:
      case NrbfPrimitiveType::DateTime: Raw(static_cast<std::uint64_t>(asI())); break;
      case NrbfPrimitiveType::Single: Raw(std::get<float>(p.value)); break;
      case NrbfPrimitiveType::Double: Raw(std::get<double>(p.value)); break;
      // The character's own bytes, with no length in front, unlike Decimal below.
      case NrbfPrimitiveType::Char: {
        const auto& s = std::get<std::string>(p.value);
        out_.insert(out_.end(), s.begin(), s.end());
        break;
      }
      case NrbfPrimitiveType::Decimal: Lps(std::get<std::string>(p.value)); break;
    }
  }

  // Writes a slot that carries its own tag: a null, a primitive preceded by its type, an inline
  // string or a reference. Slots of declared primitive type bypass this and go straight to
  // Primitive.
  void Value(const NrbfSlot& slot) {
    if (std::holds_alternative<NrbfNull>(slot)) {
      U8(0x0A);
      return;
    }
    if (const auto* p = std::get_if<NrbfPrimitive>(&slot)) {
      U8(0x08);
      U8(static_cast<std::uint8_t>(p->type));
      Primitive(*p);
      return;
    }
    auto id = std::get<NrbfRef>(slot).id;
    const auto* target = graph_.Find(id);
    if (!target) throw Bad("a reference to object " + std::to_string(id) + " that the graph lacks");
    // The string record itself stands in for the reference at first use. Later uses find the id in
    // seen_ and fall through to the reference below.
    if (target->kind == NrbfObject::Kind::String && !seen_.contains(id)) {
      seen_.insert(id);
      Object(*target);
      return;
    }
    // Insertion succeeds just once per id, so shared objects and cycles are queued a single time
    // and the loop in Run ends.
    if (seen_.insert(id).second) queue_.push_back(target);
    U8(0x09);
    I32(id);
  }

  // Extra bytes exist just for the types that need them; the others add nothing.
  void TypeInfo(const NrbfMemberType& t) {
    switch (t.type) {
      case NrbfBinaryType::Primitive:
      case NrbfBinaryType::PrimitiveArray: U8(static_cast<std::uint8_t>(t.primitive)); break;
      case NrbfBinaryType::SystemClass: Lps(t.typeName); break;
      case NrbfBinaryType::Class:
        Lps(t.typeName);
        I32(t.libraryId);
        break;
      default: break;
    }
  }

  void Class(const NrbfObject& object) {
    const auto& cls = *object.cls;
    // The loops below index members, types and slots together, so their counts must agree first.
    if (cls.types.size() != cls.members.size() || object.slots.size() != cls.members.size())
      throw Bad("object " + std::to_string(object.id) + " does not match its class '" + cls.name + "'");
    // Keyed by the address of the class description: two equal descriptions held separately each
    // get a full record.
    auto first = classIds_.find(object.cls.get());
    if (first != classIds_.end()) {
      U8(0x01);
      I32(object.id);
      I32(first->second);
    } else {
      if (!cls.system) Library(cls.libraryId);
      for (const auto& t : cls.types)
        if (t.type == NrbfBinaryType::Class) Library(t.libraryId);
      // Later instances name this object's id to reuse its member names and types.
      classIds_.emplace(object.cls.get(), object.id);
      U8(cls.system ? 0x04 : 0x05);
      I32(object.id);
      Lps(cls.name);
      I32(static_cast<std::int32_t>(cls.members.size()));
      for (const auto& m : cls.members) Lps(m);
      // Two passes, because the format puts all the type bytes ahead of all the extra information.
      for (const auto& t : cls.types) U8(static_cast<std::uint8_t>(t.type));
      for (const auto& t : cls.types) TypeInfo(t);
      if (!cls.system) I32(cls.libraryId);
    }
    for (std::size_t i = 0; i < cls.types.size(); ++i) {
      // No type tag is written here, so the value must match the declaration exactly or a reader
      // would lose its place. An Int32 member takes 4 bytes, where Value would spend 6.
      if (cls.types[i].type == NrbfBinaryType::Primitive) {
        const auto* p = std::get_if<NrbfPrimitive>(&object.slots[i]);
        if (!p || p->type != cls.types[i].primitive)
          throw Bad("member '" + cls.members[i] + "' of class '" + cls.name +
                    "' needs a primitive of its declared type");
        Primitive(*p);
      } else {
        Value(object.slots[i]);
      }
    }
  }

  // Primitive elements go out bare and cannot be null; other arrays fold neighbouring nulls into
  // one record.
  void Elements(const NrbfObject& array, bool primitive) {
    for (std::size_t i = 0; i < array.slots.size();) {
      const auto& slot = array.slots[i];
      if (primitive) {
        const auto* p = std::get_if<NrbfPrimitive>(&slot);
        if (!p || p->type != array.element.primitive) throw Bad("an array element of the wrong type");
        Primitive(*p);
        ++i;
        continue;
      }
      if (!std::holds_alternative<NrbfNull>(slot)) {
        Value(slot);
        ++i;
        continue;
      }
      std::size_t run = 1;
      while (i + run < array.slots.size() && std::holds_alternative<NrbfNull>(array.slots[i + run])) ++run;
      // The shortest form for the run: one null takes 1 byte, 2 to 255 take 2 bytes, and longer
      // runs take 5, so 300 nulls cost 5 bytes.
      if (run == 1) {
        U8(0x0A);
      } else if (run < 256) {
        U8(0x0D);
        U8(static_cast<std::uint8_t>(run));
      } else {
        U8(0x0E);
        I32(static_cast<std::int32_t>(run));
      }
      i += run;
    }
  }

  void Array(const NrbfObject& array) {
    if (array.arrayRecord == NrbfArrayRecord::Binary) {
      if (array.element.type == NrbfBinaryType::Class) Library(array.element.libraryId);
      U8(0x07);
      I32(array.id);
      U8(array.arrayKind);
      I32(static_cast<std::int32_t>(array.lengths.size()));
      // The product of the lengths must equal the slot count: lengths 2 and 3 need 6 slots.
      std::size_t total = 1;
      for (auto l : array.lengths) {
        I32(l);
        total *= static_cast<std::size_t>(l);
      }
      for (auto b : array.lowerBounds) I32(b);
      if (total != array.slots.size())
        throw Bad("array " + std::to_string(array.id) + " has the wrong number of elements");
      U8(static_cast<std::uint8_t>(array.element.type));
      TypeInfo(array.element);
      Elements(array, array.element.type == NrbfBinaryType::Primitive);
      return;
    }
    // The enum's value doubles as the record's tag byte.
    U8(static_cast<std::uint8_t>(array.arrayRecord));
    I32(array.id);
    I32(static_cast<std::int32_t>(array.slots.size()));
    bool primitive = array.arrayRecord == NrbfArrayRecord::SinglePrimitive;
    if (primitive) U8(static_cast<std::uint8_t>(array.element.primitive));
    Elements(array, primitive);
  }

  void Object(const NrbfObject& object) {
    switch (object.kind) {
      case NrbfObject::Kind::String:
        U8(0x06);
        I32(object.id);
        Lps(object.text);
        break;
      case NrbfObject::Kind::Class:
        if (!object.cls) throw Bad("object " + std::to_string(object.id) + " has no class");
        Class(object);
        break;
      case NrbfObject::Kind::Array: Array(object); break;
    }
  }

  const NrbfGraph& graph_;
  Bytes out_;
  std::deque<const NrbfObject*> queue_;
  // Ids already written or waiting in the queue.
  std::unordered_set<std::int32_t> seen_;
  std::unordered_set<std::int32_t> librariesWritten_;
  std::unordered_map<const NrbfClass*, std::int32_t> classIds_;
};

}  // namespace

// On failure the partly filled buffer is dropped, and the caller gets just the message. The
// variant exception comes from the std::get calls in Primitive.
Result<Bytes> NrbfWriter::Write(const NrbfGraph& graph) {
  try {
    return Emitter(graph).Run();
  } catch (const Bad& e) {
    return Result<Bytes>::Failure(e.what());
  } catch (const std::bad_variant_access&) {
    return Result<Bytes>::Failure("a primitive value of the wrong kind");
  }
}

}  // namespace hotstart
