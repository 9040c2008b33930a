#pragma once
// One lazily made instance of a plain manager class for the life of the process.
// Instance() makes it on first use; if T's constructor throws, nothing is kept and the next
// call tries again. It is never destroyed, so it outlives every static user. Main thread only.
// Nothing stops code from constructing a second T directly; the system never does.

namespace hotstart {

template <class T>
class Singleton {
 public:
  Singleton() = default;

  [[nodiscard]] static T& Instance() {
    if (!instance_) instance_ = new T();  // leaked on purpose: lives until the process ends
    return *instance_;
  }

 private:
  static inline T* instance_ = nullptr;
};

}  // namespace hotstart
