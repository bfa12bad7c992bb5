#pragma once

// The size of each listed window as the window picker page shows it (" · 1280 × 720"). The window
// system is asked once per listing of the windows, on the UI thread, and the answers are kept in
// the controller until the list is refreshed; a window that cannot be read shows no size.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/window_candidate.h"
#include "console/console.h"
#include "platform/window_system.h"

namespace vantorel::console_view {

// Reads the outer rectangles of windows: one answer per id, none for a window that cannot be read.
using WindowRectReader = std::function<std::vector<std::optional<platform::WindowRect>>(
    std::span<const platform::WindowId>)>;

// The window system's answers, over one connection of the calling thread; all none when the
// display cannot be reached.
std::vector<std::optional<platform::WindowRect>> read_window_rects(
    std::span<const platform::WindowId> windows);

// Makes the picker page of this thread read rectangles with `reader` while the scope lives.
class WindowRectReaderScope {
 public:
  explicit WindowRectReaderScope(WindowRectReader reader);
  ~WindowRectReaderScope();
  WindowRectReaderScope(const WindowRectReaderScope&) = delete;
  WindowRectReaderScope& operator=(const WindowRectReaderScope&) = delete;
  // The innermost scope's reader of this thread, or null.
  static const WindowRectReader* current();

 private:
  WindowRectReader reader_;
  WindowRectReaderScope* previous_;
};

// Asks for the rectangles of the listed windows the controller has no answer for yet.
void read_missing_window_rects(console::Console& console);

// " · " + width + " × " + height of the window's outer rectangle as read for this listing; empty
// when it could not be read.
std::string window_size_suffix(const console::Console& console,
                               const capture::WindowCandidate& candidate);

}  // namespace vantorel::console_view
