#include <hotstart/resources/AssetBundleConfig.h>

#include <hotstart/foundation/NrbfReader.h>
#include <hotstart/foundation/NrbfWriter.h>

namespace hotstart {
namespace {

constexpr std::string_view kLibrary = "Resource, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
constexpr std::string_view kStringType =
    "System.String, mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";

using R = Result<AssetBundleConfig>;
R Bad(const std::string& what) { return R::Failure("not a bundle configuration: " + what); }

// A member holding a text; null reads as "".
bool Text(const NrbfGraph& g, const NrbfObject& o, const char* name, std::string& out, std::string& error) {
  const auto* slot = g.Property(o, name);
  if (!slot) {
    error = std::string("no member ") + name;
    return false;
  }
  auto text = g.ReadString(*slot);
  if (!text) {
    error = std::string(name) + ": " + text.Error();
    return false;
  }
  out = text.Value().value_or("");
  return true;
}

Result<ABBase> Entry(const NrbfGraph& g, const NrbfSlot& slot) {
  auto object = g.ReadObjectOf(slot, "ABBase");
  if (!object) return Result<ABBase>::Failure(object.Error());
  const auto* o = object.Value();
  ABBase e;
  std::string error;
  if (!Text(g, *o, "Path", e.Path, error) || !Text(g, *o, "ABName", e.ABName, error) ||
      !Text(g, *o, "AssetName", e.AssetName, error))
    return Result<ABBase>::Failure(error);
  const auto* crc = g.Property(*o, "Crc");
  if (!crc) return Result<ABBase>::Failure("no member Crc");
  auto key = NrbfGraph::ReadUInt32(*crc);
  if (!key) return Result<ABBase>::Failure("Crc: " + key.Error());
  e.Crc = key.Value();
  const auto* deps = g.Property(*o, "ABDependce");
  if (!deps) return Result<ABBase>::Failure("no member ABDependce");
  auto names = g.ReadListOf(*deps, "System.String");
  if (!names) return Result<ABBase>::Failure("ABDependce: " + names.Error());
  if (!names.Value()) {
    e.ABDependce = NullableList<std::string>::Null();
    return e;
  }
  for (const auto* n : *names.Value()) {
    auto text = g.ReadString(*n);
    if (!text || !text.Value()) return Result<ABBase>::Failure("ABDependce holds a null or a non-string");
    e.ABDependce.push_back(*text.Value());
  }
  return e;
}

}  // namespace

R ReadAssetBundleConfig(std::span<const std::uint8_t> bytes) {
  auto graph = NrbfReader::Read(bytes);
  if (!graph) return Bad(graph.Error());
  const auto& g = graph.Value();
  auto root = g.ReadObjectOf(NrbfRef{g.rootId}, "AssetBundleConfig");
  if (!root) return Bad("the root: " + root.Error());
  const auto* listSlot = g.Property(*root.Value(), "ABList");
  if (!listSlot) return Bad("the root has no ABList");
  auto items = g.ReadListOf(*listSlot, "ABBase");
  if (!items) return Bad("ABList: " + items.Error());
  AssetBundleConfig config;
  if (!items.Value()) {
    config.ABList = NullableList<ABBase>::Null();
    return config;
  }
  config.ABList.reserve(items.Value()->size());
  for (const auto* slot : *items.Value()) {
    auto entry = Entry(g, *slot);
    if (!entry) return Bad("entry " + std::to_string(config.ABList.size()) + ": " + entry.Error());
    config.ABList.push_back(std::move(entry).Value());
  }
  return config;
}

Result<Bytes> WriteAssetBundleConfig(const AssetBundleConfig& config) {
  // Ids as the platform numbers them: the root 1, its library 2.
  NrbfGraph g;
  NrbfObject root;
  root.slots = {NrbfNull{}};
  g.rootId = g.AddObject(std::move(root));
  auto lib = g.AddLibrary(std::string(kLibrary));
  auto listOfStrings = "System.Collections.Generic.List`1[[" + std::string(kStringType) + "]]";
  auto entryType = "ABBase, " + std::string(kLibrary);

  auto entryClass = std::make_shared<NrbfClass>();
  entryClass->name = "ABBase";
  entryClass->members = {"<Path>k__BackingField", "<Crc>k__BackingField", "<ABName>k__BackingField",
                         "<AssetName>k__BackingField", "<ABDependce>k__BackingField"};
  entryClass->types = {{NrbfBinaryType::String},
                       {NrbfBinaryType::Primitive, NrbfPrimitiveType::UInt32},
                       {NrbfBinaryType::String},
                       {NrbfBinaryType::String},
                       {NrbfBinaryType::SystemClass, {}, listOfStrings}};
  entryClass->libraryId = lib;

  auto rootClass = std::make_shared<NrbfClass>();
  rootClass->name = "AssetBundleConfig";
  rootClass->members = {"<ABList>k__BackingField"};
  rootClass->types = {{NrbfBinaryType::SystemClass, {}, "System.Collections.Generic.List`1[[" + entryType + "]]"}};
  rootClass->libraryId = lib;

  g.objects[g.rootId].cls = rootClass;
  if (config.ABList.IsNull()) return NrbfWriter::Write(g);

  // Equal texts are written once and referenced, as the platform's writer does for one object.
  std::unordered_map<std::string, std::int32_t> strings;
  auto text = [&](const std::string& s) -> NrbfSlot {
    auto [it, fresh] = strings.emplace(s, 0);
    if (fresh) it->second = g.AddString(s);
    return NrbfRef{it->second};
  };
  std::vector<NrbfSlot> entries;
  for (const auto& e : config.ABList) {
    NrbfSlot depList = NrbfNull{};
    if (!e.ABDependce.IsNull()) {
      std::vector<NrbfSlot> deps;
      for (const auto& d : e.ABDependce) deps.push_back(text(d));
      depList = NrbfRef{g.AddList(kStringType, "", 0, std::move(deps), true)};
    }
    NrbfObject o;
    o.cls = entryClass;
    o.slots = {text(e.Path), NrbfPrimitive{NrbfPrimitiveType::UInt32, static_cast<std::uint64_t>(e.Crc)},
               text(e.ABName), text(e.AssetName), depList};
    entries.emplace_back(NrbfRef{g.AddObject(std::move(o))});
  }
  g.objects[g.rootId].slots[0] = NrbfRef{g.AddList(entryType, "ABBase", lib, std::move(entries), false)};
  return NrbfWriter::Write(g);
}

}  // namespace hotstart
