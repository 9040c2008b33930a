#include <hotstart/hotpatch/ABMD5.h>

#include <hotstart/foundation/NrbfReader.h>
#include <hotstart/foundation/NrbfWriter.h>

namespace hotstart {
namespace {

constexpr std::string_view kLibrary = "Resource, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

Result<ABMD5> Bad(const std::string& what) { return Result<ABMD5>::Failure("not a packed MD5 list: " + what); }

Result<ABMD5Base> Record(const NrbfGraph& g, const NrbfSlot& slot) {
  using R = Result<ABMD5Base>;
  auto record = g.ReadObjectOf(slot, "ABMD5Base");
  if (!record) return R::Failure(record.Error());
  const auto* name = g.Property(*record.Value(), "Name");
  const auto* md5 = g.Property(*record.Value(), "MD5");
  const auto* size = g.Property(*record.Value(), "Size");
  if (!name || !md5 || !size) return R::Failure("class 'ABMD5Base' lacks Name, MD5 or Size");
  auto nameText = g.ReadString(*name);
  auto md5Text = g.ReadString(*md5);
  auto sizeValue = NrbfGraph::ReadSingle(*size);
  if (!nameText || !nameText.Value()) return R::Failure("Name: " + (nameText ? "null" : nameText.Error()));
  if (!md5Text) return R::Failure("MD5: " + md5Text.Error());
  if (!sizeValue) return R::Failure("Size: " + sizeValue.Error());
  return ABMD5Base{*nameText.Value(), md5Text.Value().value_or(""), sizeValue.Value()};
}

}  // namespace

Result<ABMD5> ReadABMD5(std::span<const std::uint8_t> bytes) {
  auto graph = NrbfReader::Read(bytes);
  if (!graph) return Bad(graph.Error());
  const auto& g = graph.Value();
  auto root = g.ReadObjectOf(NrbfRef{g.rootId}, "ABMD5");
  if (!root) return Bad("the root: " + root.Error());
  const auto* listSlot = g.Property(*root.Value(), "ABMD5List");
  if (!listSlot) return Bad("the root has no ABMD5List");
  auto items = g.ReadListOf(*listSlot, "ABMD5Base");
  if (!items) return Bad("ABMD5List: " + items.Error());
  ABMD5 list;
  if (!items.Value()) {
    list.ABMD5List = NullableList<ABMD5Base>::Null();
    return list;
  }
  list.ABMD5List.reserve(items.Value()->size());
  for (const auto* slot : *items.Value()) {
    auto record = Record(g, *slot);
    if (!record) return Bad("record " + std::to_string(list.ABMD5List.size()) + ": " + record.Error());
    list.ABMD5List.push_back(std::move(record).Value());
  }
  return list;
}

Result<Bytes> WriteABMD5(const ABMD5& list) {
  NrbfGraph g;
  const NrbfListDocument document = g.StartListDocument(kLibrary, "ABMD5", "ABMD5List", "ABMD5Base");
  auto recordClass = std::make_shared<NrbfClass>();
  recordClass->name = "ABMD5Base";
  recordClass->members = {"<Name>k__BackingField", "<MD5>k__BackingField", "<Size>k__BackingField"};
  recordClass->types = {
      {NrbfBinaryType::String}, {NrbfBinaryType::String}, {NrbfBinaryType::Primitive, NrbfPrimitiveType::Single}};
  recordClass->libraryId = document.libraryId;
  if (list.ABMD5List.IsNull()) return NrbfWriter::Write(g);

  std::vector<NrbfSlot> records;
  for (const auto& r : list.ABMD5List) {
    NrbfObject record;
    record.cls = recordClass;
    record.slots = {NrbfRef{g.AddString(r.Name)}, NrbfRef{g.AddString(r.MD5)},
                    NrbfPrimitive{NrbfPrimitiveType::Single, r.Size}};
    records.emplace_back(NrbfRef{g.AddObject(std::move(record))});
  }
  g.SetRootList(document, std::move(records));
  return NrbfWriter::Write(g);
}

}  // namespace hotstart
