#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vantorel {

using Sha256Hash = std::array<std::uint8_t, 32>;

// The SHA-256 hash (FIPS 180-4) of `bytes`. Hashing cannot fail short of the crypto library
// being unusable, which ends the process.
Sha256Hash sha256(std::span<const std::uint8_t> bytes);
Sha256Hash sha256(std::string_view bytes);

// Two lower-case hexadecimal digits per byte, first byte first.
std::string lower_hex(std::span<const std::uint8_t> bytes);

// lower_hex(sha256(bytes)): the 64-digit form used in digest strings and model checks.
std::string sha256_hex(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::string_view bytes);

}  // namespace vantorel
