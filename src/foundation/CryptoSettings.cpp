/*
 * Holds the three current secrets in one object, built from the defaults on first use; getters
 * copy out of it and setters overwrite it in place.
 */
#include <hotstart/foundation/CryptoSettings.h>

#include <openssl/crypto.h>

namespace hotstart {
namespace {

struct Values {
  std::string phrase{CryptoSettings::kDefaultPassPhrase};
  std::string vector{CryptoSettings::kDefaultVector};
  std::string salt{CryptoSettings::kDefaultSalt};
  // A string's own destructor frees its characters without overwriting them, so they are wiped
  // here at exit.
  ~Values() {
    SecureClear(phrase);
    SecureClear(vector);
    SecureClear(salt);
  }
};

Values& Current() {
  static Values values;
  return values;
}

void Replace(std::string& slot, std::string_view value, std::string_view fallback) {
  // Wiping comes before assign, which may reallocate and free the old buffer with its characters
  // still in it.
  SecureClear(slot);
  slot.assign(value.empty() ? fallback : value);
}

}  // namespace

void SecureClear(std::string& secret) {
  // Must precede clear(), which sets the size to 0 and would leave nothing to overwrite.
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

Secret CryptoSettings::BundlePassPhrase() { return Secret(Current().phrase); }
Secret CryptoSettings::Vector() { return Secret(Current().vector); }
Secret CryptoSettings::Salt() { return Secret(Current().salt); }

void CryptoSettings::SetBundlePassPhrase(std::string_view phrase) {
  Replace(Current().phrase, phrase, kDefaultPassPhrase);
}
void CryptoSettings::SetVector(std::string_view base64) { Replace(Current().vector, base64, kDefaultVector); }
void CryptoSettings::SetSalt(std::string_view base64) { Replace(Current().salt, base64, kDefaultSalt); }

}  // namespace hotstart
