// A game code library built against the installed package: hotstart_game_library() gives it
// the version note the code runtime asks for. It registers the component "ConsumerGame".
#include <hotstart/platform/Component.h>
#include <hotstart/platform/ComponentRegistry.h>

namespace {

class ConsumerGame : public hotstart::Component {};
HOTSTART_REGISTER_COMPONENT(ConsumerGame);

}  // namespace
