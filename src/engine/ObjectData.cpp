/*
 * Converts object trees to JSON and back; a copy is one conversion followed by the other. Saving
 * numbers the objects of the tree first, so that a reference inside a component's fields can be
 * written as a position. Building takes two steps: Make creates objects and components in that
 * same order, then Run loads the fields, when positions can be resolved. References out of the
 * tree travel as handles beside the JSON in a copy, and as asset names otherwise. Two
 * ReferenceTable classes hold these rules, one for each direction.
 */
#include <hotstart/engine/ObjectData.h>

#include <stdexcept>
#include <unordered_map>

#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/FieldVisitor.h>
#include <hotstart/engine/SceneObject.h>
#include <hotstart/engine/VectorJson.h>

namespace hotstart {
namespace {

using nlohmann::json;

constexpr int kMaxDepth = ObjectData::kMaxDepth;
// Counts the whole tree including its root: object number 100000 is still built, the next one is
// refused. Building checks this, saving does not.
constexpr size_t kMaxObjects = 100000;

// Depth-first order, root first: the numbering that references use.
void Walk(const SceneObject& object, std::vector<const SceneObject*>& out) {
  // Must match the order in which Make fills objects_. A root with children A and C, where A holds
  // B, is numbered root 0, A 1, B 2, C 3.
  out.push_back(&object);
  for (int i = 0; i < object.ChildCount(); ++i) Walk(*object.Child(i), out);
}

class SaveTable final : public ReferenceTable {
 public:
  SaveTable(const std::vector<const SceneObject*>& objects, std::vector<Handle<Object>>* externals,
            const AssetNamer& namer)
      : externals_(externals), namer_(namer) {
    for (size_t i = 0; i < objects.size(); ++i) {
      refs_[objects[i]] = json{{"object", i}};
      const auto& components = objects[i]->Components();
      for (size_t j = 0; j < components.size(); ++j) refs_[components[j].get()] = json{{"object", i}, {"component", j}};
    }
  }
  json Save(const Object* target) override {
    // Tries the tree itself first, then the externals list, then the asset name. With an externals
    // list the namer is never asked.
    if (!target) return nullptr;
    if (auto it = refs_.find(target); it != refs_.end()) return it->second;
    if (externals_) {
      // A target met twice is stored twice; each reference gets its own index, that of the entry
      // just added.
      externals_->emplace_back(const_cast<Object*>(target));
      return json{{"external", externals_->size() - 1}};
    }
    if (namer_)
      if (std::string name = namer_(*target); !name.empty()) return json{{"asset", name}};
    return nullptr;
  }
  Handle<Object> Load(const json&) override { return {}; }

 private:
  std::unordered_map<const Object*, json> refs_;
  std::vector<Handle<Object>>* externals_;
  const AssetNamer& namer_;
};

class LoadTable final : public ReferenceTable {
 public:
  LoadTable(const std::vector<SceneObject*>& objects, const std::vector<Handle<Object>>* externals,
            const AssetResolver& assets)
      : objects_(objects), externals_(externals), assets_(assets) {}
  json Save(const Object*) override { return nullptr; }
  Handle<Object> Load(const json& ref) override {
    if (!ref.is_object()) return {};
    // Indices must be unsigned integers, the form SaveTable writes. An index that is negative,
    // fractional or out of range gives an absent handle instead of failing the load.
    if (auto it = ref.find("object"); it != ref.end() && it->is_number_unsigned()) {
      const auto index = it->get<size_t>();
      if (index >= objects_.size()) return {};
      SceneObject* object = objects_[index];
      auto component = ref.find("component");
      if (component == ref.end()) return Handle<Object>(object);
      if (!component->is_number_unsigned()) return {};
      const auto j = component->get<size_t>();
      const auto& components = object->Components();
      return j < components.size() ? Handle<Object>(components[j].get()) : Handle<Object>();
    }
    // Only Copy passes an externals list, so an "external" entry in data given to Build or
    // BuildTemplate is passed over.
    if (auto it = ref.find("external"); externals_ && it != ref.end() && it->is_number_unsigned()) {
      const auto index = it->get<size_t>();
      return index < externals_->size() ? (*externals_)[index] : Handle<Object>();
    }
    if (auto it = ref.find("asset"); assets_ && it != ref.end() && it->is_string())
      return assets_(it->get_ref<const std::string&>());
    return {};
  }

