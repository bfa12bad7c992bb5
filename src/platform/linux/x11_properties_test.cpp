// gtest comes before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include "platform/linux/x11_properties.h"

namespace vantorel::platform::linux_x11 {
namespace {

// Each case lists the sizes of the images expected back, so it checks both where parsing stops and
// that earlier images are kept.
TEST(ParseNetWmIcon, ReadsEveryWellFormedEntryAndStopsAtABrokenOne) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> items;
    std::vector<std::pair<int, int>> sizes;
  };
  std::vector<std::uint32_t> two = {1, 1, 0xFF000001, 2, 1, 0xFF000002, 0xFF000003};
  // 2 × 2 promises four pixels and only three follow.
  std::vector<std::uint32_t> truncated = {2, 2, 1, 2, 3};
  // The first entry takes three items; the second then claims 4096 pixels with three left.
  std::vector<std::uint32_t> good_then_truncated = {1, 1, 7, 64, 64, 1, 2, 3};
  // Both sides are above the cap of 1024, so the entry is refused before the product is computed.
  std::vector<std::uint32_t> overflowing = {0xFFFFFFFF, 0xFFFFFFFF, 1};
  std::vector<std::uint32_t> zero = {0, 5};
  // All 2000 pixels are supplied, so only the cap can be the reason for refusing it.
  std::vector<std::uint32_t> huge = {2000, 1};
  huge.resize(2 + 2000, 0xFFFFFFFF);
  // One item is left after the first image, too few for a width and a height.
  std::vector<std::uint32_t> lone_width = {1, 1, 9, 4};
  const Case cases[] = {
      {"two entries", two, {{1, 1}, {2, 1}}},
      {"pixels missing", truncated, {}},
      {"second entry promises too much", good_then_truncated, {{1, 1}}},
      {"sizes whose product overflows", overflowing, {}},
      {"zero width", zero, {}},
      {"side above the cap", huge, {}},
      {"trailing odd item", lone_width, {{1, 1}}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) {
    const auto images = parse_net_wm_icon(c.items, 1024);
    std::vector<std::pair<int, int>> sizes;
    for (const auto& image : images) {
      sizes.emplace_back(image.width, image.height);
      EXPECT_EQ(image.argb.size(), static_cast<std::size_t>(image.width) * image.height);
    }
    EXPECT_EQ(sizes, c.sizes) << c.name;
  }
  // Also runs with the default cap, and shows that the second image's pixels start after its own
  // two size items.
  EXPECT_EQ(parse_net_wm_icon(two)[1].argb, (std::vector<std::uint32_t>{0xFF000002, 0xFF000003}));
}

TEST(IsValidUtf8, AcceptsWellFormedTextOnly) {
  struct Case {
    std::string text;
    bool valid;
  };
  // `text` is a std::string so that the last case can carry its length; built from a plain
  // literal, it would end at the NUL.
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"微信小游戏", true},
      {"\xF0\x9F\x83\x8F", true},      // a playing card, 4 bytes
      {"\xFF", false},                 // never a UTF-8 byte
      {"\xC3", false},                 // cut short
      {"\xE5\xBE", false},             // cut short
      {"\xC0\xAF", false},             // overlong
      {"\xE0\x80\xAF", false},         // overlong
      {"\xED\xA0\x80", false},         // a surrogate
      {"\xF4\x90\x80\x80", false},     // above U+10FFFF
      {"a\x80z", false},               // a lone continuation byte
      {std::string("a\0b", 3), true},  // NUL is a code point
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace vantorel::platform::linux_x11
