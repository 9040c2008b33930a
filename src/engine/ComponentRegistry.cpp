/*
 * Keeps two maps, from name to factory for building components out of stored data, and from type
 * to name for writing them. Registration runs during static initialisation, so Instance creates
 * the registry on first use, whatever order the source files initialise in.
 */
#include <hotstart/engine/ComponentRegistry.h>

namespace hotstart {

ComponentRegistry& ComponentRegistry::Instance() {
  static auto* registry = new ComponentRegistry();  // never destroyed: outlives static users
  return *registry;
}

std::shared_ptr<Component> ComponentRegistry::Create(std::string_view name) const {
  auto it = factories_.find(name);
  return it == factories_.end() ? nullptr : it->second();
}

// Looks up the exact dynamic type: an unregistered class derived from a registered one gives "".
// The view points into the registry's own string.
std::string_view ComponentRegistry::NameOf(const Component& component) const {
  auto it = names_.find(std::type_index(typeid(component)));
  return it == names_.end() ? std::string_view{} : std::string_view(it->second);
}

bool ComponentRegistry::Has(std::string_view name) const { return factories_.find(name) != factories_.end(); }

}  // namespace hotstart
