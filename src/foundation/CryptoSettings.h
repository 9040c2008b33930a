#pragma once
// The secrets of the encrypted bundle containers: the pass phrase the build tool encrypts
// with, and the Base64 texts of the AES vector and the key-derivation salt. Defaults are
// the values the shipped containers need; each can be replaced at run time (the pack
// tool's --key). Never log these values. Main thread only.

#include <string>
#include <string_view>

namespace hotstart {

class CryptoSettings {
 public:
  static constexpr std::string_view kDefaultPassPhrase = "Pirla";
  static constexpr std::string_view kDefaultVector = "Qm7TzL0pWc3N8sHd2Vx6Ya==";
  static constexpr std::string_view kDefaultSalt = "Ut5Kd9JrEw1Hq4Zn0Bf8Lo==";

  // The current values; a copy, which the caller clears (SecureClear) when done.
  [[nodiscard]] static std::string BundlePassPhrase();
  [[nodiscard]] static std::string Vector();
  [[nodiscard]] static std::string Salt();

  // Replace a value; the old one is wiped from memory first. An empty text restores the default.
  static void SetBundlePassPhrase(std::string_view phrase);
  static void SetVector(std::string_view base64);
  static void SetSalt(std::string_view base64);
};

// Overwrites the characters of `secret` (not optimised away) and empties it.
void SecureClear(std::string& secret);

}  // namespace hotstart
