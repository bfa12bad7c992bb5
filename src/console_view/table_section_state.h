#pragma once

// What the table section and the window picker page derive from the controller on every frame.

#include "console/console.h"

namespace vantorel::console_view::table_section {

// A round is tracked, or the demonstration shows its panel.
inline bool tracking(const console::Console& c) { return c.round || (c.demo && c.panel); }

// Frames of a capture arrive and one is held, and no window is being picked on the screen.
inline bool live(const console::Console& c) {
  return (c.capture_status == console::CaptureStatus::PictureFrames ||
          c.capture_status == console::CaptureStatus::WindowFrames) &&
         c.frame && !c.picking_on_screen;
}

// The login view, the rules dialog or the update dialog covers the window.
inline bool overlay_open(const console::Console& c) { return c.modal_open(); }

}  // namespace vantorel::console_view::table_section
