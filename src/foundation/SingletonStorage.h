#pragma once
// The definitions behind Singleton<T> and MonoSingleton<T>, the storage of their instances
// included. Only the source file that owns T includes this, and instantiates the one copy:
//   template class Singleton<T>;      (or MonoSingleton<T>)
// T's header declares it `extern template`, so no other library or program makes its own.

#include <hotstart/foundation/MonoSingleton.h>
#include <hotstart/foundation/Singleton.h>

namespace hotstart {

template <class T>
T& Singleton<T>::Instance() {
  static T* instance = nullptr;
  if (!instance) instance = new T();  // leaked on purpose: lives until the process ends
  return *instance;
}

template <class T>
Handle<T> MonoSingleton<T>::instance_;

template <class T>
T* MonoSingleton<T>::Instance() {
  return instance_.Get();
}

template <class T>
void MonoSingleton<T>::Awake() {
  if (instance_) return;
  instance_ = Handle<T>(static_cast<T*>(this));
}

}  // namespace hotstart
