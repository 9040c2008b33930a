#pragma once
// A stack of idle plain objects of one type, so that frequent small records are reused.
//
// Ownership: the pool owns the idle objects on its stack and deletes them when it goes.
// Spawn hands one to the caller, who owns it until giving it back with Recycle, once; the
// caller does not use it afterwards. Objects still handed out when the pool goes are the
// callers' to delete. Anything given back must have been made with new (by this pool or
// another): an object that Recycle refuses because the stack is full is deleted at once.
// The pool does not reset objects: callers clear them before giving them back.
//
// The pool does not check where an object came from. Debug builds (HOTSTART_POOL_CHECKS,
// on without NDEBUG) refuse an object that is idle already, given back twice, which would
// otherwise be handed to two callers and deleted twice; release builds do not look.
// Main thread only.

#include <algorithm>
#include <vector>

#ifndef HOTSTART_POOL_CHECKS
#ifdef NDEBUG
#define HOTSTART_POOL_CHECKS 0
#else
#define HOTSTART_POOL_CHECKS 1
#endif
#endif

#if HOTSTART_POOL_CHECKS
#include <hotstart/core/Log.h>
#endif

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

  // Takes `object` back: true when kept, false when refused (and deleted) or null. With
  // the checks on, an object that is idle already is refused, logged and left as it is.
  bool Recycle(T* object) {
    if (!object) return false;
#if HOTSTART_POOL_CHECKS
    if (std::find(pool_.begin(), pool_.end(), object) != pool_.end()) {
      Log::Error("ClassObjectPool: an object given back twice is refused");
      return false;
    }
#endif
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
