#pragma once

// The slider captcha's two pictures as the service sends them: Base64 text, optionally behind a
// data-URL prefix, holding a PNG or JPEG file. They come from the network, so the header is read
// and its size checked against the limits before any pixel memory is taken.

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/bgra_image.h"
#include "base/error.h"

namespace vantorel::login {

inline constexpr std::uint32_t kMaxCaptchaSide = 1024;
inline constexpr std::uint64_t kMaxCaptchaDecodeBytes = 536'870'912;  // 512 MiB

// Decodes one captcha picture: the text after the first "base64," (or the whole text), strict
// Base64, then the format from the first bytes, the limits, and the pixels as BGRA. Every
// failure reads "验证码图片…" with the detail as its cause.
Result<std::shared_ptr<const BgraImage>> decode_captcha_image(std::string_view text);

}  // namespace vantorel::login
