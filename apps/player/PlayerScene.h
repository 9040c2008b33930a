#pragma once
// The first scene that hotstart-player plays: the application placed as hotstart-update
// places it, the screen, the trusted key, and the scene description loaded with the
// command line's servers written into its settings ("VerInfo": the hot-resource address and
// folder) and its hot-update window ("HotFixUI": the network-resource switch).

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include <hotstart/core/Result.h>
#include <hotstart/platform/Ed25519.h>
#include "player/PlayerOptions.h"

namespace hotstart {

class Engine;

class PlayerScene {
 public:
  // The key of `options.trustKey`, else `builtIn` (PEM text; empty: none). None when both are
  // empty; an error when the chosen one is no Ed25519 public key.
  [[nodiscard]] static Result<std::optional<Ed25519PublicKey>> TrustKey(const PlayerOptions& options,
                                                                        std::string_view builtIn);
  // The scene description with the command line's settings in it.
  [[nodiscard]] static Result<nlohmann::json> Description(Engine& engine, const PlayerOptions& options);
  // Places the application and the screen, then loads the scene.
  [[nodiscard]] static Result<void> Load(Engine& engine, const PlayerOptions& options);
};

}  // namespace hotstart
