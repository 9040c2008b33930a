/*
 * Passes the name to the Object base and takes over the bytes.
 */
#include <hotstart/engine/BinaryAsset.h>

namespace hotstart {

BinaryAsset::BinaryAsset(std::string name, Bytes bytes) : Object(std::move(name)), bytes_(std::move(bytes)) {}

}  // namespace hotstart
