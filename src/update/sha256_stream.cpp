#include "update/sha256_stream.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "base/sha256.h"

namespace vantorel::update {

namespace {

// Without a working SHA-256 no installer could be trusted; the crypto library failing here means
// it is unusable, as base/sha256 also decides.
[[noreturn]] void unusable() {
  std::fputs("SHA-256 unavailable in the crypto library\n", stderr);
  std::abort();
}

}  // namespace

Sha256Stream::Sha256Stream() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) unusable();
}

Sha256Stream::~Sha256Stream() { EVP_MD_CTX_free(context_); }

void Sha256Stream::add(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  if (EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1) unusable();
}

std::string Sha256Stream::finish_hex() {
  Sha256Hash hash{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_, hash.data(), &length) != 1 || length != hash.size()) unusable();
  return lower_hex(hash);
}

}  // namespace vantorel::update
