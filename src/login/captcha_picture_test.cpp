// Captcha pictures from the network: strict Base64 behind an optional data-URL prefix, the size
// limits checked from the header before any pixels are decoded, and BGRA pixels out.
#include "login/captcha_picture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "login/login_texts.h"
#include "login/testing/login_harness_test.h"

namespace vantorel::login {
namespace {

using testing::encode;
using testing::flat;

std::string b64(const std::vector<std::uint8_t>& bytes) { return base64::encode(bytes); }

// A PNG that is only its signature, an IHDR naming the size and IEND: a header that claims a
// picture without holding one.
std::vector<std::uint8_t> png_header_only(std::uint32_t width, std::uint32_t height) {
  // The chunk length 13 is the width and height, 4 bytes each, plus the five single bytes appended
  // after them.
  std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                 0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  for (std::uint32_t v : {width, height}) {
    // PNG stores its numbers with the highest byte first: 300 becomes 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  for (int c : {8, 6, 0, 0, 0}) b.push_back(static_cast<std::uint8_t>(c));  // depth, RGBA, methods
  for (int i = 0; i < 4; ++i) b.push_back(0);                               // CRC (never reached)
  for (std::uint8_t c :
       std::vector<std::uint8_t>{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82})
    b.push_back(c);
  return b;
}

TEST(CaptchaPicture, TextIsStrictBase64AfterTheFirstMarker) {
  const std::string png = b64(encode(flat(2, 1, 0x102030), ".png"));
  struct Case {
    std::string name;
    std::string text;
    bool decodes;
  };
  // If the encoded PNG happens to need no padding, this stays equal to the original and must
  // decode, which is why its case compares the two texts instead of expecting a refusal outright.
  std::string unpadded = png;
  while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
  // With the marker twice, only the first is cut off, and the comma of the second is outside the
  // Base64 alphabet. In "QR==" the two characters carry 12 bits for one byte, and the 4 left over
  // are 0001 where strict Base64 wants zeros.
  const std::vector<Case> cases = {
      {"plain", png, true},
      {"data URL", "data:image/png;base64," + png, true},
      {"cut at the first marker only", "xbase64," + png, true},
      {"marker twice", "base64,base64," + png, false},
      {"missing padding", unpadded, unpadded == png},
      {"line break", png.substr(0, 8) + "\n" + png.substr(8), false},
      {"space", " " + png, false},
      {"outside the alphabet", png.substr(0, 4) + "-_" + png.substr(6), false},
      {"stray bits in the last character", "QR==", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    auto picture = decode_captcha_image(c.text);
    EXPECT_EQ(picture.has_value(), c.decodes) << c.name;
    // For the empty text and the doubled marker only the refusal is checked, not its message. A
    // case that should have decoded is already reported by the line above.
    if (!picture && c.name != "empty" && !c.decodes && c.name != "marker twice") {
      EXPECT_EQ(picture.error().message(), texts::kCaptchaPictureText) << c.name;
    }
  }
}

TEST(CaptchaPicture, SizeIsCheckedFromTheHeaderFirst) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string_view message;  // empty: decodes
  };
  // 1024 is the largest side that passes, and 1025 is tried on each side in turn. The 300 x 240
  // header is within the limits, so it is refused only at the decoding stage. The eight signature
  // bytes alone are recognised as PNG but are shorter than the 24 needed to read a size, while GIF
  // and plain text match neither format.
  const std::vector<Case> cases = {
      {"1024 x 1024", encode(flat(1024, 1024, 0x808080), ".png"), ""},
      {"1025 x 10", encode(flat(1025, 10, 0x808080), ".png"), texts::kCaptchaPictureTooLarge},
      {"10 x 1025", encode(flat(10, 1025, 0x808080), ".png"), texts::kCaptchaPictureTooLarge},
      {"JPEG 1025 x 10", encode(flat(1025, 10, 0x808080), ".jpg"), texts::kCaptchaPictureTooLarge},
      // Decoding these would take gigabytes; the header alone refuses them.
      {"header of 60000 x 60000", png_header_only(60000, 60000), texts::kCaptchaPictureTooLarge},
      {"header of 4294967295 x 1", png_header_only(0xFFFFFFFF, 1), texts::kCaptchaPictureTooLarge},
      {"header of 0 x 5", png_header_only(0, 5), texts::kCaptchaPictureDamaged},
      {"header without pixels", png_header_only(300, 240), texts::kCaptchaPictureDamaged},
      {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, texts::kCaptchaPictureFormat},
      {"text", {'h', 'e', 'l', 'l', 'o'}, texts::kCaptchaPictureFormat},
      {"PNG signature only",
       {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},
       texts::kCaptchaPictureDamaged},
      {"JPEG start only", {0xFF, 0xD8, 0xFF}, texts::kCaptchaPictureDamaged},
  };
  for (const Case& c : cases) {
    auto picture = decode_captcha_image(b64(c.bytes));
    if (c.message.empty()) {
      ASSERT_TRUE(picture.has_value()) << c.name << ": " << picture.error().full_text();
      continue;
    }
    ASSERT_FALSE(picture.has_value()) << c.name;
    // Only the start is compared because the "too large" message goes on with the actual and the
    // largest size.
    EXPECT_TRUE(picture.error().message().starts_with(c.message))
        << c.name << ": " << picture.error().full_text();
  }
  // Checks that whole message once, with the width before the height.
  auto refused = decode_captcha_image(b64(encode(flat(1025, 10, 0x808080), ".png")));
  EXPECT_EQ(refused.error().message(), "验证码图片过大（1025 × 10 像素，最大 1024 × 1024）");
}

TEST(CaptchaPicture, TruncatedPicturesAreRefusedWithTheDecodersReason) {
  for (const char* ext : {".png", ".jpg"}) {
    std::vector<std::uint8_t> bytes = encode(flat(64, 48, 0x3366AA), ext);
    // The cut may be noticed while the header is read or by the decoder. Both report the same
    // message and put the detail in the causes, so the test asks only that there is a cause and
    // not what it says.
    bytes.resize(bytes.size() / 2);
    auto picture = decode_captcha_image(b64(bytes));
    ASSERT_FALSE(picture.has_value()) << ext;
    EXPECT_EQ(picture.error().message(), texts::kCaptchaPictureDamaged) << ext;
    EXPECT_FALSE(picture.error().causes().empty()) << ext;
  }
}

TEST(CaptchaPicture, PixelsArriveAsBgraWithAFreshIdEach) {
  // Pure red (OpenCV's BGR order: blue 0, green 0, red 255) decodes to the bytes 00 00 FF FF.
  const std::string text = b64(encode(flat(3, 2, 0xFF0000), ".png"));
  auto first = decode_captcha_image(text);
  auto second = decode_captcha_image("data:image/png;base64," + text);
  ASSERT_TRUE(first.has_value() && second.has_value());
  // The first star opens the Result, the second the shared pointer; the reference stays valid
  // while first is alive.
  const BgraImage& image = **first;
  EXPECT_EQ(image.width(), 3u);
  EXPECT_EQ(image.height(), 2u);
  ASSERT_TRUE(image.holds_pixels());
  const std::uint8_t red[] = {0x00, 0x00, 0xFF, 0xFF};
  // 3 × 2 gives six pixels of four bytes; the last byte, alpha, must be fully opaque.
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(std::memcmp(image.pixels().data() + i * 4, red, 4), 0) << "pixel " << i;
  }
  EXPECT_EQ(image.scale_factor(), 1.0f);
  // Equal pictures decoded separately get different ids, so an id stands for one decoded image and
  // not for its content.
  EXPECT_NE((*first)->id(), (*second)->id());

  // A JPEG's colours survive within its loss.
  auto jpeg = decode_captcha_image(b64(encode(flat(16, 16, 0x2080E0), ".jpg")));
  ASSERT_TRUE(jpeg.has_value()) << jpeg.error().full_text();
  // The first pixel stands for the uniform picture. 0x2080E0 is written as red, green, blue, so
  // the BGRA bytes should be near E0, 80, 20.
  const std::uint8_t* p = (*jpeg)->pixels().data();
  EXPECT_NEAR(p[0], 0xE0, 6);
  EXPECT_NEAR(p[1], 0x80, 6);
  EXPECT_NEAR(p[2], 0x20, 6);
  // Alpha is compared exactly, since JPEG compression does not touch it: the file holds no alpha
  // and the decoder has to fill it in.
  EXPECT_EQ(p[3], 0xFF);
}

}  // namespace
}  // namespace vantorel::login
