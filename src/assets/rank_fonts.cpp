/*
 * Holds the two embedded rank faces and registers them with the app. `register_rank_fonts` passes
 * the fixed pair to `register_font_blocks`, which takes any list.
 */
#include "assets/rank_fonts.h"

#include "ui/app.h"
#include "vantorel_assets_fonts.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>

namespace vantorel::assets {

std::span<const FontBlock> rank_font_blocks() {
  // Static, so the returned span stays valid after the call.
  static const std::array<FontBlock, 2> blocks = {
      FontBlock{"Vantorel Rank Semibold", embedded_fonts::resource("VantorelRank-Semibold.ttf")},
      FontBlock{"Vantorel Rank ExtraBold", embedded_fonts::resource("VantorelRank-ExtraBold.ttf")},
  };
  return blocks;
}

void register_rank_fonts(ui::App& app) { register_font_blocks(app, rank_font_blocks()); }

void register_font_blocks(ui::App& app, std::span<const FontBlock> blocks) {
  std::optional<Error> first_failure;
  for (const FontBlock& block : blocks) {
    auto added = app.register_font(block.bytes);
    // The loop goes on after a refusal, so later faces still register; only the first error is
    // kept, with its block's name.
    if (!added && !first_failure) first_failure = added.error().context(std::string(block.name));
  }
  if (first_failure)
    std::fprintf(stderr, "无法载入牌面字体：%s\n", first_failure->full_text().c_str());
}

}  // namespace vantorel::assets
