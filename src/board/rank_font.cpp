#include "board/rank_font.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "assets/rank_fonts.h"

namespace vantorel::board {

RankFont rank_font(float weight, bool ligatures) {
  // Weights arrive as the text system's numbers (600, 800); anything else still names a face.
  const int rounded = std::isfinite(weight)
                          ? static_cast<int>(std::lround(std::clamp(weight, 100.0f, 900.0f)))
                          : 400;
  return {assets::kRankFontFamily, rounded, ligatures};
}

ui::Element with_font(ui::Element element, const RankFont& font) {
  return std::move(element)
      .font_family(std::string(font.family))
      .font_weight(font.weight)
      .ligatures(font.ligatures);
}

}  // namespace vantorel::board
