#pragma once

// The pieces of vantorel_screen_probe, a one-shot X client that scenarios use to look at the screen
// and to act on it as a user would. Each part prints one JSON value on standard output.

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace vantorel::screen_probe {

// Top-level windows from the bottom of the stacking order to the top, each with its client
// window (the one that carries WM_STATE, inside the window manager's frame), title, class, pid,
// geometry of client and frame, window types, states and map state. Unmapped windows without
// WM_STATE (hidden helper windows) are left out unless `all`.
std::string list_windows(Display* display, bool all);

// The children of `window`, recursively, with their geometry on the screen and map state.
std::string window_tree(Display* display, Window window);

// The window owning a selection (0 for none), the active window, the screen's size.
std::string selection_owner(Display* display, const std::string& selection);
std::string active_window(Display* display);
std::string screen_size(Display* display);

// What the screen shows in a rectangle (the whole screen when `width` is 0) as a PNG file.
std::string screenshot(Display* display, const std::string& file, int x, int y, int width,
                       int height);

// Waits until what the screen shows in a rectangle changes: reads it once, prints the line
// "ready" (so that a caller can make its change only then), reads it again about every 2 ms and
// answers {"changed_us": <monotonic clock, microseconds>, "reads": <n>} at the first read that
// differs, or an error after `timeout_ms`.
std::string watch_change(Display* display, int x, int y, int width, int height, int timeout_ms);

// Pointer and keys through XTest. Key combinations are keysym names joined by "+" with the
// modifiers first: "ctrl+alt+r", "shift+Tab", "Return", "space". Text is typed character by
// character; a character the keyboard lacks is mapped onto a spare key code for its press.
// Each returns {"ok": true} once the server has taken the events, or {"error": "..."}.
std::string pointer_move(Display* display, int x, int y);
std::string pointer_button(Display* display, int x, int y, int button, bool press, bool release);
std::string pointer_drag(Display* display, int x1, int y1, int x2, int y2, int steps, int button);
std::string press_keys(Display* display, const std::string& combination);
std::string type_text(Display* display, const std::string& utf8);

// Window manager requests as a pager or a title bar makes them (_NET_ACTIVE_WINDOW,
// WM_CHANGE_STATE to iconic, _NET_CLOSE_WINDOW).
std::string activate_window(Display* display, Window window);
std::string iconify_window(Display* display, Window window);
std::string close_window(Display* display, Window window);

// JSON text helpers shared by the parts.
std::string json_string(const std::string& text);
std::string json_error(const std::string& text);

}  // namespace vantorel::screen_probe
