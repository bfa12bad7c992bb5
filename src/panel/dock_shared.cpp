/*
 * Guards one DockConfig with a mutex: setters replace the whole of it or single fields, and
 * readers get a copy that later changes do not affect.
 */
#include "panel/dock_shared.h"

namespace vantorel::panel {

// Overwrites the stored corner and the folded state too.
void DockShared::set_config(const DockConfig& config) {
  std::lock_guard lock(mutex_);
  config_ = config;
}

void DockShared::set_columns(std::uint64_t columns) {
  std::lock_guard lock(mutex_);
  config_.columns = columns;
}

void DockShared::set_collapsed(bool collapsed) {
  std::lock_guard lock(mutex_);
  config_.collapsed = collapsed;
}

void DockShared::set_hidden(bool hidden) {
  std::lock_guard lock(mutex_);
  config_.hidden = hidden;
}

void DockShared::set_rack_only(bool rack_only) {
  std::lock_guard lock(mutex_);
  config_.rack_only = rack_only;
}

DockConfig DockShared::config() const {
  std::lock_guard lock(mutex_);
  return config_;
}

// Both fields change under one lock, so config() cannot pair a new corner with an old offset.
void DockShared::store_corner(bool corner_bottom, FloatPair corner_offset) {
  std::lock_guard lock(mutex_);
  config_.corner_bottom = corner_bottom;
  config_.corner_offset = corner_offset;
}

}  // namespace vantorel::panel
