/*
 * Checks which byte ranges count as part of the loaded executable, and whether a style can turn
 * ligatures off. The first test runs a table of buffers through in_program_image. The second reads
 * a font from the source tree, registers it, wipes its own buffer, then lays the same text out
 * twice and compares glyph counts and widths. It needs VANTOREL_SOURCE_DIR in the environment.
 */
#include "ui/text_system.h"

#include "ui/testing/test_app.h"

#include <gtest/gtest.h>

#include <QGlyphRun>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vantorel::ui {
namespace {

// Constant-initialised data at namespace scope is part of the executable's image, as an embedded
// resource would be.
const unsigned char kStoredBytes[] = {1, 2, 3, 4};

TEST(TextSystem, OnlyBytesInTheProgramImageCountAsStored) {
  static const char kLiteral[] = "stored with the program";
  std::vector<unsigned char> heap(16, 7);
  unsigned char on_stack[8] = {};
  struct Case {
    const char* what;
    std::span<const unsigned char> bytes;
    bool stored;
  };
  const Case cases[] = {
      {"a constant array", kStoredBytes, true},
      {"a string literal",
       {reinterpret_cast<const unsigned char*>(kLiteral), sizeof kLiteral},
       true},
      {"a heap buffer", heap, false},
      {"a stack buffer", on_stack, false},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(in_program_image(c.bytes), c.stored) << c.what;
}

// Empty when the variable is unset or the file cannot be opened, since a stream that failed to
// open yields no characters; the caller checks for that.
std::vector<unsigned char> read_font(const char* name) {
  const char* root = std::getenv("VANTOREL_SOURCE_DIR");
  if (!root) return {};
  std::ifstream in(std::string(root) + "/assets/fonts/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A layout can hold several glyph runs, so the count is their sum.
std::size_t glyph_count(const TextLayoutResult& r) {
  std::size_t n = 0;
  for (const QGlyphRun& run : r.layout->glyphRuns()) n += run.glyphIndexes().size();
  return n;
}

// The rank faces turn "10" into one condensed glyph through their ligature; a text that switches
// ligatures off gets the two digits. A copied (not stored) font must stay usable after the
// caller's buffer is gone.
TEST(TextSystem, LigaturesCanBeSwitchedOffPerText) {
  testing::TestApp t;
  std::vector<unsigned char> bytes = read_font("VantorelRank-Semibold.ttf");
  ASSERT_FALSE(bytes.empty()) << "VANTOREL_SOURCE_DIR must name the source tree";
  auto families = t.app().register_font(bytes);
  ASSERT_TRUE(families.has_value()) << families.error().full_text();
  bytes.assign(bytes.size(), 0);  // the font database holds its own copy
  bytes.clear();
  bytes.shrink_to_fit();

  TextStyle style;
  style.font_family = "Vantorel Rank";
  style.font_weight = 600;
  style.font_size = 20;
  TextSystem& ts = t.app().text_system();
  auto joined = ts.layout("10", style, std::nullopt);
  // The flag is part of the cache key, so the second call shapes the text anew instead of
  // returning `joined`.
  style.ligatures = false;
  auto apart = ts.layout("10", style, std::nullopt);
  EXPECT_EQ(glyph_count(*joined), 1u);
  EXPECT_EQ(glyph_count(*apart), 2u);
  EXPECT_LT(joined->size.width, apart->size.width);
  EXPECT_EQ(ts.font_for(style).family().toStdString(), "Vantorel Rank");
}

}  // namespace
}  // namespace vantorel::ui
