#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantorel::control {

// The key and IV that encrypted API bodies travel under, both directions alike. They are the
// deployment's values (never built in, never printed): `from_text` reads them from settings.
class PayloadKeys {
 public:
  static constexpr std::size_t kKeySize = 32;
  static constexpr std::size_t kIvSize = 16;

  PayloadKeys(const std::array<std::uint8_t, kKeySize>& key,
              const std::array<std::uint8_t, kIvSize>& iv)
      : key_(key), iv_(iv) {}

  // Each text is hexadecimal (64 and 32 digits) or Base64 of exactly 32 and 16 bytes. The error
  // names the setting, never the value.
  static Result<PayloadKeys> from_text(std::string_view key_text, std::string_view iv_text,
                                       std::string_view key_setting = "key",
                                       std::string_view iv_setting = "IV");

  const std::array<std::uint8_t, kKeySize>& key() const { return key_; }
  const std::array<std::uint8_t, kIvSize>& iv() const { return iv_; }

  friend bool operator==(const PayloadKeys&, const PayloadKeys&) = default;

 private:
  std::array<std::uint8_t, kKeySize> key_;
  std::array<std::uint8_t, kIvSize> iv_;
};

// AES-256-CBC with PKCS#7 padding, then Base64 with padding. Cannot fail.
std::string encrypt_payload(const PayloadKeys& keys, std::string_view plaintext);

// Trims space, tab, line feed, form feed and carriage return at both ends, decodes strict Base64,
// decrypts and checks the padding. Errors: the Base64 decoder's, or "无法读取服务响应".
Result<std::string> decrypt_payload(const PayloadKeys& keys, std::string_view body);

}  // namespace vantorel::control
