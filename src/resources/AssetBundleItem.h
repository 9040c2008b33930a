#pragma once
// One loaded bundle with the number of outstanding loads of it. Records come from, and go
// back to, the class pool of ObjectManager.

#include <memory>

#include <hotstart/engine/AssetBundle.h>

namespace hotstart {

class AssetBundleItem {
 public:
  std::shared_ptr<AssetBundle> assetBundle;
  int RefCount = 0;

  // No bundle, count 0.
  void Rest();
};

}  // namespace hotstart
