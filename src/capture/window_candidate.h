#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/window_system.h"

namespace vantorel::capture {

// One top-level window offered to the user as the game table.
struct WindowCandidate {
  std::string title;  // never blank
  std::string exe;    // executable base name, ASCII letters lowered; empty when unknown
  platform::WindowId hwnd = 0;
  std::uint32_t pid = 0;
  bool is_mini_game = false;

  // The candidate for one window, or nothing when the window is not to be offered (gone, owned
  // by this program, the desktop, untitled, or its title is not valid text). Opens a connection of
  // its own.
  static std::optional<WindowCandidate> from_hwnd(platform::WindowId hwnd);
  // The same on a connection the calling thread already holds.
  static std::optional<WindowCandidate> from_hwnd(platform::WindowSystem& windows,
                                                  platform::WindowId hwnd);

  // Whether the window can still be captured as this candidate: shown (or minimised), a normal
  // top-level window, and owned by the same process. Opens a connection of its own.
  bool is_valid() const;

  friend bool operator==(const WindowCandidate&, const WindowCandidate&) = default;
};

// Lowers A–Z only, whatever the locale.
std::string ascii_lower(std::string_view text);

// Whether a window with this executable name and title is a mini-game host's window.
bool is_mini_game(std::string_view exe, std::string_view title);

// Whether a title keeps a window out of the list: empty, only white space, or the desktop's.
bool title_is_skipped(std::string_view title);

// Builds a candidate from what a window reports, in the order the rules read it: the pid (0
// skips), the title (nothing skips: not valid text), the skip rules, then the executable name,
// read only for a window that is kept.
std::optional<WindowCandidate> candidate_from_facts(platform::WindowId hwnd, std::uint32_t pid,
                                                    const std::optional<std::string>& title,
                                                    std::uint32_t own_pid,
                                                    const std::function<std::string()>& read_exe);

// Mini-game windows first, then by title byte by byte; equal keys keep their order.
void sort_candidates(std::vector<WindowCandidate>& candidates);

// The desktop's windows that may be chosen as the table, in the order the picker shows them.
Result<std::vector<WindowCandidate>> list_window_candidates();

}  // namespace vantorel::capture
