#include "resources/AssetBundleConfig.h"

#include "foundation/NrbfReader.h"
#include "foundation/NrbfWriter.h"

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
  const auto* o = g.Target(slot);
  if (!o || o->kind != NrbfObject::Kind::Class) return Result<ABBase>::Failure("not an object");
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
  auto names = g.ReadList(*deps);
  if (!names) return Result<ABBase>::Failure("ABDependce: " + names.Error());
  for (const auto* n : names.Value()) {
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
  const auto* root = g.Root();
  if (root->kind != NrbfObject::Kind::Class) return Bad("the root is no object");
  const auto* listSlot = g.Property(*root, "ABList");
  if (!listSlot) return Bad("the root of class '" + root->cls->name + "' has no ABList");
  auto items = g.ReadList(*listSlot);
  if (!items) return Bad("ABList: " + items.Error());
  AssetBundleConfig config;
  config.ABList.reserve(items->size());
  for (std::size_t i = 0; i < items->size(); ++i) {
    auto entry = Entry(g, *items.Value()[i]);
    if (!entry) return Bad("entry " + std::to_string(i) + ": " + entry.Error());
    config.ABList.push_back(std::move(entry).Value());
  }
  return config;
}

Result<Bytes> WriteAssetBundleConfig(const AssetBundleConfig& config) {
  NrbfGraph g;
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

  NrbfObject root;
  root.cls = rootClass;
  root.slots = {NrbfNull{}};
  g.rootId = g.AddObject(std::move(root));

  // Equal texts are written once and referenced, as the platform's writer does for one object.
  std::unordered_map<std::string, std::int32_t> strings;
  auto text = [&](const std::string& s) -> NrbfSlot {
    auto [it, fresh] = strings.emplace(s, 0);
    if (fresh) it->second = g.AddString(s);
    return NrbfRef{it->second};
  };
  std::vector<NrbfSlot> entries;
  for (const auto& e : config.ABList) {
    std::vector<NrbfSlot> deps;
    for (const auto& d : e.ABDependce) deps.push_back(text(d));
    auto depList = g.AddList(kStringType, "", 0, std::move(deps), true);
    NrbfObject o;
    o.cls = entryClass;
    o.slots = {text(e.Path), NrbfPrimitive{NrbfPrimitiveType::UInt32, static_cast<std::uint64_t>(e.Crc)},
               text(e.ABName), text(e.AssetName), NrbfRef{depList}};
    entries.emplace_back(NrbfRef{g.AddObject(std::move(o))});
  }
  g.objects[g.rootId].slots[0] = NrbfRef{g.AddList(entryType, "ABBase", lib, std::move(entries), false)};
  return NrbfWriter::Write(g);
}

}  // namespace hotstart
