#pragma once
// The command line of hotstart-player: every option of hotstart-update, plus the screen, the
// scene, the key that code must be signed with, how dialogs are answered and the limits.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <hotstart/core/Result.h>
#include "updater/UpdateOptions.h"

namespace hotstart {

enum class DialogAnswer { Confirm, Cancel };

struct PlayerOptions {
  UpdateOptions update;
  int screenWidth = 1080;
  int screenHeight = 1920;
  // The first scene's description; empty: the built-in resource "HotFixScene".
  std::string scene;
  // A PEM public key file; empty: the key the player was built with, if any.
  std::string trustKey;
  // How dialogs are answered when standard input is no terminal; none: cancel.
  std::optional<DialogAnswer> answer;
  double maxSeconds = 600;
  std::int64_t maxFrames = 0;  // 0: no frame limit

  [[nodiscard]] static Result<PlayerOptions> Parse(const std::vector<std::string>& args);
  // The help text: the player's own options, those shared with hotstart-update, and the
  // player's exit statuses (once: the updater's do not apply).
  [[nodiscard]] static std::string Usage();
};

}  // namespace hotstart
