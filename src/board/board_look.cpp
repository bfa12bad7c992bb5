/*
 * Chooses the colours and count text of a rack cell and the text of a seat's cards left, without
 * building elements.
 */
#include "board/board_look.h"

namespace vantorel::board {

RackCellLook rack_cell_look(const std::optional<RankCounts>& counts, std::size_t rank) {
  RackCellLook look;
  // A rank above 14 is treated like an unknown count, so the array is not read out of range.
  const std::optional<std::uint32_t> count =
      counts && rank < kRankCount ? std::optional((*counts)[rank]) : std::nullopt;
  // An empty optional never equals 0, so unknown counts keep the light face.
  const bool finished = count == 0u;
  look.face = finished ? colors::kFaceFinished : colors::kFacePresent;
  look.label_color = finished ? colors::kLabelOnFinished : colors::kLabelOnPresent;
  look.count_text = count ? std::to_string(*count) : kUnknownCount;
  if (!count || *count == 0) {
    look.count_color = colors::kCountMuted;
  } else if (*count >= 4 || rank == kSmallJoker || rank == kBigJoker) {
    look.count_color = colors::kCountHighlight;
  } else {
    look.count_color = colors::kCountNormal;
  }
  return look;
}

std::string cards_left_text(std::optional<std::uint32_t> cards_left) {
  return cards_left ? std::to_string(*cards_left) : kUnknownCount;
}

}  // namespace vantorel::board