 private:
  const std::vector<SceneObject*>& objects_;
  const std::vector<Handle<Object>>* externals_;
  const AssetResolver& assets_;
};

// Leaves `out` as it is when `node` has no `key`; false when the value has the wrong form.
template <class T>
bool ReadPlacement(const json& node, const char* key, T& out) {
  auto it = node.find(key);
  if (it == node.end()) return true;
  try {
    out = it->get<T>();
  } catch (const std::invalid_argument&) {
    return false;
  }
  return true;
}

// A component whose fields wait until the whole tree exists. The fields pointer leads into the
// JSON given to Run, or to a static empty object, so that JSON must outlive the build. The owner
// serves the error message.
struct Pending {
  Component* component;
  const json* fields;
  SceneObject* owner;
};

class Builder {
 public:
  Builder(Engine* engine, const std::vector<Handle<Object>>* externals, const AssetResolver& assets)
      : engine_(engine), externals_(externals), assets_(assets) {}

  Result<std::shared_ptr<SceneObject>> Run(const json& data) {
    using R = Result<std::shared_ptr<SceneObject>>;
    std::string error;
    auto root = Make(data, 0, error);
    if (!root) return R::Failure(error);
    // Used only after Make has finished: a field may refer to an object further down the tree,
    // whose index would be out of range any earlier.
    LoadTable table(objects_, externals_, assets_);
    for (const Pending& p : pending_) {
      // The visitor works on its own copy, so the caller's data stays as it was.
      json fields = *p.fields;
      FieldVisitor visitor(FieldVisitor::Mode::Load, fields, table);
      try {
        p.component->BindFields(visitor);
      } catch (const std::exception& e) {
        return R::Failure("cannot read the fields of '" +
                          std::string(ComponentRegistry::Instance().NameOf(*p.component)) + "' on '" + p.owner->Name() +
                          "': " + e.what());
      }
    }
    return root;
  }

 private:
  std::shared_ptr<SceneObject> Make(const json& node, int depth, std::string& error) {
    // The root is depth 0, so depth 64 passes and 65 fails, which bounds the recursion.
    if (depth > kMaxDepth) return Fail(error, "tree deeper than " + std::to_string(kMaxDepth) + " levels");
    if (objects_.size() >= kMaxObjects) return Fail(error, "more than " + std::to_string(kMaxObjects) + " objects");
    if (!node.is_object()) return Fail(error, "an object entry is not a JSON object");
    auto name = node.find("name");
    if (name == node.end() || !name->is_string()) return Fail(error, "an object has no \"name\"");
    const std::string& objectName = name->get_ref<const std::string&>();
    auto object = std::make_shared<SceneObject>(objectName, engine_);
    // Recorded before the children are built, which gives the root-first numbering of Walk. The
    // pointers own nothing and hold only as long as the tree does.
    objects_.push_back(object.get());
    if (auto active = node.find("active"); active != node.end()) {
      if (!active->is_boolean()) return Fail(error, "\"active\" of '" + objectName + "' is not true or false");
      object->SetActive(active->get<bool>());  // not in a scene yet: no steps run
    }
    if (!ReadPlacement(node, "position", object->localPosition) || !ReadPlacement(node, "scale", object->localScale))
      return Fail(error, "placement of '" + objectName + "' is not three numbers");
    if (!ReadPlacement(node, "rotation", object->localRotation))
      return Fail(error, "rotation of '" + objectName + "' is not four numbers");
    if (!AddComponents(node, *object, error)) return nullptr;
    if (auto children = node.find("children"); children != node.end()) {
      if (!children->is_array()) return Fail(error, "\"children\" of '" + objectName + "' is not an array");
      for (const auto& childData : *children) {
        auto child = Make(childData, depth + 1, error);
        if (!child) return nullptr;
        ObjectData::Adopt(*object, std::move(child));
      }
    }
    return object;
  }

