#include "assets/rank_fonts.h"

#include "ui/testing/test_app.h"
#include "ui/text_system.h"

#include <gtest/gtest.h>

#include <string>

namespace vantorel::assets {
namespace {

// Glyph 18 of both faces is "ten.rank", the condensed "10".
constexpr unsigned kTenGlyph = 18;

ui::TextStyle rank_style(int weight) {
  ui::TextStyle style;
  style.font_family = std::string(kRankFontFamily);
  style.font_size = 100;
  style.font_weight = weight;
  style.white_space = ui::WhiteSpace::nowrap;
  return style;
}

struct Shaped {
  float width = 0;
  std::vector<unsigned> glyphs;
  std::vector<std::string> families;
};

Shaped shape(ui::App& app, const std::string& text, const ui::TextStyle& style) {
  auto laid = app.text_system().layout(text, style, std::nullopt);
  Shaped out;
  out.width = laid->size.width;
  for (const auto& run : laid->layout->glyphRuns()) {
    out.families.push_back(run.rawFont().familyName().toStdString());
    for (auto glyph : run.glyphIndexes()) out.glyphs.push_back(glyph);
  }
  return out;
}

// Widths at 100 px are the faces' advances in tenths (up to the text system's 1/64 px), so each
// face is told apart from the other and from any fallback font by its own metrics.
TEST(RankFonts, BothWeightsResolveToTheirOwnFace) {
  ui::testing::TestApp t;
  testing::internal::CaptureStderr();
  register_rank_fonts(t.app());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  struct Case {
    int weight;
    float digit_advance;
    float ten_advance;
  };
  for (const Case& c : {Case{600, 60.0f, 78.0f}, Case{800, 63.6f, 81.6f}}) {
    SCOPED_TRACE(c.weight);
    Shaped digits = shape(t.app(), "0123456789", rank_style(c.weight));
    EXPECT_NEAR(digits.width, 10 * c.digit_advance, 0.5);
    EXPECT_EQ(digits.families, std::vector<std::string>{"Vantorel Rank"});
    EXPECT_EQ(digits.glyphs.size(), 10u);

    // With the default shaping the ligature takes "10" to one glyph, about one digit wide.
    Shaped ten = shape(t.app(), "10", rank_style(c.weight));
    EXPECT_EQ(ten.glyphs, std::vector<unsigned>{kTenGlyph});
    EXPECT_NEAR(ten.width, c.ten_advance, 0.5);
    EXPECT_LT(ten.width, 2 * c.digit_advance);

    // Only the pair forms the ligature.
    Shaped others = shape(t.app(), "101", rank_style(c.weight));
    EXPECT_EQ(others.glyphs.size(), 2u);
    EXPECT_EQ(others.glyphs.front(), kTenGlyph);
    EXPECT_EQ(shape(t.app(), "01", rank_style(c.weight)).glyphs.size(), 2u);
  }
}

TEST(RankFonts, JokerAndFaceRanksAreInTheFace) {
  ui::testing::TestApp t;
  register_rank_fonts(t.app());
  Shaped ranks = shape(t.app(), "AJKQ小大", rank_style(800));
  // Latin and Han text are shaped as separate runs, each in the rank face.
  for (const std::string& family : ranks.families) EXPECT_EQ(family, kRankFontFamily);
  EXPECT_EQ(ranks.glyphs.size(), 6u);
  for (unsigned glyph : ranks.glyphs) EXPECT_NE(glyph, 0u) << "a rank fell on the missing glyph";
}

TEST(RankFonts, RefusedFontIsReportedOnceAndTheRestRegisters) {
  const unsigned char garbage[] = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
  struct Case {
    const char* name;
    std::vector<FontBlock> blocks;
    std::string line;
  };
  const Case cases[] = {
      {"one bad block before the good ones",
       {FontBlock{"Broken", garbage}, rank_font_blocks()[0], rank_font_blocks()[1]},
       "无法载入牌面字体：Broken: the font data could not be read\n"},
      {"every block bad",
       {FontBlock{"First", garbage}, FontBlock{"Second", {}}},
       "无法载入牌面字体：First: the font data could not be read\n"},
      {"good blocks only", {rank_font_blocks()[0], rank_font_blocks()[1]}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::testing::TestApp t;
    testing::internal::CaptureStderr();
    register_font_blocks(t.app(), c.blocks);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
  // The app goes on: text still lays out in some font.
  ui::testing::TestApp t;
  EXPECT_GT(shape(t.app(), "10", rank_style(600)).width, 0);
}

}  // namespace
}  // namespace vantorel::assets
