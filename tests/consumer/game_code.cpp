// A game code library built against the installed package: hotstart_game_library() gives it
// the version note the code runtime asks for. It registers the component "ConsumerGame",
// which logs "ConsumerGame started" in its first frame.
#include <hotstart/core/Log.h>
#include <hotstart/engine/Component.h>
#include <hotstart/engine/ComponentRegistry.h>

namespace {

class ConsumerGame : public hotstart::Component {
 protected:
  void Start() override { hotstart::Log::Info("ConsumerGame started"); }
};
HOTSTART_REGISTER_COMPONENT(ConsumerGame);

}  // namespace
