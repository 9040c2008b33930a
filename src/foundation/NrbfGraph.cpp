#include <hotstart/foundation/NrbfGraph.h>

#include <algorithm>

namespace hotstart {
namespace {

constexpr std::string_view kListPrefix = "System.Collections.Generic.List`1[[";

std::string Describe(const NrbfSlot& slot) {
  if (std::holds_alternative<NrbfNull>(slot)) return "null";
  if (std::holds_alternative<NrbfRef>(slot)) return "an object";
  return "a primitive of type " + std::to_string(static_cast<int>(std::get<NrbfPrimitive>(slot).type));
}

}  // namespace

const NrbfObject* NrbfGraph::Find(std::int32_t id) const {
  auto it = objects.find(id);
  return it == objects.end() ? nullptr : &it->second;
}

const NrbfSlot* NrbfGraph::Member(const NrbfObject& object, std::string_view name) const {
  if (object.kind != NrbfObject::Kind::Class || !object.cls) return nullptr;
  const auto& members = object.cls->members;
  auto it = std::find(members.begin(), members.end(), name);
  if (it == members.end()) return nullptr;
  auto index = static_cast<std::size_t>(it - members.begin());
  return index < object.slots.size() ? &object.slots[index] : nullptr;
}

const NrbfSlot* NrbfGraph::Property(const NrbfObject& object, std::string_view name) const {
  std::string backing;  // "<name>k__BackingField", appended: GCC 12 warns falsely on "<" + std::string
  backing.reserve(name.size() + 17);
  backing.append("<").append(name).append(">k__BackingField");
  if (const auto* slot = Member(object, backing)) return slot;
  return Member(object, name);
}

const NrbfObject* NrbfGraph::Target(const NrbfSlot& slot) const {
  const auto* ref = std::get_if<NrbfRef>(&slot);
  return ref ? Find(ref->id) : nullptr;
}

Result<std::optional<std::string>> NrbfGraph::ReadString(const NrbfSlot& slot) const {
  using R = Result<std::optional<std::string>>;
  if (std::holds_alternative<NrbfNull>(slot)) return R(std::optional<std::string>());
  const auto* target = Target(slot);
  if (!target || target->kind != NrbfObject::Kind::String)
    return R::Failure("expected a string, found " + Describe(slot));
  return R(std::optional<std::string>(target->text));
}

Result<float> NrbfGraph::ReadSingle(const NrbfSlot& slot) {
  const auto* p = std::get_if<NrbfPrimitive>(&slot);
  if (!p || p->type != NrbfPrimitiveType::Single)
    return Result<float>::Failure("expected a Single, found " + Describe(slot));
  return std::get<float>(p->value);
}

Result<std::uint32_t> NrbfGraph::ReadUInt32(const NrbfSlot& slot) {
  const auto* p = std::get_if<NrbfPrimitive>(&slot);
  if (!p || p->type != NrbfPrimitiveType::UInt32)
    return Result<std::uint32_t>::Failure("expected a UInt32, found " + Describe(slot));
  return static_cast<std::uint32_t>(std::get<std::uint64_t>(p->value));
}

Result<std::vector<const NrbfSlot*>> NrbfGraph::ReadList(const NrbfSlot& slot) const {
  using R = Result<std::vector<const NrbfSlot*>>;
  if (std::holds_alternative<NrbfNull>(slot)) return R(std::vector<const NrbfSlot*>());
  const auto* target = Target(slot);
  if (!target) return R::Failure("expected a list, found " + Describe(slot));
  std::size_t count = target->slots.size();
  if (target->kind == NrbfObject::Kind::Class) {
    const auto* items = Member(*target, "_items");
    const auto* size = Member(*target, "_size");
    if (!items || !size) return R::Failure("expected a list, found an object of class '" + target->cls->name + "'");
    const auto* sizeValue = std::get_if<NrbfPrimitive>(size);
    if (!sizeValue || sizeValue->type != NrbfPrimitiveType::Int32)
      return R::Failure("the list's _size is not an Int32");
    target = Target(*items);
    if (!target || target->kind != NrbfObject::Kind::Array) return R::Failure("the list's _items is not an array");
    auto n = std::get<std::int64_t>(sizeValue->value);
    if (n < 0 || static_cast<std::uint64_t>(n) > target->slots.size())
      return R::Failure("the list's _size " + std::to_string(n) + " exceeds its array of " +
                        std::to_string(target->slots.size()));
    count = static_cast<std::size_t>(n);
  } else if (target->kind != NrbfObject::Kind::Array) {
    return R::Failure("expected a list, found a string");
  }
  std::vector<const NrbfSlot*> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.push_back(&target->slots[i]);
  return out;
}

Result<const NrbfObject*> NrbfGraph::ReadObjectOf(const NrbfSlot& slot, std::string_view className) const {
  using R = Result<const NrbfObject*>;
  const auto* target = Target(slot);
  if (!target || target->kind != NrbfObject::Kind::Class)
    return R::Failure(
        "expected an object of class '" + std::string(className) + "', found " +
        (target ? std::string(target->kind == NrbfObject::Kind::String ? "a string" : "an array") : Describe(slot)));
  if (target->cls->name != className)
    return R::Failure("expected an object of class '" + std::string(className) + "', found one of class '" +
                      target->cls->name + "'");
  return target;
}

Result<std::optional<std::vector<const NrbfSlot*>>> NrbfGraph::ReadListOf(const NrbfSlot& slot,
                                                                          std::string_view elementType) const {
  using R = Result<std::optional<std::vector<const NrbfSlot*>>>;
  if (std::holds_alternative<NrbfNull>(slot)) return R(std::nullopt);
  const auto* target = Target(slot);
  std::string expected = "a list of " + std::string(elementType);
  if (!target || target->kind != NrbfObject::Kind::Class)
    return R::Failure(
        "expected " + expected + ", found " +
        (target ? std::string(target->kind == NrbfObject::Kind::String ? "a string" : "an array") : Describe(slot)));
  // "System.Collections.Generic.List`1[[<element>, <library>]]"
  std::string_view name = target->cls->name;
  std::string_view element;
  if (name.starts_with(kListPrefix) && name.ends_with("]]")) {
    element = name.substr(kListPrefix.size(), name.size() - kListPrefix.size() - 2);
    element = element.substr(0, element.find(','));
  }
  if (element != elementType)
    return R::Failure("expected " + expected + ", found an object of class '" + std::string(name) + "'");
  auto items = ReadList(slot);
  if (!items) return R::Failure(items.Error());
  return R(std::optional(std::move(items).Value()));
}

std::int32_t NrbfGraph::AddLibrary(std::string name) {
  std::int32_t id = nextId_++;
  libraries.emplace(id, std::move(name));
  return id;
}

std::int32_t NrbfGraph::AddString(std::string text) {
  NrbfObject s;
  s.kind = NrbfObject::Kind::String;
  s.text = std::move(text);
  return AddObject(std::move(s));
}

std::int32_t NrbfGraph::AddObject(NrbfObject object) {
  object.id = nextId_++;
  auto id = object.id;
  objects.emplace(id, std::move(object));
  return id;
}

NrbfListDocument NrbfGraph::StartListDocument(std::string_view library, std::string_view rootClass,
                                              std::string_view listMember, std::string_view elementClass) {
  NrbfObject root;
  root.slots = {NrbfNull{}};
  rootId = AddObject(std::move(root));
  NrbfListDocument document{AddLibrary(std::string(library)), std::string(elementClass),
                            std::string(elementClass) + ", " + std::string(library)};
  auto cls = std::make_shared<NrbfClass>();
  cls->name = std::string(rootClass);
  cls->members = {"<" + std::string(listMember) + ">k__BackingField"};
  cls->types = {{NrbfBinaryType::SystemClass, {}, std::string(kListPrefix) + document.elementType + "]]"}};
  cls->libraryId = document.libraryId;
  objects[rootId].cls = std::move(cls);
  return document;
}

void NrbfGraph::SetRootList(const NrbfListDocument& document, std::vector<NrbfSlot> items) {
  const std::int32_t list =
      AddList(document.elementType, document.elementClass, document.libraryId, std::move(items), false);
  objects[rootId].slots[0] = NrbfRef{list};
}

std::int32_t NrbfGraph::AddList(std::string_view elementTypeName, std::string_view elementClass, std::int32_t libraryId,
                                std::vector<NrbfSlot> items, bool strings) {
  std::string listName = std::string(kListPrefix) + std::string(elementTypeName) + "]]";
  auto& cls = listClasses_[listName];
  if (!cls) {
    auto c = std::make_shared<NrbfClass>();
    c->name = listName;
    c->system = true;
    c->members = {"_items", "_size", "_version"};
    NrbfMemberType itemsType;
    if (strings) {
      itemsType.type = NrbfBinaryType::StringArray;
    } else {
      itemsType.type = NrbfBinaryType::Class;
      itemsType.typeName = std::string(elementClass) + "[]";
      itemsType.libraryId = libraryId;
    }
    NrbfMemberType int32Type{NrbfBinaryType::Primitive, NrbfPrimitiveType::Int32, {}, 0};
    c->types = {itemsType, int32Type, int32Type};
    cls = std::move(c);
  }
  auto count = static_cast<std::int64_t>(items.size());
  NrbfObject array;
  array.kind = NrbfObject::Kind::Array;
  if (strings) {
    array.arrayRecord = NrbfArrayRecord::SingleString;
    array.element.type = NrbfBinaryType::String;
  } else {
    array.arrayRecord = NrbfArrayRecord::Binary;
    array.lengths = {static_cast<std::int32_t>(count)};
    array.element = {NrbfBinaryType::Class, NrbfPrimitiveType::Int32, std::string(elementClass), libraryId};
  }
  array.slots = std::move(items);
  std::int32_t arrayId = AddObject(std::move(array));

  NrbfObject list;
  list.kind = NrbfObject::Kind::Class;
  list.cls = cls;
  NrbfPrimitive size{NrbfPrimitiveType::Int32, count};
  list.slots = {NrbfRef{arrayId}, size, size};
  return AddObject(std::move(list));
}

}  // namespace hotstart
