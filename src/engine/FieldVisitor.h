#pragma once
// One description of a component's stored fields serves both directions: saving a tree to
// its data form and loading it back (templates, scene data, copies).
//
//   void Mover::BindFields(FieldVisitor& f) {
//     f.Field("speed", speed);      // any type nlohmann::json converts
//     f.Ref("target", target);      // Handle<T> to an object or component
//   }
//
// A reference to an object inside the tree being saved points, after loading, at the
// loaded tree's own object. A reference outside it stays on the same object for a copy,
// names an asset where a resolver knows it, and is empty otherwise.

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <hotstart/engine/Object.h>

namespace hotstart {

// How references are written and read for one tree; made by ObjectData.
class ReferenceTable {
 public:
  virtual ~ReferenceTable() = default;
  [[nodiscard]] virtual nlohmann::json Save(const Object* target) = 0;
  [[nodiscard]] virtual Handle<Object> Load(const nlohmann::json& ref) = 0;
};

class FieldVisitor {
 public:
  enum class Mode { Save, Load };
  FieldVisitor(Mode mode, nlohmann::json& fields, ReferenceTable& refs) : mode_(mode), fields_(fields), refs_(refs) {}

  [[nodiscard]] bool Loading() const { return mode_ == Mode::Load; }

  // Load leaves `value` as it is when the data has no such field. A value of the wrong
  // kind raises nlohmann::json's error, which the loader reports with the template's name.
  template <class T>
  void Field(const char* name, T& value) {
    if (mode_ == Mode::Save) {
      fields_[name] = value;
    } else if (auto it = fields_.find(name); it != fields_.end()) {
      value = it->template get<T>();
    }
  }

  template <class T>
  void Ref(const char* name, Handle<T>& ref) {
    if (mode_ == Mode::Save) {
      fields_[name] = refs_.Save(ref.Get());
    } else if (auto it = fields_.find(name); it != fields_.end()) {
      ref = HandleCast<T>(refs_.Load(*it));
    }
  }

  template <class T>
  void RefList(const char* name, std::vector<Handle<T>>& refs) {
    if (mode_ == Mode::Save) {
      nlohmann::json list = nlohmann::json::array();
      for (const auto& r : refs) list.push_back(refs_.Save(r.Get()));
      fields_[name] = std::move(list);
    } else if (auto it = fields_.find(name); it != fields_.end() && it->is_array()) {
      refs.clear();
      for (const auto& r : *it) refs.push_back(HandleCast<T>(refs_.Load(r)));
    }
  }

 private:
  Mode mode_;
  nlohmann::json& fields_;
  ReferenceTable& refs_;
};

}  // namespace hotstart
