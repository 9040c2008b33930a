/*
 * Splits the command line in two: the player's own options are checked and stored here, and every
 * other word goes on, in its order, to UpdateOptions::Parse. The first bad player option ends the
 * parse, so its message comes before one about the updater's options. When an option is repeated,
 * the last value stands.
 */
#include "player/PlayerOptions.h"

#include <charconv>
#include <cmath>
#include <filesystem>

namespace hotstart {
namespace {

// Accepts only text that is a number from end to end: "12" passes, while "", "12px", " 12" and a
// value too large for T fail. After a failure `out` may still have changed, as "12px" leaves 12 in
// it, so callers must give up the result.
template <class T>
bool ParseNumber(const std::string& text, T& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

const char* PlayerOptions::Usage() {
  return "usage: hotstart-player [options of hotstart-update] [--screen WxH] [--scene FILE]\n"
         "                       [--trust-key FILE] [--answer confirm|cancel]\n"
         "                       [--max-seconds S] [--max-frames N]\n"
         "  plays the game's first scene: the hot update, then the game's code and its first scene\n"
         "  --screen WxH         the screen in pixels (default 1080x1920)\n"
         "  --scene FILE         the first scene's description (default: the resource HotFixScene)\n"
         "  --trust-key FILE     the PEM public key that code must be signed with (default: the\n"
         "                       key the player was built with)\n"
         "  --answer A           how dialogs are answered when standard input is no terminal:\n"
         "                       confirm or cancel (default cancel); on a terminal: the keyboard\n"
         "  --max-seconds S      give up after S seconds (default 600)\n"
         "  --max-frames N       give up after N frames (default: no limit)\n"
         "exit status: 0 the game's first scene runs and the loading panel is hidden, 2 quit from a dialog,\n"
         "             3 the start stopped, 4 a frame or time limit passed, 7 the persistent folder in use\n"
         "             by another run, 64 bad command line, 1 any other failure\n"
         "options of hotstart-update:\n";
}

Result<PlayerOptions> PlayerOptions::Parse(const std::vector<std::string>& args) {
  using R = Result<PlayerOptions>;
  PlayerOptions options;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    // Only the separate form "--screen 1080x1920" matches; a word such as "--screen=1080x1920"
    // goes to the updater's parser.
    const bool ours = name == "--screen" || name == "--scene" || name == "--trust-key" || name == "--answer" ||
                      name == "--max-seconds" || name == "--max-frames";
    if (!ours) {
      rest.push_back(name);
      continue;
    }
    if (i + 1 >= args.size()) return R::Failure(name + " needs a value");
    const std::string& value = args[++i];
    auto bad = [&name](const std::string& why) { return R::Failure(name + " " + why); };
    if (name == "--screen") {
      // For "1080x1920" x is 4, giving 1080 and 1920. A second 'x', as in "1080x1920x2", fails
      // because "1920x2" is not wholly a number.
      const auto x = value.find('x');
      if (x == std::string::npos || !ParseNumber(value.substr(0, x), options.screenWidth) ||
          !ParseNumber(value.substr(x + 1), options.screenHeight) || options.screenWidth < 1 ||
          options.screenHeight < 1 || options.screenWidth > 100000 || options.screenHeight > 100000)
        return bad("must be WIDTHxHEIGHT in pixels, such as 1080x1920");
    } else if (name == "--scene" || name == "--trust-key") {
      // The error code overloads report a bad path through the result instead of throwing.
      std::error_code ec;
      if (!std::filesystem::is_regular_file(value, ec)) return bad("'" + value + "' is no file");
      (name == "--scene" ? options.scene : options.trustKey) = std::filesystem::absolute(value, ec).string();
    } else if (name == "--answer") {
      if (value != "confirm" && value != "cancel") return bad("must be confirm or cancel");
      options.answer = value == "confirm" ? DialogAnswer::Confirm : DialogAnswer::Cancel;
    } else if (name == "--max-seconds") {
      // from_chars also reads "inf" and "nan"; NaN would slip past the comparison with 0, so the
      // finite check is what stops it.
      if (!ParseNumber(value, options.maxSeconds) || !std::isfinite(options.maxSeconds) || options.maxSeconds <= 0)
        return bad("must be a number of seconds above 0");
    } else if (!ParseNumber(value, options.maxFrames) || options.maxFrames < 1) {
      // An explicit 0 is refused, since 0 in maxFrames stands for no limit.
      return bad("must be a whole number of frames above 0");
    }
  }
  auto update = UpdateOptions::Parse(rest);
  if (!update) return R::Failure(update.Error());
  options.update = std::move(update.Value());
  return options;
}

}  // namespace hotstart
