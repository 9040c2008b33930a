#pragma once
// The secrets of the encrypted bundle containers: the pass phrase the build tool encrypts
// with, and the Base64 texts of the AES vector and the key-derivation salt. Defaults are
// the values the shipped containers need; each can be replaced at run time (the pack
// tool's --key). Never log these values. Main thread only.

#include <string>
#include <string_view>
#include <utility>

namespace hotstart {

// Overwrites the characters of `secret` (not optimised away) and empties it.
void SecureClear(std::string& secret);

// A copy of one secret for the length of a use; wiped when it goes. Read it where it is
// used (CryptoSettings::BundlePassPhrase() as the key argument) rather than keeping one.
class Secret {
 public:
  explicit Secret(std::string text) : text_(std::move(text)) {}
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { SecureClear(text_); }
  [[nodiscard]] std::string_view View() const { return text_; }
  operator std::string_view() const { return text_; }  // NOLINT: passed as a key argument

 private:
  std::string text_;
};

class CryptoSettings {
 public:
  static constexpr std::string_view kDefaultPassPhrase = "Pirla";
  static constexpr std::string_view kDefaultVector = "Qm7TzL0pWc3N8sHd2Vx6Ya==";
  static constexpr std::string_view kDefaultSalt = "Ut5Kd9JrEw1Hq4Zn0Bf8Lo==";

  // The current values, as copies wiped when they go.
  [[nodiscard]] static Secret BundlePassPhrase();
  [[nodiscard]] static Secret Vector();
  [[nodiscard]] static Secret Salt();

  // Replace a value; the old one is wiped from memory first. An empty text restores the default.
  static void SetBundlePassPhrase(std::string_view phrase);
  static void SetVector(std::string_view base64);
  static void SetSalt(std::string_view base64);
};

}  // namespace hotstart
