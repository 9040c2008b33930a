#pragma once
// MD5 on OpenSSL, streamed: the one digest set-up that file digests and arriving HTTP bodies
// share. The text form is the 32 lower-case hexadecimal digits that the packed MD5 list and
// the server information document store.
//
//   Md5 md5;
//   md5.Update(block.data(), block.size());
//   std::string text = md5.FinishText();  // "" when the digest failed

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct evp_md_ctx_st;

namespace hotstart {

class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(Md5&&) noexcept;
  Md5& operator=(Md5&&) noexcept;

  // False once the digest has failed (no MD5 in OpenSSL, or an update failed); every later
  // call then does nothing and FinishText gives "".
  [[nodiscard]] bool Ok() const { return context_ != nullptr; }
  void Update(const void* data, std::size_t size);
  // The MD5 text of everything given, or "" when the digest failed. Once only.
  [[nodiscard]] std::string FinishText();

  // The MD5 text of `data`.
  [[nodiscard]] static std::string Of(std::span<const std::uint8_t> data);
  // Two lower-case hexadecimal digits per byte, no separators; empty input gives "".
  [[nodiscard]] static std::string HexText(std::span<const std::uint8_t> data);

 private:
  struct Free {
    void operator()(evp_md_ctx_st* context) const;
  };
  std::unique_ptr<evp_md_ctx_st, Free> context_;
};

}  // namespace hotstart
