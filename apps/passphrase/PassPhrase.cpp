/*
 * Holds the pass phrase between command-line parsing and its hand-over to CryptoSettings. Define
 * binds the options to the members, and Apply picks one source, passes the phrase on and clears
 * its own copy.
 */
#include "passphrase/PassPhrase.h"

#include <cstdlib>
#include <cstring>

#include <openssl/crypto.h>

#include <hotstart/foundation/CryptoSettings.h>
#include <hotstart/foundation/FileTool.h>

namespace hotstart {

// Covers the paths on which Apply fails or is never called and phrase_ is still filled.
PassPhraseOptions::~PassPhraseOptions() { SecureClear(phrase_); }

void PassPhraseOptions::Define(CLI::App& app) {
  keyOption_ = app.add_option("--key", phrase_, "bundle pass phrase")->type_name("PHRASE");
  keyFileOption_ = app.add_option("--key-file", keyFile_, "file whose first line is the bundle pass phrase")
                       ->type_name("FILE")
                       ->excludes(keyOption_);
}

Result<std::string> PassPhraseOptions::ReadKeyFile(const std::string& path) {
  auto bytes = FileTool::ReadFile(path);
  // A file holding "abc", CR, LF, "def" gives end = 3: the bytes from 3 on are wiped, then the
  // string is cut to "abc".
  if (!bytes) return Result<std::string>::Failure(bytes.Error());
  std::string phrase(bytes->begin(), bytes->end());
  OPENSSL_cleanse(bytes->data(), bytes->size());
  if (auto end = phrase.find_first_of("\r\n"); end != std::string::npos) {
    // Wiped before the resize, which only shortens the string and leaves the old bytes in its
    // buffer.
    OPENSSL_cleanse(phrase.data() + end, phrase.size() - end);
    phrase.resize(end);
  }
  if (phrase.empty()) return Result<std::string>::Failure("the key file '" + path + "' holds no pass phrase");
  return phrase;
}

Result<void> PassPhraseOptions::Apply() {
  if (FromKeyFile()) {
    auto read = ReadKeyFile(keyFile_);
    if (!read) return Result<void>::Failure("--key-file: " + read.Error());
    SecureClear(phrase_);
    phrase_ = std::move(read.Value());
  } else if (keyOption_ && keyOption_->count() > 0) {
    // The option's count tells an empty --key, an error, from an absent one; an empty HOTSTART_KEY
    // counts as unset.
    if (phrase_.empty()) return Result<void>::Failure("--key: the pass phrase is empty");
  } else if (const char* env = std::getenv("HOTSTART_KEY"); env && *env) {
    phrase_ = env;
  }
  if (!phrase_.empty()) CryptoSettings::SetBundlePassPhrase(phrase_);
  SecureClear(phrase_);
  return {};
}

void PassPhraseOptions::WipeArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--key") == 0 && i + 1 < argc)
      OPENSSL_cleanse(argv[i + 1], std::strlen(argv[i + 1]));
    else if (std::strncmp(argv[i], "--key=", 6) == 0)
      OPENSSL_cleanse(argv[i] + 6, std::strlen(argv[i] + 6));
  }
}

}  // namespace hotstart
