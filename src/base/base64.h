#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vantorel::base64 {

// Standard alphabet (A-Z, a-z, 0-9, "+", "/") with "=" padding.
std::string encode(std::span<const std::uint8_t> bytes);
std::string encode(std::string_view bytes);

// Strict decoding: the length must be a multiple of four, padding must be canonical ("=" only at
// the end, at most two), leftover bits of the last character must be zero, and nothing outside
// the alphabet is allowed (no whitespace, no line breaks).
Result<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace vantorel::base64
