/*
 * Switches the whole process to a locale with a decimal comma, trying the installed locales before
 * compiling one, and sets "C" again at the end.
 */
#include "support/CommaLocale.h"

#include <clocale>
#include <cstdlib>
#include <string>

#include "support/TempDir.h"

namespace hotstart::test {
namespace {

constexpr const char* kName = "de_DE.UTF-8";

bool Select() {
  const char* name = std::setlocale(LC_ALL, kName);
  // Accepting the name is not enough; the separator itself must be a comma.
  return name && std::localeconv()->decimal_point[0] == ',';
}

}  // namespace

CommaLocale::CommaLocale() {
  if ((active_ = Select())) return;
  dir_ = std::make_unique<TempDir>();
  const std::string command =
      "timeout 60 localedef -i de_DE -f UTF-8 '" + (dir_->Path() / kName).string() + "' >/dev/null 2>&1";
  (void)std::system(command.c_str());  // warnings make its status non-zero; what counts is the locale
  ::setenv("LOCPATH", dir_->Str().c_str(), 1);
  // The second try can find the compiled locale because LOCPATH now names its folder.
  active_ = Select();
}

CommaLocale::~CommaLocale() {
  std::setlocale(LC_ALL, "C");
  if (dir_) ::unsetenv("LOCPATH");
}

}  // namespace hotstart::test
