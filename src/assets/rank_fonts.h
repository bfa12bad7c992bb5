#pragma once

#include <span>
#include <string_view>

namespace vantorel::ui {
class App;
}

namespace vantorel::assets {

// The family the card-rank faces register under; views pick a face by weight (600 or 800).
inline constexpr std::string_view kRankFontFamily = "Vantorel Rank";

// One font file stored in the program.
struct FontBlock {
  std::string_view name;
  std::span<const unsigned char> bytes;
};

// The two rank faces: Semibold (600), then ExtraBold (800).
std::span<const FontBlock> rank_font_blocks();

// Adds both rank faces to the app's text system. A face the text system refuses is reported in
// one line on standard error ("无法载入牌面字体：" and the cause) and left out; text then falls
// back to the other fonts.
void register_rank_fonts(ui::App& app);

// The same for any font blocks: one line on standard error for the first one refused, however
// many are.
void register_font_blocks(ui::App& app, std::span<const FontBlock> blocks);

}  // namespace vantorel::assets
