#pragma once

// What the console shares with the strip's follow thread: the latest strip geometry of a
// recognised frame, the wanted window size and look, and whether there is anything to show.

#include <mutex>
#include <optional>

#include "detector/strip_geometry.h"
#include "panel/corner_size.h"
#include "tracking/session_event.h"

namespace vantorel::ai_overlay {

struct StripContents {
  // Absent until the first recognised frame.
  std::optional<detector::StripGeometry> geometry;
  // Wanted size of the strip window, logical px.
  panel::LogicalSize size;
  // The compact panel at the right edge instead of the normal strip.
  bool compact = false;
  // Nothing to show: the strip stays hidden.
  bool hidden = true;
};

class StripShared {
 public:
  explicit StripShared(StripContents contents) : contents_(std::move(contents)) {}

  StripShared(const StripShared&) = delete;
  StripShared& operator=(const StripShared&) = delete;

  // Every recognised frame.
  void set_geometry(const detector::StripGeometry& geometry);
  // The advice or the strip's position changed; idle advice hides the strip.
  void set_layout(bool compact, panel::LogicalSize size, const tracking::AiAdviceState& state);

  // The follow thread's copy, used without the lock.
  StripContents contents() const;

 private:
  mutable std::mutex mutex_;
  StripContents contents_;
};

}  // namespace vantorel::ai_overlay
