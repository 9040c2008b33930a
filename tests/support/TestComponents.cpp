/*
 * Keeps one journal for the whole test program and registers Recorder as a component.
 */
#include "support/TestComponents.h"

#include <hotstart/engine/ComponentRegistry.h>

namespace hotstart::test {

std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

HOTSTART_REGISTER_COMPONENT(Recorder);

}  // namespace hotstart::test
