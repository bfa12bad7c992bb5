#include "login/captcha_picture.h"

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/base64.h"
#include "detector/picture.h"
#include "login/login_texts.h"

namespace vantorel::login {

namespace {

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}
std::uint32_t be16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

Error damaged(std::string detail) {
  return Error(std::string(texts::kCaptchaPictureDamaged)).caused_by(Error(std::move(detail)));
}

// A PNG names its size in the IHDR chunk, which must come first.
Result<PictureSize> png_size(std::span<const std::uint8_t> b) {
  // Signature (8), chunk length (4), "IHDR" (4), width (4), height (4).
  if (b.size() < 24) return fail(damaged("PNG data is truncated"));
  if (be32(&b[8]) != 13 || std::memcmp(&b[12], "IHDR", 4) != 0) {
    return fail(damaged("PNG data does not start with IHDR"));
  }
  return PictureSize{be32(&b[16]), be32(&b[20])};
}

bool is_frame_marker(std::uint8_t m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// A JPEG names its size in its first frame header; the segments before it are skipped by their
// lengths, never read past the data.
Result<PictureSize> jpeg_size(std::span<const std::uint8_t> b) {
  std::size_t at = 2;
  while (true) {
    while (at + 1 < b.size() && b[at] == 0xFF && b[at + 1] == 0xFF) ++at;  // fill bytes
    if (b.size() < at + 4 || b[at] != 0xFF) return fail(damaged("JPEG data is truncated"));
    const std::uint8_t marker = b[at + 1];
    if (marker == 0xD9 || marker == 0xDA) return fail(damaged("JPEG data has no frame header"));
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const std::uint32_t length = be16(&b[at + 2]);
    if (length < 2 || length > b.size() - at - 2) return fail(damaged("JPEG data is truncated"));
    if (is_frame_marker(marker)) {
      if (length < 7) return fail(damaged("JPEG frame header is malformed"));
      return PictureSize{be16(&b[at + 7]), be16(&b[at + 5])};
    }
    at += 2 + length;
  }
}

Result<PictureSize> picture_size(std::span<const std::uint8_t> b) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (b.size() >= 8 && std::memcmp(b.data(), kPng, 8) == 0) return png_size(b);
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return jpeg_size(b);
  return fail(std::string(texts::kCaptchaPictureFormat));
}

Result<void> check_limits(PictureSize size) {
  if (size.width == 0 || size.height == 0) return fail(damaged("the picture has no pixels"));
  if (size.width > kMaxCaptchaSide || size.height > kMaxCaptchaSide) {
    return fail(std::string(texts::kCaptchaPictureTooLarge) + "（" + std::to_string(size.width) +
                " × " + std::to_string(size.height) + " 像素，最大 " +
                std::to_string(kMaxCaptchaSide) + " × " + std::to_string(kMaxCaptchaSide) + "）");
  }
  // Within the side limit this is at most 4 MiB; kept so that the allocation bound stays
  // explicit should the side limit ever grow.
  if (std::uint64_t{size.width} * size.height * 4 > kMaxCaptchaDecodeBytes) {
    return fail(std::string(texts::kCaptchaPictureTooLarge));
  }
  return {};
}

}  // namespace

Result<std::shared_ptr<const BgraImage>> decode_captcha_image(std::string_view text) {
  static constexpr std::string_view kMarker = "base64,";
  if (const std::size_t at = text.find(kMarker); at != std::string_view::npos) {
    text.remove_prefix(at + kMarker.size());
  }
  auto bytes = base64::decode(text);
  if (!bytes) {
    return fail(Error(std::string(texts::kCaptchaPictureText)).caused_by(bytes.error()));
  }
  auto size = picture_size(*bytes);
  if (!size) return fail(std::move(size.error()));
  if (auto limits = check_limits(*size); !limits) return fail(std::move(limits.error()));
  // The decoder reads the header again and refuses what it cannot decode; its own limits are
  // far above these, so nothing it allocates here is larger than the checked size.
  auto picture = detector::decode_picture(*bytes);
  if (!picture) {
    // Its outer text speaks of game pictures; the reasons beneath it are what matter here.
    Error error{std::string(texts::kCaptchaPictureDamaged)};
    for (const std::string& cause : picture.error().causes()) {
      error = std::move(error).caused_by(Error(cause));
    }
    return fail(std::move(error));
  }
  if (picture->width() != size->width || picture->height() != size->height ||
      !picture->holds_pixels()) {
    return fail(damaged("the decoded size differs from the header"));
  }
  return std::make_shared<const BgraImage>(std::move(*picture));
}

}  // namespace vantorel::login
