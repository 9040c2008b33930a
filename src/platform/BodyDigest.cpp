#include "platform/BodyDigest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <span>
#include <system_error>

#include "foundation/MD5Manager.h"

namespace hotstart {

BodyDigest::BodyDigest() : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
  if (context_ && EVP_DigestInit_ex(context_.get(), EVP_md5(), nullptr) != 1) context_.reset();
}

BodyDigest::~BodyDigest() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_one();
  worker_.join();
}

void BodyDigest::Add(const char* data, std::size_t size) {
  if (HashInPlace(size)) {
    Update(data, size);
    return;
  }
  while (size > 0) {
    const std::size_t take = std::min(size, kBlockBytes - filling_.size());
    filling_.insert(filling_.end(), data, data + take);
    data += take;
    size -= take;
    if (filling_.size() == kBlockBytes) Hand();
  }
}

std::string BodyDigest::Finish() {
  if (worker_.joinable()) {
    if (!filling_.empty()) Hand();
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_one();
    worker_.join();
  }
  if (!context_) return {};
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context_.get(), digest, &size) != 1) return {};
  return MD5Manager::FormatMD5(std::span<const std::uint8_t>(digest, size));
}

bool BodyDigest::HashInPlace(std::size_t size) {
  if (worker_.joinable()) return false;
  if (inlineOnly_ || inlined_ + size <= kInlineBytes || !StartWorker()) {
    inlined_ += size;
    return true;
  }
  return false;
}

bool BodyDigest::StartWorker() {
  try {
    worker_ = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
    inlineOnly_ = true;
    return false;
  }
  filling_.reserve(kBlockBytes);
  return true;
}

void BodyDigest::Hand() {
  std::vector<char> next;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queued_.size() < kMaxQueuedBlocks; });
    queued_.push_back(std::move(filling_));
    if (!spare_.empty()) {
      next = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  // Only one thread ever waits: the worker for a block or this one for room, never both.
  changed_.notify_one();
  next.clear();
  next.reserve(kBlockBytes);
  filling_ = std::move(next);
}

void BodyDigest::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || closing_ || !queued_.empty(); });
    if (stopping_ || queued_.empty()) return;
    std::vector<char> block = std::move(queued_.front());
    queued_.pop_front();
    lock.unlock();
    Update(block.data(), block.size());
    lock.lock();
    spare_.push_back(std::move(block));
    changed_.notify_one();
  }
}

void BodyDigest::Update(const char* data, std::size_t size) {
  if (context_ && size > 0 && EVP_DigestUpdate(context_.get(), data, size) != 1) context_.reset();
}

}  // namespace hotstart
