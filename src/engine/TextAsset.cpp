/*
 * Takes over the packed bytes and offers a text view of them.
 */
#include <hotstart/engine/TextAsset.h>

namespace hotstart {

TextAsset::TextAsset(std::string name, Bytes bytes) : Object(std::move(name)), bytes_(std::move(bytes)) {}

// Points into bytes_ without copying, so the view must not outlive them.
std::string_view TextAsset::Text() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }

}  // namespace hotstart
