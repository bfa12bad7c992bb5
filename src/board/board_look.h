#pragma once

// Colours and texts of the board's cells and lanes, as data: the views turn them into elements.
// Colours are 0xRRGGBB, opaque unless a separate alpha is given.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "board/ranks.h"

namespace vantorel::board {

namespace colors {
inline constexpr std::uint32_t kFacePresent = 0xF1F2F4;   // rank still out, or counts unknown
inline constexpr std::uint32_t kFaceFinished = 0x2B2F38;  // count 0
inline constexpr std::uint32_t kLabelOnPresent = 0x17191E;
inline constexpr std::uint32_t kLabelOnFinished = 0x8A919C;
inline constexpr std::uint32_t kCountNormal = 0xF3F4F6;
inline constexpr std::uint32_t kCountHighlight = 0xFF6A55;
inline constexpr std::uint32_t kCountMuted = 0x596069;      // count 0 or unknown
inline constexpr std::uint32_t kLaneBackground = 0x21242B;  // also the clip fade
inline constexpr std::uint32_t kSeatLabelCell = 0x343943;
inline constexpr std::uint32_t kSeatLabelText = 0xD4D8DF;  // also "张", at kUnitAlpha
inline constexpr float kUnitAlpha = 0.8f;
inline constexpr std::uint32_t kCardsLeft = 0x33D9F2;
inline constexpr std::uint32_t kCardsLeftUnknown = 0x596069;
inline constexpr std::uint32_t kChipBackground = 0x3B404B;
inline constexpr std::uint32_t kChipText = 0xE8EAED;
}  // namespace colors

// The text shown for an unknown count.
inline constexpr const char* kUnknownCount = "—";
// The unit after a seat's cards-left number.
inline constexpr const char* kCardsUnit = "张";
// Size of the unit, whatever the lane metrics say.
inline constexpr float kCardsUnitFontSize = 11;

// How the rack column of one rank looks.
struct RackCellLook {
  std::uint32_t face = 0;
  std::uint32_t label_color = 0;
  std::string count_text;
  std::uint32_t count_color = 0;
  friend bool operator==(const RackCellLook&, const RackCellLook&) = default;
};

// A finished rank (known count 0) gets the dark face; a count of 4 or more, or any joker still
// out, is highlighted; unknown counts show "—".
RackCellLook rack_cell_look(const std::optional<RankCounts>& counts, std::size_t rank);

// A seat's cards left in decimal, or "—" when unknown.
std::string cards_left_text(std::optional<std::uint32_t> cards_left);

}  // namespace vantorel::board
