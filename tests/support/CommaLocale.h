#pragma once
// The C locale of a device that writes numbers with a decimal comma (German, de_DE.UTF-8),
// made active for the life of the object: the locale the machine has, or one compiled into a
// temporary folder with localedef from the system's locale sources. Where neither is
// possible Active() is false and the caller skips. Restores the "C" locale when it goes.

#include <memory>

namespace hotstart::test {

class TempDir;

class CommaLocale {
 public:
  CommaLocale();
  ~CommaLocale();
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  [[nodiscard]] bool Active() const { return active_; }

 private:
  std::unique_ptr<TempDir> dir_;
  bool active_ = false;
};

}  // namespace hotstart::test
