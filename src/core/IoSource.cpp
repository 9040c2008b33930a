/*
 * Keeps the current loop in one plain pointer, null until set.
 */
#include <hotstart/core/IoSource.h>

namespace hotstart {
namespace {
IoLoop* g_current = nullptr;
}  // namespace

IoLoop* IoLoop::Current() { return g_current; }

void IoLoop::SetCurrent(IoLoop* loop) { g_current = loop; }

}  // namespace hotstart
