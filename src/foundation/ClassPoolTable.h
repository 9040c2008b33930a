#pragma once
// The process's table of shared class pools: at most one ClassObjectPool per element type,
// made with its count on the first request and shared by every later one.
//
// The table belongs to the object manager of the resource layer, which installs it here, so
// that this layer's pooled lists take their nodes from it without knowing that layer. A
// program without the resource layer gets a table of its own from Shared(). Main thread only.

#include <memory>
#include <typeindex>
#include <typeinfo>

#include <hotstart/foundation/ClassObjectPool.h>

namespace hotstart {

class ClassPoolTable {
 public:
  virtual ~ClassPoolTable() = default;

  // The table's pool for T, made with `maxcount` (which pre-creates that many) on the first
  // request; the count of every later request is ignored.
  template <class T>
  [[nodiscard]] ClassObjectPool<T>& GetOrCreatClassPool(int maxcount) {
    std::shared_ptr<void>& slot = PoolSlot(std::type_index(typeid(T)));
    if (!slot) slot = std::make_shared<ClassObjectPool<T>>(maxcount);
    return *static_cast<ClassObjectPool<T>*>(slot.get());
  }

  // The installed table; its accessor runs on every call (and may make the table's owner).
  [[nodiscard]] static ClassPoolTable& Shared();
  // Installs the accessor of the process's table; the owning layer does this once, when the
  // library is loaded.
  static void Install(ClassPoolTable& (*accessor)());

 protected:
  ClassPoolTable() = default;
  // The entry for `type`: empty, or a ClassObjectPool of exactly that type.
  [[nodiscard]] virtual std::shared_ptr<void>& PoolSlot(std::type_index type) = 0;
};

}  // namespace hotstart
