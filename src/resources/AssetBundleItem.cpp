/*
 * Empties a bundle record; the bundle reference is dropped without an Unload.
 */
#include <hotstart/resources/AssetBundleItem.h>

namespace hotstart {

void AssetBundleItem::Rest() {
  assetBundle.reset();
  RefCount = 0;
}

}  // namespace hotstart
