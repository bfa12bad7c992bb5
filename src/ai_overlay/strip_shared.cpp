/*
 * Guards one StripContents with a mutex: each setter overwrites just its own fields, so geometry
 * and layout may arrive in either order, and a reader gets a whole copy taken under the same lock.
 */
#include "ai_overlay/strip_shared.h"

namespace vantorel::ai_overlay {

void StripShared::set_geometry(const detector::StripGeometry& geometry) {
  std::lock_guard lock(mutex_);
  contents_.geometry = geometry;
}

void StripShared::set_layout(bool compact, panel::LogicalSize size,
                             const tracking::AiAdviceState& state) {
  const bool idle = std::holds_alternative<tracking::AiAdviceState::Idle>(state.value);
  std::lock_guard lock(mutex_);
  contents_.compact = compact;
  contents_.size = size;
  contents_.hidden = idle;
}

StripContents StripShared::contents() const {
  std::lock_guard lock(mutex_);
  return contents_;
}

}  // namespace vantorel::ai_overlay
