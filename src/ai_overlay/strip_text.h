#pragma once

// The texts of the AI strip's recommendations and the size of the strip window.

#include <string>

#include "panel/corner_size.h"
#include "tracking/session_event.h"

namespace vantorel::ai_overlay {

using panel::LogicalSize;

// The strip shows at most this many recommendations.
inline constexpr std::size_t kShownItems = 3;

inline constexpr const char* kComputingText = "正在计算…";

struct StripItemText {
  std::string label;
  // Empty for bids, which never show a rate.
  std::string rate;
  friend bool operator==(const StripItemText&, const StripItemText&) = default;
};

// A bid reads "推荐 不叫" or "推荐 {}分"; a play its cards ("不出" for a pass) with the win rate
// as a whole percentage, rounded half away from zero.
StripItemText strip_item_text(const tracking::AiAdviceItem& item);

// Width of the normal strip window for the advice, from an estimate of its texts: 96..520.
float ai_strip_width(const tracking::AiAdviceState& state);

inline constexpr float kStripHeight = 36;
inline constexpr LogicalSize kCompactStripSize{140, 132};

// The strip window's size: the compact panel at the right edge, or the normal strip.
LogicalSize strip_window_size(const tracking::AiAdviceState& state, bool compact);

}  // namespace vantorel::ai_overlay
