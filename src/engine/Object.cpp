/*
 * Numbers new objects from 1 upwards with one plain, unsynchronized counter.
 */
#include <hotstart/engine/Object.h>

namespace hotstart {
namespace {
int g_nextInstanceId = 1;
}

Object::Object(std::string name) : instanceId_(g_nextInstanceId++), name_(std::move(name)) {}

}  // namespace hotstart
