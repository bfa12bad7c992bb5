/*
 * Turns desktop windows into the candidates offered as the game table, and orders them.
 * list_window_candidates opens one connection, filters the top-level handles and gives each
 * remaining one to from_hwnd, which gathers pid and title. candidate_from_facts then applies the
 * skip rules to those plain values and reaches the executable name through a callback. The name is
 * lowered before is_mini_game sees it, because that comparison is case-sensitive.
 */
#include "capture/window_candidate.h"

#include <algorithm>
#include <array>

namespace vantorel::capture {

namespace {

// Compared with the whole stem, so entries must be lower case and carry no ".exe".
constexpr std::array<std::string_view, 4> kMiniGameHosts = {"wechatappex", "weixinappex",
                                                            "wechatapphost", "weixinapphost"};
constexpr std::array<std::string_view, 2> kMiniGameTitleMarks = {"微信小游戏", "微信小程序"};

// Decodes one UTF-8 code point at `at` (the text is known to be valid), advancing `at`.
char32_t next_code_point(std::string_view text, std::size_t& at) {
  const auto c = static_cast<unsigned char>(text[at]);
  // The lead byte gives the number of continuation bytes. For U+3000, bytes E3 80 80: extra is 2,
  // cp starts at 3, becomes 0xC0, then 0x3000.
  int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
  char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
  ++at;
  // The size check ends the loop at the end of the text; the first byte has no such check, so
  // callers must pass `at` below the size.
  for (; extra > 0 && at < text.size(); --extra, ++at) {
    cp = (cp << 6) | (static_cast<unsigned char>(text[at]) & 0x3F);
  }
  return cp;
}

// Unicode's White_Space set, independent of locale. Zero-width space (U+200B) is not in it, so a
// title holding one is not blank.
bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_mini_game(std::string_view exe, std::string_view title) {
  // Only the view shrinks, and repeated suffixes all go: "wechatappex.exe.exe" becomes
  // "wechatappex".
  std::string_view stem = exe;
  while (stem.ends_with(".exe")) stem.remove_suffix(4);
  if (std::find(kMiniGameHosts.begin(), kMiniGameHosts.end(), stem) != kMiniGameHosts.end()) {
    return true;
  }
  // A mark anywhere in the title is enough, whatever the executable, even an empty name.
  return std::any_of(kMiniGameTitleMarks.begin(), kMiniGameTitleMarks.end(),
                     [&](std::string_view mark) { return title.find(mark) != title.npos; });
}

bool title_is_skipped(std::string_view title) {
  if (title == "Program Manager") return true;
  std::size_t at = 0;
  while (at < title.size()) {
    // One visible character keeps the title; an empty title never enters the loop and is skipped.
    if (!is_white_space(next_code_point(title, at))) return false;
  }
  return true;
}

std::optional<WindowCandidate> candidate_from_facts(platform::WindowId hwnd, std::uint32_t pid,
                                                    const std::optional<std::string>& title,
                                                    std::uint32_t own_pid,
                                                    const std::function<std::string()>& read_exe) {
  // The missing title must be ruled out before `*title` is read below.
  if (pid == 0 || !title) return std::nullopt;
  if (pid == own_pid || title_is_skipped(*title)) return std::nullopt;
  WindowCandidate candidate;
  candidate.title = *title;
  candidate.exe = ascii_lower(read_exe());
  candidate.hwnd = hwnd;
  candidate.pid = pid;
  candidate.is_mini_game = is_mini_game(candidate.exe, candidate.title);
  return candidate;
}

void sort_candidates(std::vector<WindowCandidate>& candidates) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const WindowCandidate& a, const WindowCandidate& b) {
                     // Differing flags mean exactly one is true, so returning a's flag puts the
                     // mini-game first.
                     if (a.is_mini_game != b.is_mini_game) return a.is_mini_game;
                     return a.title < b.title;
                   });
}

std::optional<WindowCandidate> WindowCandidate::from_hwnd(platform::WindowSystem& windows,
                                                          platform::WindowId hwnd) {
  const auto pid = windows.window_pid(hwnd);
  // A failed pid query becomes 0 and is treated like a window without an owner.
  const std::uint32_t first_pid = pid ? *pid : 0;
  if (first_pid == 0) return std::nullopt;
  // The desktop itself is never a table, whatever it is called (a click on the background finds
  // it as the window under the pointer).
  if (windows.is_desktop_window(hwnd)) return std::nullopt;
  const auto title = windows.window_title(hwnd);
  // The lambda borrows `windows` and `hwnd`; candidate_from_facts calls it before returning and
  // does not keep it.
  return candidate_from_facts(hwnd, first_pid, title, platform::current_process_id(), [&] {
    // The owner is asked again for the executable; the record keeps the first answer.
    const auto again = windows.window_pid(hwnd);
    // A failed lookup yields an empty name, which still leaves the window listed.
    return again ? platform::process_executable_name(*again) : std::string();
  });
}

std::optional<WindowCandidate> WindowCandidate::from_hwnd(platform::WindowId hwnd) {
  auto windows = platform::WindowSystem::open();
  if (!windows) return std::nullopt;
  return from_hwnd(*windows, hwnd);
}

// Failing to connect or enumerate is an error for the caller, while a single unsuitable window is
// just left out.
Result<std::vector<WindowCandidate>> list_window_candidates() {
  auto windows = platform::WindowSystem::open();
  if (!windows) return fail(windows.error());
  auto handles = windows->top_level_windows();
  if (!handles) return fail(handles.error());
  std::vector<WindowCandidate> candidates;
  for (const platform::WindowId hwnd : *handles) {
    if (!windows->is_capturable_top_level(hwnd)) continue;
    if (auto candidate = WindowCandidate::from_hwnd(*windows, hwnd)) {
      candidates.push_back(std::move(*candidate));
    }
  }
  sort_candidates(candidates);
  return candidates;
}

}  // namespace vantorel::capture
