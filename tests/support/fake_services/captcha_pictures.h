#pragma once

// The slider captcha's two pictures as the captcha endpoint sends them: a 300 × 240 background
// with a darkened, outlined gap where the piece belongs, and the piece (tile width × height), cut
// from the same picture before the gap was drawn and outlined the same way. Both are PNG files.
// The picture changes with the serial number, so two challenges never look alike.

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "support/fake_services/service_config.h"

namespace vantorel::fake_services {

inline constexpr std::uint32_t kCaptchaWidth = 300;
inline constexpr std::uint32_t kCaptchaHeight = 240;

struct CaptchaPictures {
  std::string background_png;
  std::string piece_png;
};

// Fails when the tile or the gap does not fit in the captcha space.
Result<CaptchaPictures> make_captcha_pictures(const CaptchaConfig& config, std::uint32_t serial);

// An 8-bit RGBA picture (rows top to bottom) as a PNG file.
std::string encode_png(std::uint32_t width, std::uint32_t height,
                       const std::vector<std::uint8_t>& rgba);

}  // namespace vantorel::fake_services
