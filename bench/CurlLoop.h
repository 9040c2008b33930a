#pragma once
// The peer of the update benchmarks: a plain libcurl loop that fetches files one after
// another over one reused connection and writes each to a file of the same name.

#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace hotstart::bench {

class CurlLoop {
 public:
  CurlLoop() : easy_(curl_easy_init()) {
    if (!easy_) throw std::runtime_error("libcurl cannot make a transfer");
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Write);
  }
  ~CurlLoop() { curl_easy_cleanup(easy_); }
  CurlLoop(const CurlLoop&) = delete;
  CurlLoop& operator=(const CurlLoop&) = delete;

  // GETs every address into `folder`/<its last segment>; the bytes written. Throws when a
  // file cannot be fetched whole or written.
  std::int64_t Fetch(const std::vector<std::string>& urls, const std::filesystem::path& folder) {
    std::int64_t total = 0;
    for (const std::string& url : urls) {
      const std::filesystem::path target = folder / url.substr(url.rfind('/') + 1);
      std::FILE* out = std::fopen(target.c_str(), "wb");
      if (!out) throw std::runtime_error("cannot write " + target.string());
      curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
      curl_easy_setopt(easy_, CURLOPT_WRITEDATA, out);
      const CURLcode rc = curl_easy_perform(easy_);
      const bool closed = std::fclose(out) == 0;
      long status = 0;
      curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
      if (rc != CURLE_OK || status != 200 || !closed)
        throw std::runtime_error("cannot fetch " + url + ": " + curl_easy_strerror(rc));
      curl_off_t bytes = 0;
      curl_easy_getinfo(easy_, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
      total += bytes;
    }
    return total;
  }

 private:
  static std::size_t Write(char* data, std::size_t size, std::size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
  }
  CURL* easy_;
};

}  // namespace hotstart::bench
