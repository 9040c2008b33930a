#pragma once
// What the start-up keeps for the life of the process, returned to how a new process has it,
// so that the tests of one program can run in one process (the whole program, under a
// debugger) without seeing what earlier tests left: the managers' state, the code and images
// the runtime loaded, the packed loader's stored files, the components game code registered.

#include <new>

#include <hotstart/engine/ComponentRegistry.h>

namespace hotstart::test {

// Makes the singleton manager T anew in its place: the old one's destructor runs, then T's
// constructor, which reads the running engine (its folders, the scene's settings) as the first
// Instance() of a new process does. Nothing may use the old one afterwards.
template <class T>
void Renew() {
  T& instance = T::Instance();
  instance.~T();
  ::new (static_cast<void*>(&instance)) T();
}

// The start-up's managers made anew, as a new process makes them on first use: call it once
// the engine runs and its scene object "VerInfo" exists, before anything of the start runs.
void RenewStartManagers();

// While it lives, code and images are loaded as in a new process; when it ends, what was
// loaded is forgotten (CodeRuntime::ForgetLoadedForTests, LoadDll's stored files) and the
// component registry gets back the registrations it had when it began.
class FreshCode {
 public:
  FreshCode();
  ~FreshCode();
  FreshCode(const FreshCode&) = delete;
  FreshCode& operator=(const FreshCode&) = delete;

 private:
  ComponentRegistry registrations_;
};

}  // namespace hotstart::test
