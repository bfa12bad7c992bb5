#pragma once

// SHA-256 over bytes that arrive piece by piece (an installer streamed to disk, a file read in
// blocks), so that no piece larger than a read buffer is ever held.

#include <openssl/types.h>

#include <cstdint>
#include <span>
#include <string>

namespace vantorel::update {

class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  void add(std::span<const std::uint8_t> bytes);
  // The digest of everything added, as 64 lower-case hexadecimal digits. Ends the stream.
  std::string finish_hex();

 private:
  EVP_MD_CTX* context_;
};

}  // namespace vantorel::update