  bool AddComponents(const json& node, SceneObject& object, std::string& error) {
    auto components = node.find("components");
    if (components == node.end()) return true;
    if (!components->is_array()) return Fail(error, "\"components\" of '" + object.Name() + "' is not an array"), false;
    // Static because pending_ keeps its address after this function has returned.
    static const json kNoFields = json::object();
    for (const auto& entry : *components) {
      auto type = entry.is_object() ? entry.find("type") : entry.end();
      if (!entry.is_object() || type == entry.end() || !type->is_string())
        return Fail(error, "a component of '" + object.Name() + "' has no \"type\""), false;
      auto component = ComponentRegistry::Instance().Create(type->get_ref<const std::string&>());
      if (!component)
        return Fail(error, "unknown component type '" + type->get<std::string>() + "' on '" + object.Name() + "'"),
               false;
      if (auto enabled = entry.find("enabled"); enabled != entry.end() && enabled->is_boolean())
        component->SetEnabled(enabled->get<bool>());
      auto fields = entry.find("fields");
      const json* fieldData = fields != entry.end() && fields->is_object() ? &*fields : &kNoFields;
      // The address is taken before the move below gives component away. An entry without fields
      // is queued too, so its BindFields still runs.
      pending_.push_back({component.get(), fieldData, &object});
      object.Attach(std::move(component));
    }
    return true;
  }

  static std::shared_ptr<SceneObject> Fail(std::string& error, std::string why) {
    // Keeps the first reason. The null result lets Make fail in one statement; AddComponents drops
    // it with a comma and returns false.
    if (error.empty()) error = std::move(why);
    return nullptr;
  }

  Engine* engine_;
  const std::vector<Handle<Object>>* externals_;
  const AssetResolver& assets_;
  std::vector<SceneObject*> objects_;
  std::vector<Pending> pending_;
};

json SaveObject(const SceneObject& object, SaveTable& table, std::string& error) {
  json node{{"name", object.Name()},
            {"active", object.ActiveSelf()},
            {"position", object.localPosition},
            {"rotation", object.localRotation},
            {"scale", object.localScale}};
  json components = json::array();
  for (const auto& component : object.Components()) {
    const std::string_view type = ComponentRegistry::Instance().NameOf(*component);
    // The first unregistered type sets the error and the walk goes on; Copy turns that error into
    // a failure.
    if (type.empty()) {
      if (error.empty()) error = "a component type on '" + object.Name() + "' is not registered";
      continue;
    }
    json fields = json::object();
    FieldVisitor visitor(FieldVisitor::Mode::Save, fields, table);
    component->BindFields(visitor);
    components.push_back({{"type", type}, {"enabled", component->Enabled()}, {"fields", std::move(fields)}});
  }
  node["components"] = std::move(components);
  json children = json::array();
  for (int i = 0; i < object.ChildCount(); ++i) children.push_back(SaveObject(*object.Child(i), table, error));
  node["children"] = std::move(children);
  return node;
}

json SaveTree(const SceneObject& root, std::vector<Handle<Object>>* externals, const AssetNamer& namer,
              std::string& error) {
  std::vector<const SceneObject*> objects;
  // The numbering must be complete before the first field is written, because a component may
  // refer to an object later in the walk.
  Walk(root, objects);
  SaveTable table(objects, externals, namer);
  return SaveObject(root, table, error);
}

}  // namespace

void ObjectData::Adopt(SceneObject& parent, std::shared_ptr<SceneObject> child) {
  // Must come before the move, which leaves child null. Nothing here detaches child from an
  // earlier parent, so it must not have one.
  child->parent_ = &parent;
  parent.children_.push_back(std::move(child));
}

Result<std::shared_ptr<SceneObject>> ObjectData::BuildTemplate(const json& data, const AssetResolver& assets) {
  return Builder(nullptr, nullptr, assets).Run(data);
}

Result<std::shared_ptr<SceneObject>> ObjectData::Build(const json& data, Engine* engine, const AssetResolver& assets) {
  return Builder(engine, nullptr, assets).Run(data);
}

json ObjectData::Save(const SceneObject& root, const AssetNamer& namer) {
  std::string error;
  return SaveTree(root, nullptr, namer, error);
}

Result<std::shared_ptr<SceneObject>> ObjectData::Copy(const SceneObject& original, Engine* engine) {
  std::vector<Handle<Object>> externals;
  std::string error;
  // An outside target becomes, say, {"external": 2}, and LoadTable reads externals[2] back. The
  // list holds handles, so it does not keep the targets alive.
  const json data = SaveTree(original, &externals, {}, error);
  if (!error.empty()) return Result<std::shared_ptr<SceneObject>>::Failure(error);
  // The empty resolver is a temporary that Builder holds by reference. It lasts only to the end of
  // this statement, so Run has to be called within it.
  return Builder(engine, &externals, {}).Run(data);
}

}  // namespace hotstart
