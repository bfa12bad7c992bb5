/*
 * Fills the controller's map of window rectangles for listed windows that have no entry yet, and
 * turns an entry into caption text. Rectangles come from the thread's innermost reader scope if
 * one lives, otherwise from the window system. The fill has to run before the caption text is
 * asked for, because the text comes from the map alone.
 */
#include "console_view/window_picker_sizes.h"

namespace vantorel::console_view {

namespace {
thread_local WindowRectReaderScope* current_scope = nullptr;
}  // namespace

std::vector<std::optional<platform::WindowRect>> read_window_rects(
    std::span<const platform::WindowId> windows) {
  std::vector<std::optional<platform::WindowRect>> out(windows.size());
  auto connection = platform::WindowSystem::open();
  if (!connection) return out;
  for (std::size_t i = 0; i < windows.size(); ++i) out[i] = connection->outer_rect(windows[i]);
  return out;
}

WindowRectReaderScope::WindowRectReaderScope(WindowRectReader reader)
    : reader_(std::move(reader)), previous_(current_scope) {
  current_scope = this;
}

// Scopes must end in the reverse order of their making, or this puts back a pointer to a scope
// that is already gone.
WindowRectReaderScope::~WindowRectReaderScope() { current_scope = previous_; }

const WindowRectReader* WindowRectReaderScope::current() {
  return current_scope ? &current_scope->reader_ : nullptr;
}

void read_missing_window_rects(console::Console& console) {
  std::vector<console::WindowKey> keys;
  std::vector<platform::WindowId> ids;
  for (const capture::WindowCandidate& c : console.windows) {
    const auto key = console::WindowKey::of(c);
    if (console.window_rects.contains(key)) continue;
    keys.push_back(key);
    ids.push_back(c.hwnd);
  }
  if (ids.empty()) return;
  const WindowRectReader* reader = WindowRectReaderScope::current();
  auto rects = reader ? (*reader)(ids) : read_window_rects(ids);
  // A reader may answer short: three ids with two answers leave the third empty instead of reading
  // past the end.
  rects.resize(ids.size());
  // Unreadable windows are stored too, as empty entries, so the contains() check above skips them
  // on the next call.
  for (std::size_t i = 0; i < keys.size(); ++i) console.window_rects[keys[i]] = rects[i];
}

std::string window_size_suffix(const console::Console& console,
                               const capture::WindowCandidate& candidate) {
  auto it = console.window_rects.find(console::WindowKey::of(candidate));
  if (it == console.window_rects.end() || !it->second) return {};
  const platform::WindowRect& r = *it->second;
  if (r.width <= 0 || r.height <= 0) return {};
  return " · " + std::to_string(r.width) + " × " + std::to_string(r.height);
}

}  // namespace vantorel::console_view
