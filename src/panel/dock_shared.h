#pragma once

// The dock configuration shared between the console (which writes it) and the dock thread (which
// reads it every tick and writes the corner back after a drag). The lock is held only to copy or
// store fields, never across a window-system call.

#include <cstdint>
#include <mutex>

#include "panel/dock_config.h"

namespace vantorel::panel {

class DockShared {
 public:
  explicit DockShared(DockConfig config) : config_(config) {}

  DockShared(const DockShared&) = delete;
  DockShared& operator=(const DockShared&) = delete;

  // A whole new configuration (the panel's settings changed or it opened).
  void set_config(const DockConfig& config);
  // Each rebuild of the panel model.
  void set_columns(std::uint64_t columns);
  // The panel's fold and expand commands.
  void set_collapsed(bool collapsed);
  // The tray's show/hide command.
  void set_hidden(bool hidden);
  // The rack-only switch toggled from the panel or the hotkey, which hands over no whole
  // configuration (that would also unfold a folded panel).
  void set_rack_only(bool rack_only);

  // The dock thread's side.
  DockConfig config() const;
  void store_corner(bool corner_bottom, FloatPair corner_offset);

 private:
  mutable std::mutex mutex_;
  DockConfig config_;
};

}  // namespace vantorel::panel
