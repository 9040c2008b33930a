/*
 * Shows recent log messages on the screen. While enabled, a listener passes each message to Log,
 * which cuts it into display lines, drops the oldest beyond `maxLines` and rebuilds the joined
 * text. OnGUI only draws that text, so the splitting cost falls on logging and not on drawing.
 * Line width is counted in UTF-16 units although the text is UTF-8, so cuts fall between
 * characters.
 */
#include <hotstart/launcher/ConsoleToSceen.h>

#include <algorithm>

#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/FieldVisitor.h>
#include <hotstart/engine/Gui.h>

namespace hotstart {
namespace {

constexpr float kReferenceWidth = 1200;
constexpr float kReferenceHeight = 800;

// In UTF-8 every byte after the first of a sequence has 10 as its top two bits.
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The bytes of the character at `at` and the UTF-16 code units it takes. A byte that
// starts no well-formed sequence stands alone as one unit.
std::pair<std::size_t, int> CharacterAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // The lead byte gives the length. 0x80 to 0xC1 and 0xF5 upwards cannot start a sequence and fall
  // to the last case.
  std::size_t length = lead < 0x80                    ? 1
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 1;
  // A sequence cut off by the end of the text is not read past it; its lead byte stands alone.
  if (at + length > text.size()) return {1, 1};
  for (std::size_t i = 1; i < length; ++i)
    if (!IsContinuation(static_cast<unsigned char>(text[at + i]))) return {1, 1};
  // A four-byte sequence lies above U+FFFF and takes a surrogate pair in UTF-16, hence two units.
  return {length, length == 4 ? 2 : 1};
}

// The display lines of one piece (a message part without "\n").
void SplitPiece(std::string_view piece, std::vector<std::string>& out) {
  const auto limit = ConsoleToSceen::maxLineLength;
  std::vector<std::pair<std::size_t, int>> characters;  // byte offset, units
  int units = 0;
  for (std::size_t at = 0; at < piece.size();) {
    const auto [length, width] = CharacterAt(piece, at);
    characters.emplace_back(at, width);
    units += width;
    at += length;
  }
  // An empty piece ends here as one empty line, so blank lines in a message are kept.
  if (units <= limit) {
    out.emplace_back(piece);
    return;
  }
  std::size_t next = 0;  // index into characters
  // Units not yet put out, always those of the characters from `next` on. With a limit of 4, ten
  // one-unit characters give lines of 4, 4 and 2.
  int left = units;
  for (;;) {
    const std::size_t begin = next < characters.size() ? characters[next].first : piece.size();
    if (left < limit) {
      out.emplace_back(piece.substr(begin));
      return;
    }
    // Whole characters are taken while they fit. With a limit of 4 and widths 1, 1, 1, 2 the line
    // stops at 3 units and the wide character opens the next one.
    int taken = 0;
    while (next < characters.size() && taken + characters[next].second <= limit) taken += characters[next++].second;
    const std::size_t end = next < characters.size() ? characters[next].first : piece.size();
    out.emplace_back(piece.substr(begin, end - begin));
    left -= taken;
  }
}

}  // namespace

HOTSTART_REGISTER_COMPONENT(ConsoleToSceen);

void ConsoleToSceen::BindFields(FieldVisitor& fields) { fields.Field("fontSize", fontSize); }

std::vector<std::string> ConsoleToSceen::SplitLines(std::string_view logString) {
  std::vector<std::string> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = logString.find('\n', start);
    // Each line feed separates two pieces, so "a\n" gives "a" and an empty line.
    SplitPiece(logString.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start), lines);
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

void ConsoleToSceen::Log(const std::string& logString, const std::string& /*stackTrace*/, LogLevel /*type*/) {
  for (std::string& line : SplitLines(logString)) _lines.push_back(std::move(line));
  // The size test must come first: with fewer lines, `end() - maxLines` would lie before the
  // beginning.
  if (_lines.size() > static_cast<std::size_t>(maxLines)) _lines.erase(_lines.begin(), _lines.end() - maxLines);
  _logStr.clear();
  for (std::size_t i = 0; i < _lines.size(); ++i) {
    if (i) _logStr += '\n';
    _logStr += _lines[i];
  }
}

void ConsoleToSceen::OnEnable() {
  // The qualified name is needed because the member function Log hides the class. The listener
  // captures `this`, so it must be disconnected in OnDisable.
  listener_ = hotstart::Log::AddListener(
      [this](const std::string& text, const std::string& stack, LogLevel level) { Log(text, stack, level); });
}

void ConsoleToSceen::OnDisable() { listener_.Disconnect(); }

void ConsoleToSceen::OnGUI() {
  const Application& app = GetEngine()->App();
  // Positions below are in a 1200 by 800 space stretched to the screen, each axis by itself. At
  // 2400 by 1600 both factors are 2 and the label starts at pixel 20, 20.
  Gui::SetMatrix(GuiMatrix::Scale({static_cast<float>(app.screenWidth) / kReferenceWidth,
                                   static_cast<float>(app.screenHeight) / kReferenceHeight, 1}));
  // A `fontSize` below 10, including 0 or a negative one, is drawn as 10.
  Gui::Label({10, 10, 800, 370}, _logStr, GuiStyle{std::max(10, fontSize)});
}

}  // namespace hotstart
