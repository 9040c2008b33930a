/*
 * Resets singleton managers and loaded code; FreshCode does the latter at both ends of its life.
 */
#include "support/ProcessState.h"

#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/launcher/LoadDll.h>
#include <hotstart/platform/CodeRuntime.h>
#include <hotstart/resources/AssetBundleManager.h>

namespace hotstart::test {
namespace {

void ForgetLoadedCode() {
  CodeRuntime::Instance().ForgetLoadedForTests();
  LoadDll::ForgetAssetDataForTests();
}

}  // namespace

void RenewStartManagers() {
  Renew<HotPatchManager>();
  Renew<AssetBundleManager>();
}

// The registry is copied before the code is forgotten, and the destructor puts that copy back.
FreshCode::FreshCode() : registrations_(ComponentRegistry::Instance()) { ForgetLoadedCode(); }

FreshCode::~FreshCode() {
  ForgetLoadedCode();
  ComponentRegistry::Instance() = registrations_;
}

}  // namespace hotstart::test
