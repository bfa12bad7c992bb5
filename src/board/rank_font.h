#pragma once

// The font of card ranks: the embedded "Vantorel Rank" family, whose Semibold (600) face draws
// numbers and chips and whose ExtraBold (800) face draws the rank faces.

#include <string_view>

#include "ui/element.h"

namespace vantorel::board {

inline constexpr int kRankFaceWeight = 800;
inline constexpr int kRankNumberWeight = 600;

// A font description: the family, a weight, the normal style and the "liga" feature, which draws
// "10" as one condensed glyph. No fallback list of its own: characters the family lacks ("—")
// come from the text system's fallback fonts.
struct RankFont {
  std::string_view family;
  int weight = kRankNumberWeight;
  bool ligatures = true;
  friend bool operator==(const RankFont&, const RankFont&) = default;
};

RankFont rank_font(float weight, bool ligatures);

// Sets the font on an element; its text children inherit it.
ui::Element with_font(ui::Element element, const RankFont& font);

}  // namespace vantorel::board
