#pragma once
// Component types by name: a factory per type, so templates can be stored as data and
// game code loaded at run time can add its own types. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include <hotstart/engine/Component.h>

namespace hotstart {

class ComponentRegistry {
 public:
  using Factory = std::function<std::shared_ptr<Component>()>;

  // The process-wide registry, shared by the host and loaded game code.
  [[nodiscard]] static ComponentRegistry& Instance();

  // Registering a name again replaces its factory.
  template <class T>
  void Register(std::string name) {
    names_[std::type_index(typeid(T))] = name;
    factories_[std::move(name)] = [] { return std::make_shared<T>(); };
  }

  // A new component of the named type, or nullptr when no such type is registered.
  [[nodiscard]] std::shared_ptr<Component> Create(std::string_view name) const;
  // The registered name of the component's dynamic type, or "" when unregistered.
  [[nodiscard]] std::string_view NameOf(const Component& component) const;
  [[nodiscard]] bool Has(std::string_view name) const;

 private:
  std::map<std::string, Factory, std::less<>> factories_;
  std::unordered_map<std::type_index, std::string> names_;
};

// Registers T under its own name when the library (or game code library) is loaded.
#define HOTSTART_REGISTER_COMPONENT(T)                              \
  [[maybe_unused]] static const bool hotstart_registered_##T = [] { \
    ::hotstart::ComponentRegistry::Instance().Register<T>(#T);      \
    return true;                                                    \
  }()

}  // namespace hotstart
