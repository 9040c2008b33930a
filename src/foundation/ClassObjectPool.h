#pragma once
// A stack of idle plain objects of one type, so that frequent small records are reused.
//
// The pool owns the objects on its stack; Spawn hands one to the caller, who owns it until
// giving it back with Recycle. The pool does not reset objects: callers clear them before
// giving them back. An object that Recycle refuses (the stack is full) is deleted. The pool
// does not check where a given object came from. Main thread only.

#include <vector>

namespace hotstart {

template <class T>
class ClassObjectPool {
 public:
  // Makes `maxCount` objects up front; `maxCount` is also the most the stack keeps
  // (0 or less: no limit, nothing made up front).
  explicit ClassObjectPool(int maxCount) : maxCount_(maxCount) {
    if (maxCount_ > 0) {
      pool_.reserve(static_cast<size_t>(maxCount_));
      for (int i = 0; i < maxCount_; ++i) pool_.push_back(new T());
    }
  }
  ~ClassObjectPool() {
    for (T* object : pool_) delete object;
  }
  ClassObjectPool(const ClassObjectPool&) = delete;
  ClassObjectPool& operator=(const ClassObjectPool&) = delete;

  // The most recently returned idle object; when none is idle, a new one if
  // `createIfPoolEmpty`, else nullptr.
  [[nodiscard]] T* Spawn(bool createIfPoolEmpty) {
    if (!pool_.empty()) {
      T* object = pool_.back();
      pool_.pop_back();
      ++noRecycleCount_;
      return object;
    }
    if (!createIfPoolEmpty) return nullptr;
    ++noRecycleCount_;
    return new T();
  }

  // Takes `object` back: true when kept, false when refused (and deleted) or null.
  bool Recycle(T* object) {
    if (!object) return false;
    --noRecycleCount_;
    if (maxCount_ > 0 && static_cast<int>(pool_.size()) >= maxCount_) {
      delete object;
      return false;
    }
    pool_.push_back(object);
    return true;
  }

  [[nodiscard]] int MaxCount() const { return maxCount_; }
  [[nodiscard]] int IdleCount() const { return static_cast<int>(pool_.size()); }
  // Handed out and not given back; goes below 0 when foreign objects are given back.
  [[nodiscard]] int NoRecycleCount() const { return noRecycleCount_; }

 private:
  std::vector<T*> pool_;
  int maxCount_;
  int noRecycleCount_ = 0;
};

}  // namespace hotstart
