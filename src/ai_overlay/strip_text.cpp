/*
 * Turns advice into the strip's short texts and estimates from them how wide the window must be.
 * The width is built from the same texts that strip_item_text returns, so a change of wording
 * changes the width too. Nothing is measured with a font.
 */
#include "ai_overlay/strip_text.h"

#include <algorithm>
#include <string_view>

#include "board/ranks.h"
#include "board/text_advance.h"

namespace vantorel::ai_overlay {

namespace {

using tracking::AiAdviceItem;
using tracking::AiAdviceState;

// Estimated advance: 10 per ASCII character, 15 per other character.
float advance(std::string_view text) {
  const board::CharCounts counts = board::count_chars(text);
  return static_cast<float>(counts.ascii) * 10 + static_cast<float>(counts.other) * 15;
}

// Win rates arrive in millionths; rounding to whole percent, halves up.
std::string percent_text(std::uint32_t ppm) {
  // Widened before the addition, which would wrap in 32 bits: 4,294,967,295 would then give 0
  // instead of 429497.
  const std::uint64_t percent = (static_cast<std::uint64_t>(ppm) + 5000) / 10000;
  return std::to_string(percent) + "%";
}

float text_line_width(std::string_view text) { return advance(text) * 0.9f + 28; }

}  // namespace

StripItemText strip_item_text(const AiAdviceItem& item) {
  if (const auto* bid = std::get_if<AiAdviceItem::Bid>(&item.value)) {
    return {bid->points == 0 ? "推荐 不叫" : "推荐 " + std::to_string(bid->points) + "分", ""};
  }
  // Whatever is not a bid has to be a play; std::get throws on any other alternative.
  const auto& play = std::get<AiAdviceItem::Play>(item.value);
  return {play.cards.empty() ? "不出" : board::rank_labels(play.cards), percent_text(play.win_ppm)};
}

float ai_strip_width(const AiAdviceState& state) {
  float w = 0;
  if (const auto* items = std::get_if<AiAdviceState::Items>(&state.value)) {
    const std::size_t shown = std::min(items->items.size(), kShownItems);
    for (std::size_t i = 0; i < shown; ++i) {
      const StripItemText text = strip_item_text(items->items[i]);
      // The rate counts at 0.8 of its advance plus a gap of 8; a bid, having no rate, adds
      // neither.
      w += advance(text.label) + (text.rate.empty() ? 0 : advance(text.rate) * 0.8f + 8) + 16;
    }
    w += 8 * static_cast<float>(shown);
  } else if (std::holds_alternative<AiAdviceState::Computing>(state.value)) {
    w = text_line_width(kComputingText);
  } else if (const auto* message = std::get_if<AiAdviceState::Message>(&state.value)) {
    w = text_line_width(message->text);
  }
  // Idle advice leaves w at 0, so it gets the minimum of 96.
  return std::min(520.0f, std::max(96.0f, w + 24));
}

LogicalSize strip_window_size(const AiAdviceState& state, bool compact) {
  return compact ? kCompactStripSize : LogicalSize{ai_strip_width(state), kStripHeight};
}

}  // namespace vantorel::ai_overlay
