/*
 * Walks a fully parsed object graph from the root to ABList and then entry by entry, building the
 * configuration in list order. The first failure ends the walk, and its text carries the place
 * where it happened, such as "not a bundle configuration: entry 2: no member Crc".
 */
#pragma once
// The bundle configuration read the slow, plain way: the whole object graph first, then
// the entries picked out of it by name. The streaming reader must agree with it on every
// stream this reads, result and error text alike. Header-only, for the fuzz target too.

#include <span>
#include <string>

#include <hotstart/foundation/NrbfReader.h>
#include <hotstart/resources/AssetBundleConfig.h>

namespace hotstart::test {

inline Result<AssetBundleConfig> ReadConfigThroughTheGraph(std::span<const std::uint8_t> bytes) {
  using R = Result<AssetBundleConfig>;
  auto bad = [](const std::string& what) { return R::Failure("not a bundle configuration: " + what); };
  auto graph = NrbfReader::Read(bytes);
  if (!graph) return bad(graph.Error());
  const NrbfGraph& g = graph.Value();
  auto root = g.ReadObjectOf(NrbfRef{g.rootId}, "AssetBundleConfig");
  if (!root) return bad("the root: " + root.Error());
  const auto* listSlot = g.Property(*root.Value(), "ABList");
  if (!listSlot) return bad("the root has no ABList");
  auto items = g.ReadListOf(*listSlot, "ABBase");
  if (!items) return bad("ABList: " + items.Error());
  AssetBundleConfig config;
  // A null list is a valid result and stays distinct from an empty one.
  if (!items.Value()) {
    config.ABList = NullableList<ABBase>::Null();
    return config;
  }
  for (const auto* slot : *items.Value()) {
    // The number of entries already stored is the index of this one, so the third entry reports as
    // "entry 2: ".
    const std::string entry = "entry " + std::to_string(config.ABList.size()) + ": ";
    auto object = g.ReadObjectOf(*slot, "ABBase");
    if (!object) return bad(entry + object.Error());
    const NrbfObject& o = *object.Value();
    ABBase e;
    // The order of checks decides which error is reported when an entry has several: Path, ABName,
    // AssetName, Crc, then ABDependce. A null string is accepted here and becomes an empty one.
    for (auto [name, out] : {std::pair{"Path", &e.Path}, {"ABName", &e.ABName}, {"AssetName", &e.AssetName}}) {
      const auto* member = g.Property(o, name);
      if (!member) return bad(entry + "no member " + name);
      auto text = g.ReadString(*member);
      if (!text) return bad(entry + name + ": " + text.Error());
      *out = text.Value().value_or("");
    }
    const auto* crc = g.Property(o, "Crc");
    if (!crc) return bad(entry + "no member Crc");
    auto key = NrbfGraph::ReadUInt32(*crc);
    if (!key) return bad(entry + "Crc: " + key.Error());
    e.Crc = key.Value();
    const auto* deps = g.Property(o, "ABDependce");
    if (!deps) return bad(entry + "no member ABDependce");
    auto names = g.ReadListOf(*deps, "System.String");
    if (!names) return bad(entry + "ABDependce: " + names.Error());
    // As with ABList, null is kept apart from a list without names.
    if (!names.Value()) {
      e.ABDependce = NullableList<std::string>::Null();
    } else {
      for (const auto* n : *names.Value()) {
        auto text = g.ReadString(*n);
        // Unlike the three strings above, a null name inside the list is an error, and both cases
        // share one text.
        if (!text || !text.Value()) return bad(entry + "ABDependce holds a null or a non-string");
        e.ABDependce.push_back(*text.Value());
      }
    }
    config.ABList.push_back(std::move(e));
  }
  return config;
}

}  // namespace hotstart::test
