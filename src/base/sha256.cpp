/*
 * Wraps the crypto library's one-shot digest and writes hashes as lower-case hex. The text
 * overload of sha256 views its characters as bytes and calls the span one, so text and bytes with
 * equal contents hash alike.
 */
#include "base/sha256.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

namespace vantorel {

Sha256Hash sha256(std::span<const std::uint8_t> bytes) {
  Sha256Hash hash{};
  unsigned int length = 0;
  // EVP_Digest returns 1 on success; the length check also demands that all 32 bytes of the array
  // were filled.
  if (EVP_Digest(bytes.data(), bytes.size(), hash.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != hash.size()) {
    // Without a working SHA-256 no identity the program sends can be trusted.
    std::fputs("SHA-256 unavailable in the crypto library\n", stderr);
    std::abort();
  }
  return hash;
}

Sha256Hash sha256(std::string_view bytes) {
  return sha256(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              bytes.size()));
}

std::string lower_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    // High half first: 0x5c gives '5', then 'c'.
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0f]);
  }
  return text;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) { return lower_hex(sha256(bytes)); }

std::string sha256_hex(std::string_view bytes) { return lower_hex(sha256(bytes)); }

}  // namespace vantorel
