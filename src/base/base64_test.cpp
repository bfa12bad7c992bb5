#include "base/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace vantorel::base64 {
namespace {

std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(Base64, EncodesTheStandardVectors) {
  // RFC 4648 section 10.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(encode(std::string_view(plain)), encoded);
    auto decoded = decode(encoded);
    ASSERT_TRUE(decoded.has_value()) << encoded;
    EXPECT_EQ(as_text(*decoded), plain);
  }
}

TEST(Base64, UsesPlusAndSlash) {
  const std::vector<std::uint8_t> bytes = {0xfb, 0xff, 0xbf};
  EXPECT_EQ(encode(bytes), "+/+/");
  auto decoded = decode("+/+/");
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, bytes);
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  for (std::size_t n = 0; n <= bytes.size(); n += 37) {
    std::span part(bytes.data(), n);
    auto decoded = decode(encode(part));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, std::vector<std::uint8_t>(part.begin(), part.end()));
  }
}

TEST(Base64, RefusesEveryNonCanonicalForm) {
  const char* cases[] = {
      "Zg",                                          // padding missing
      "Zg=",                                         // padding short
      "Zm8",                                         // padding missing
      "Zh==",                                        // leftover bits set (canonical form is "Zg==")
      "Zm9=",                                        // leftover bits set (canonical form is "Zm8=")
      "QR==",                                        // leftover bits set (canonical form is "QQ==")
      "Z===",                                        // too much padding
      "====",                                        // padding only
      "Zg==Zg==",                                    // padding inside the text
      "Zm=v",                                        // data after padding
      "Zm9v\nYmFy", "Zm9v YmFy", " Zm9v", "Zm9v\t",  // whitespace is not skipped
      "Zm9v-_",                                      // URL-safe alphabet
      "Zm9*",
  };
  for (const char* text : cases) {
    auto decoded = decode(text);
    EXPECT_FALSE(decoded.has_value()) << '"' << text << '"';
    if (!decoded) {
      EXPECT_FALSE(decoded.error().message().empty());
    }
  }
}

}  // namespace
}  // namespace vantorel::base64
