#pragma once

// The AI strip's view: the entity of the strip window, showing up to three recommendations of the
// tracking service with their win rates, a pending decision or a message. Two looks: the normal
// strip, one row centred over the table's action area, and the compact panel, a column with a
// header docked at the game window's right edge.

#include <cstddef>
#include <vector>

#include "tracking/session_event.h"
#include "ui/window.h"

namespace vantorel::ai_overlay {

namespace strip_look {
inline constexpr std::uint32_t kBox = 0x161D22;
inline constexpr float kBoxAlpha = 0.799f;
inline constexpr float kCompactBoxAlpha = 0.595f;
inline constexpr std::uint32_t kBorder = 0x354147;
inline constexpr float kBorderAlpha = 0.9f;
inline constexpr std::uint32_t kMuted = 0xADB7BC;  // header, status text, other rates
inline constexpr std::uint32_t kFirstLabel = 0xF6F2E9;
inline constexpr std::uint32_t kOtherLabel = 0xDBE1E3;
inline constexpr std::uint32_t kFirstRate = 0xE5D3A5;  // also the compact first row's highlight
inline constexpr float kHighlightAlpha = 0.1f;
inline constexpr const char* kFontFamily = "Microsoft YaHei UI";
}  // namespace strip_look

class AiStrip {
 public:
  AiStrip(tracking::AiAdviceState state, bool compact)
      : state_(std::move(state)), compact_(compact) {}

  const tracking::AiAdviceState& state() const { return state_; }
  bool compact() const { return compact_; }

  // Replaces the advice and the look, and redraws.
  void set_state(tracking::AiAdviceState state, bool compact, ui::Context<AiStrip>& cx);

  ui::Element render(ui::Window& window, ui::Context<AiStrip>& cx);

 private:
  tracking::AiAdviceState state_;
  bool compact_ = false;
};

// The strip's box: its translucent background and border.
ui::Element strip_box(float background_alpha);

// The rows of the first three recommendations (none unless the state holds items). `wide`: the
// normal strip's rows.
std::vector<ui::Element> strip_items(const tracking::AiAdviceState& state, bool wide);

// Row `index` of the recommendations: its label and, for card plays, its win rate.
ui::Element strip_item(std::size_t index, const tracking::AiAdviceItem& item, bool wide);

}  // namespace vantorel::ai_overlay
