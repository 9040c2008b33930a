#pragma once
// One lazily made instance of a plain manager class for the life of the process.
// Instance() makes it on first use; if T's constructor throws, nothing is kept and the next
// call tries again. It is never destroyed, so it outlives every static user. Main thread only.
// Nothing stops code from constructing a second T directly; the system never does.
//
// The header only declares Instance(): its definition, and with it the instance's storage, is
// in SingletonStorage.h, which the one source file owning T includes to instantiate it
// (`template class Singleton<T>;`), with `extern template class Singleton<T>;` beside T's
// class. Every other user, a game code library built with hidden visibility too, then calls
// that one definition and reaches the one instance.

namespace hotstart {

template <class T>
class Singleton {
 public:
  Singleton() = default;

  [[nodiscard]] static T& Instance();
};

}  // namespace hotstart
