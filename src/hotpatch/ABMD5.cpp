#include "hotpatch/ABMD5.h"

#include <pugixml.hpp>

#include "foundation/NrbfReader.h"
#include "foundation/NrbfWriter.h"
#include "foundation/XmlValues.h"

namespace hotstart {
namespace {

constexpr std::string_view kLibrary = "Resource, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

Result<ABMD5> Bad(const std::string& what) { return Result<ABMD5>::Failure("not a packed MD5 list: " + what); }

}  // namespace

Result<ABMD5> ReadABMD5(std::span<const std::uint8_t> bytes) {
  auto graph = NrbfReader::Read(bytes);
  if (!graph) return Bad(graph.Error());
  const auto& g = graph.Value();
  const auto* root = g.Root();
  if (root->kind != NrbfObject::Kind::Class) return Bad("the root is no object");
  const auto* listSlot = g.Property(*root, "ABMD5List");
  if (!listSlot) return Bad("the root of class '" + root->cls->name + "' has no ABMD5List");
  auto items = g.ReadList(*listSlot);
  if (!items) return Bad("ABMD5List: " + items.Error());
  ABMD5 list;
  list.ABMD5List.reserve(items->size());
  for (std::size_t i = 0; i < items->size(); ++i) {
    auto where = "record " + std::to_string(i) + ": ";
    const auto* record = g.Target(*items.Value()[i]);
    if (!record || record->kind != NrbfObject::Kind::Class) return Bad(where + "not an object");
    const auto* name = g.Property(*record, "Name");
    const auto* md5 = g.Property(*record, "MD5");
    const auto* size = g.Property(*record, "Size");
    if (!name || !md5 || !size) return Bad(where + "class '" + record->cls->name + "' lacks Name, MD5 or Size");
    auto nameText = g.ReadString(*name);
    auto md5Text = g.ReadString(*md5);
    auto sizeValue = NrbfGraph::ReadSingle(*size);
    if (!nameText || !nameText.Value()) return Bad(where + "Name: " + (nameText ? "null" : nameText.Error()));
    if (!md5Text) return Bad(where + "MD5: " + md5Text.Error());
    if (!sizeValue) return Bad(where + "Size: " + sizeValue.Error());
    ABMD5Base r;
    r.Name = *nameText.Value();
    r.MD5 = md5Text.Value().value_or("");
    r.Size = sizeValue.Value();
    list.ABMD5List.push_back(std::move(r));
  }
  return list;
}

Result<Bytes> WriteABMD5(const ABMD5& list) {
  NrbfGraph g;
  auto lib = g.AddLibrary(std::string(kLibrary));
  auto recordClass = std::make_shared<NrbfClass>();
  recordClass->name = "ABMD5Base";
  recordClass->members = {"<Name>k__BackingField", "<MD5>k__BackingField", "<Size>k__BackingField"};
  recordClass->types = {{NrbfBinaryType::String}, {NrbfBinaryType::String}, {NrbfBinaryType::Primitive, NrbfPrimitiveType::Single}};
  recordClass->libraryId = lib;

  auto rootClass = std::make_shared<NrbfClass>();
  rootClass->name = "ABMD5";
  rootClass->members = {"<ABMD5List>k__BackingField"};
  auto elementType = "ABMD5Base, " + std::string(kLibrary);
  rootClass->types = {{NrbfBinaryType::SystemClass, {}, "System.Collections.Generic.List`1[[" + elementType + "]]"}};
  rootClass->libraryId = lib;

  NrbfObject root;
  root.cls = rootClass;
  root.slots = {NrbfNull{}};
  g.rootId = g.AddObject(std::move(root));

  std::vector<NrbfSlot> records;
  for (const auto& r : list.ABMD5List) {
    NrbfObject record;
    record.cls = recordClass;
    record.slots = {NrbfRef{g.AddString(r.Name)}, NrbfRef{g.AddString(r.MD5)}, NrbfPrimitive{NrbfPrimitiveType::Single, r.Size}};
    records.emplace_back(NrbfRef{g.AddObject(std::move(record))});
  }
  g.objects[g.rootId].slots[0] = NrbfRef{g.AddList(elementType, "ABMD5Base", lib, std::move(records), false)};
  return NrbfWriter::Write(g);
}

void XmlMapping<ABMD5>::Write(pugi::xml_node root, const ABMD5& list) {
  for (const auto& r : list.ABMD5List) {
    auto e = root.append_child("ABMD5List");
    e.append_attribute("Name") = r.Name.c_str();
    e.append_attribute("MD5") = r.MD5.c_str();
    e.append_attribute("Size") = XmlValues::FormatSingle(r.Size).c_str();
  }
}

Result<ABMD5> XmlMapping<ABMD5>::Read(const pugi::xml_node& root) {
  ABMD5 list;
  for (auto e : root.children("ABMD5List")) {
    ABMD5Base r;
    if (!XmlValues::ReadAttribute(e, "Name", r.Name) || !XmlValues::ReadAttribute(e, "MD5", r.MD5) ||
        !XmlValues::ReadAttribute(e, "Size", r.Size))
      return Result<ABMD5>::Failure("record " + std::to_string(list.ABMD5List.size()) + ": Size '" +
                                    e.attribute("Size").value() + "' is not a number");
    list.ABMD5List.push_back(std::move(r));
  }
  return list;
}

}  // namespace hotstart
