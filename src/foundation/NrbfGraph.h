#pragma once
// An object graph in the binary remoting format [MS-NRBF]: classes with named members,
// strings and arrays, each under its object id, linked by id. NrbfReader fills one from
// bytes and NrbfWriter writes one; the typed readers (packed MD5 list, bundle
// configuration) pick members out of it by name. Nothing here runs code named in a stream.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <hotstart/core/Result.h>

namespace hotstart {

enum class NrbfPrimitiveType : std::uint8_t {
  Boolean = 1,
  Byte = 2,
  Char = 3,
  Decimal = 5,
  Double = 6,
  Int16 = 7,
  Int32 = 8,
  Int64 = 9,
  SByte = 10,
  Single = 11,
  TimeSpan = 12,
  DateTime = 13,
  UInt16 = 14,
  UInt32 = 15,
  UInt64 = 16,
};

enum class NrbfBinaryType : std::uint8_t {
  Primitive = 0,
  String = 1,
  Object = 2,
  SystemClass = 3,
  Class = 4,
  ObjectArray = 5,
  StringArray = 6,
  PrimitiveArray = 7,
};

// Signed integers, TimeSpan and DateTime (raw 64 bits) are held as int64; Byte, the
// unsigned integers as uint64; Char (UTF-8 of one unit) and Decimal (its text) as string.
struct NrbfPrimitive {
  NrbfPrimitiveType type = NrbfPrimitiveType::Int32;
  std::variant<bool, std::int64_t, std::uint64_t, float, double, std::string> value;
  bool operator==(const NrbfPrimitive&) const = default;
};
struct NrbfNull {
  bool operator==(const NrbfNull&) const = default;
};
struct NrbfRef {
  std::int32_t id = 0;
  bool operator==(const NrbfRef&) const = default;
};
// One member value or array element.
using NrbfSlot = std::variant<NrbfNull, NrbfPrimitive, NrbfRef>;

// A declared member or element type with its additional information.
struct NrbfMemberType {
  NrbfBinaryType type = NrbfBinaryType::Object;
  NrbfPrimitiveType primitive = NrbfPrimitiveType::Int32;  // Primitive, PrimitiveArray
  std::string typeName;                                    // SystemClass, Class
  std::int32_t libraryId = 0;                              // Class
};

struct NrbfClass {
  std::string name;
  std::vector<std::string> members;
  std::vector<NrbfMemberType> types;
  bool system = false;         // a type of the core library: no library id
  std::int32_t libraryId = 0;  // when not system
};

enum class NrbfArrayRecord : std::uint8_t {
  Binary = 0x07,
  SinglePrimitive = 0x0F,
  SingleObject = 0x10,
  SingleString = 0x11
};

struct NrbfObject {
  enum class Kind { Class, String, Array };
  Kind kind = Kind::Class;
  std::int32_t id = 0;
  std::shared_ptr<const NrbfClass> cls;                         // Class: shared by every instance of the class
  std::string text;                                             // String
  NrbfArrayRecord arrayRecord = NrbfArrayRecord::SingleObject;  // Array
  std::uint8_t arrayKind = 0;                                   // Binary: single, jagged, rectangular...
  std::vector<std::int32_t> lengths;                            // Binary: one per rank
  std::vector<std::int32_t> lowerBounds;                        // Binary kinds with offsets
  NrbfMemberType element;                                       // Array element type (SinglePrimitive: primitive)
  std::vector<NrbfSlot> slots;                                  // member values in member order, or elements
};

// What StartListDocument gives to the writer of the list: the library, and the element class
// with its full type name ("<class>, <library>").
struct NrbfListDocument {
  std::int32_t libraryId = 0;
  std::string elementClass;
  std::string elementType;
};

class NrbfGraph {
 public:
  std::int32_t rootId = 1;
  std::int32_t headerId = -1;
  std::unordered_map<std::int32_t, std::string> libraries;
  std::unordered_map<std::int32_t, NrbfObject> objects;

  [[nodiscard]] const NrbfObject* Find(std::int32_t id) const;
  [[nodiscard]] const NrbfObject* Root() const { return Find(rootId); }
  // The member's slot by exact member name; nullptr when the object has no such member.
  [[nodiscard]] const NrbfSlot* Member(const NrbfObject& object, std::string_view name) const;
  // The slot of an auto-property: its compiler field "<name>k__BackingField", or a plain
  // field of that name.
  [[nodiscard]] const NrbfSlot* Property(const NrbfObject& object, std::string_view name) const;
  // The object a reference slot points to; nullptr for null, primitives and dangling ids.
  [[nodiscard]] const NrbfObject* Target(const NrbfSlot& slot) const;

  // Typed reads of one slot; the error names what was found instead. A null string
  // reads as nullopt inside an Ok result.
  [[nodiscard]] Result<std::optional<std::string>> ReadString(const NrbfSlot& slot) const;
  [[nodiscard]] static Result<float> ReadSingle(const NrbfSlot& slot);
  [[nodiscard]] static Result<std::uint32_t> ReadUInt32(const NrbfSlot& slot);
  // The elements of a generic list (its first `_size` items) or of a plain array. A null
  // slot is an empty list.
  [[nodiscard]] Result<std::vector<const NrbfSlot*>> ReadList(const NrbfSlot& slot) const;

  // Binding to the data classes asked for; names are compared without their library.
  // The object `slot` refers to, when it is of class `className`.
  [[nodiscard]] Result<const NrbfObject*> ReadObjectOf(const NrbfSlot& slot, std::string_view className) const;
  // The items of a generic list of `elementType` ("System.String" or a class name), as
  // ReadList; a null slot gives nullopt. Any other list, array or object fails.
  [[nodiscard]] Result<std::optional<std::vector<const NrbfSlot*>>> ReadListOf(const NrbfSlot& slot,
                                                                               std::string_view elementType) const;

  // Building: AddString/AddObject return the new object's id (ids count up from 1).
  std::int32_t AddLibrary(std::string name);
  std::int32_t AddString(std::string text);
  std::int32_t AddObject(NrbfObject object);
  // A generic list of `elementTypeName` (full name with library display name) holding
  // `items`. A string list stores a string array, any other an array of `elementClass`
  // (name only) from `libraryId`.
  std::int32_t AddList(std::string_view elementTypeName, std::string_view elementClass, std::int32_t libraryId,
                       std::vector<NrbfSlot> items, bool strings);
  // Starts an empty graph as the platform writes a class `rootClass` of `library` whose one
  // auto-property `listMember` is a generic list of `elementClass` (of the same library): the
  // root (id 1) with the list null, and the library (id 2). SetRootList fills the list.
  NrbfListDocument StartListDocument(std::string_view library, std::string_view rootClass, std::string_view listMember,
                                     std::string_view elementClass);
  // Makes the root's list one holding `items`.
  void SetRootList(const NrbfListDocument& document, std::vector<NrbfSlot> items);

 private:
  std::int32_t nextId_ = 1;
  std::unordered_map<std::string, std::shared_ptr<const NrbfClass>> listClasses_;
};

}  // namespace hotstart
