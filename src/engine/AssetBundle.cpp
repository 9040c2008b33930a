/*
 * Loads assets lazily from a bundle held in memory. The table is read and checked before an
 * AssetBundle is made; lookups then turn a name into an entry index, and that index also selects
 * the slots in loaded_ and building_. LoadEntry builds an asset on first use and keeps it in
 * loaded_, which owns it while callers get Handles. Building a template can call back into
 * LoadAsset for the assets it names, so loading is recursive. Unload empties the table, and the
 * IsDestroyed tests in LoadAsset and LoadAllAssets keep later loads from reaching it.
 */
#include <hotstart/engine/AssetBundle.h>

#include <nlohmann/json.hpp>

#include <hotstart/core/JsonNesting.h>
#include <hotstart/core/Log.h>
#include <hotstart/engine/AssetBundleRequest.h>
#include <hotstart/engine/ObjectData.h>

namespace hotstart {
namespace {

// Ends the life of a template tree: the root, every child and every component.
void MarkTreeDestroyed(SceneObject& object) {
  for (const auto& component : object.Components()) component->MarkDestroyed();
  for (int i = 0; i < object.ChildCount(); ++i) MarkTreeDestroyed(*object.Child(i));
  object.MarkDestroyed();
}

}  // namespace

Result<std::shared_ptr<AssetBundle>> AssetBundle::TryLoadFromMemory(std::span<const std::uint8_t> bytes,
                                                                    std::string name) {
  auto table = AssetBundleFormat::ReadTable(bytes);
  if (!table) return Result<std::shared_ptr<AssetBundle>>::Failure(table.Error());
  return std::make_shared<AssetBundle>(std::move(name), Bytes(bytes.begin(), bytes.end()), std::move(table.Value()));
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::span<const std::uint8_t> bytes, std::string name) {
  auto bundle = TryLoadFromMemory(bytes, std::move(name));
  return bundle ? std::move(bundle.Value()) : nullptr;
}

Result<std::shared_ptr<AssetBundle>> AssetBundle::TryLoadFromMemory(Bytes&& bytes, std::string name) {
  // Read before the bytes are moved. The entries hold their own names and numeric offsets, not
  // pointers into the buffer, so they stay right after the move.
  auto table = AssetBundleFormat::ReadTable(bytes);
  if (!table) return Result<std::shared_ptr<AssetBundle>>::Failure(table.Error());
  return std::make_shared<AssetBundle>(std::move(name), std::move(bytes), std::move(table.Value()));
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(Bytes&& bytes, std::string name) {
  auto bundle = TryLoadFromMemory(std::move(bytes), std::move(name));
  return bundle ? std::move(bundle.Value()) : nullptr;
}

// Sizes come from the member entries_, because the parameter has been moved from; this relies on
// entries_ being declared before loaded_ and building_.
AssetBundle::AssetBundle(std::string name, Bytes data, std::vector<AssetEntry> entries)
    : Object(std::move(name)),
      data_(std::move(data)),
      entries_(std::move(entries)),
      loaded_(entries_.size()),
      building_(entries_.size(), false) {}

// Two passes, so an exact name beats a stripped one wherever it stands: with "ui.txt.bak" before
// "ui.txt", asking for "ui.txt" gives the second entry, though the first also strips to that name.
std::optional<std::size_t> AssetBundle::Find(std::string_view name, std::optional<AssetType> type) const {
  auto fits = [type](const AssetEntry& e) { return !type || e.type == *type; };
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (fits(entries_[i]) && entries_[i].name == name) return i;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (fits(entries_[i]) && AssetBundleFormat::StripExtension(entries_[i].name) == name) return i;
  return std::nullopt;
}

Handle<Object> AssetBundle::LoadAsset(std::string_view name, std::optional<AssetType> type) {
  if (IsDestroyed()) return {};
  const auto index = Find(name, type);
  return index ? LoadEntry(*index) : Handle<Object>{};
}

std::vector<Handle<Object>> AssetBundle::LoadAllAssets(std::optional<AssetType> type) {
  std::vector<Handle<Object>> out;
  if (IsDestroyed()) return out;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (!type || entries_[i].type == *type)
      if (Handle<Object> asset = LoadEntry(i)) out.push_back(asset);
  return out;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view name, std::optional<AssetType> type) {
  auto self = std::static_pointer_cast<AssetBundle>(shared_from_this());
  auto request = std::make_shared<AssetBundleRequest>(std::move(self), std::string(name), type);
  request->Start();
  return request;
}

Handle<Object> AssetBundle::LoadEntry(std::size_t index) {
  // A null result is not remembered: a template that failed to build is tried, and its reason
  // logged, again at the next load.
  if (!loaded_[index]) loaded_[index] = MakeAsset(index);
  return Handle<Object>(loaded_[index].get());
}

std::shared_ptr<Object> AssetBundle::MakeAsset(std::size_t index) {
  const AssetEntry& entry = entries_[index];
  // ReadTable has checked that offset and length lie inside the data, and that a sprite has the 8
  // bytes read below.
  const auto payload = std::span<const std::uint8_t>(data_).subspan(entry.offset, entry.length);
  std::string objectName(AssetBundleFormat::StripExtension(entry.name));
  switch (entry.type) {
    case AssetType::Text:
      return std::make_shared<TextAsset>(std::move(objectName), Bytes(payload.begin(), payload.end()));
    case AssetType::Bytes:
      return std::make_shared<BinaryAsset>(std::move(objectName), Bytes(payload.begin(), payload.end()));
    case AssetType::Sprite:
      return std::make_shared<Sprite>(std::move(objectName), AssetBundleFormat::ReadU32(payload, 0),
                                      AssetBundleFormat::ReadU32(payload, 4));
    case AssetType::Template: {
      // Template A naming B, which names A, comes back here while A's slot in loaded_ is still
      // empty. The flag stops the endless recursion; the inner load of A gives nothing.
      if (building_[index]) {
        Log::Error("cannot load template '" + entry.name + "' from bundle '" + Name() + "': it references itself");
        return nullptr;
      }
      building_[index] = true;
      auto tree = MakeTemplate(entry, payload);
      building_[index] = false;
      return tree;
    }
  }
  return nullptr;
}

std::shared_ptr<Object> AssetBundle::MakeTemplate(const AssetEntry& entry, std::span<const std::uint8_t> payload) {
  const std::string subject = "cannot load template '" + entry.name + "' from bundle '" + Name() + "': ";
  if (std::string deep =
          JsonNestingFault(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
      !deep.empty()) {
    Log::Error(subject + deep);
    return nullptr;
  }
  auto data = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
  if (data.is_discarded()) {
    Log::Error(subject + "not JSON");
    return nullptr;
  }
  auto tree = ObjectData::BuildTemplate(data, [this](std::string_view name) { return LoadAsset(name); });
  if (!tree) {
    Log::Error(subject + tree.Error());
    return nullptr;
  }
  return std::move(tree).Value();
}

// A second call does nothing, so Unload(true) after Unload(false) no longer ends the assets left
// alive.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  if (IsDestroyed()) return;
  if (unloadAllLoadedObjects) {
    for (auto& asset : loaded_) {
      if (!asset) continue;
      // For a template, loaded_ holds only the root, so its children and components are reached by
      // walking the tree.
      if (auto* tree = dynamic_cast<SceneObject*>(asset.get())) MarkTreeDestroyed(*tree);
      asset->MarkDestroyed();
    }
    loaded_.clear();
  }
  data_ = Bytes();
  entries_.clear();
  building_.clear();
  MarkDestroyed();
}

}  // namespace hotstart
