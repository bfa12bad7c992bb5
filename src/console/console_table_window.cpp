// Choosing the table window: the picker with its automatic choice, the window list, thumbnails
// and icons fetched in the background, and picking the window with a click on the screen.

#include <chrono>
#include <utility>

#include "console/console.h"
#include "console/console_tasks.h"
#include "console/console_texts.h"
#include "console/ui_waits.h"

namespace vantorel::console {

namespace {
// The limit passed to pick_clicked_window for one pick on the screen. picking_on_screen stays set
// until that call returns, and on_pick_screen_click ignores clicks meanwhile.
constexpr auto kPickLimit = std::chrono::seconds(20);
using IconList = std::vector<std::pair<WindowKey, capture::IconBitmap>>;
}  // namespace

ui::Task thumbnail_task(WeakConsole weak, ui::App& app, std::shared_ptr<JobRunner> jobs,
                        std::shared_ptr<CapturePort> capture, capture::WindowCandidate candidate) {
  // The job holds its own reference to the port and its own copy of the candidate, so it needs
  // nothing from the controller while it runs.
  std::function<Result<BgraImage>()> work = [capture, candidate] {
    return capture->grab_window_frame(candidate);
  };
  auto job = job_result(app, jobs, work);
  auto grabbed = co_await job;
  // A failed grab leaves the window uncached, so the next refresh tries again.
  if (!grabbed) co_return;
  auto image = ui::from_bgra(std::make_shared<const BgraImage>(std::move(*grabbed)));
  weak.update(app, [&](Console& c, ui::Context<Console>& cx) {
    c.thumbnail_cache[WindowKey::of(candidate)] = std::move(image);
    cx.notify();
  });
}

// One job reads the icons of the whole list, so they appear together with a single notify. A
// window without an icon is left out of the result and stays uncached, so the next refresh asks
// for it again.
ui::Task window_icons_task(WeakConsole weak, ui::App& app, std::shared_ptr<JobRunner> jobs,
                           std::shared_ptr<CapturePort> capture,
                           std::vector<capture::WindowCandidate> candidates) {
  std::function<IconList()> work = [capture, candidates] {
    IconList out;
    for (const auto& c : candidates)
      if (auto icon = capture->window_icon_rgba(c)) out.emplace_back(WindowKey::of(c), *icon);
    return out;
  };
  auto job = job_result(app, jobs, work);
  auto icons = co_await job;
  weak.update(app, [&](Console& c, ui::Context<Console>& cx) {
    for (auto& [key, icon] : icons)
      c.icon_cache[key] = ui::make_bgra_image(capture::kIconSide, capture::kIconSide,
                                              std::vector<std::uint8_t>(icon.begin(), icon.end()));
    cx.notify();
  });
}

ui::Task pick_on_screen_task(WeakConsole weak, ui::App& app, std::shared_ptr<JobRunner> jobs,
                             std::shared_ptr<CapturePort> capture,
                             ui::WindowHandle console_window) {
  std::function<std::optional<capture::WindowCandidate>()> work = [capture] {
    return capture->pick_clicked_window(kPickLimit);
  };
  auto job = job_result(app, jobs, work);
  auto picked = co_await job;
  if (!weak.update(app, [&](Console& c, ui::Context<Console>& cx) {
        // Cleared whether or not a window was picked. If it stayed set, on_pick_screen_click and
        // on_table_chooser_click would keep returning early.
        c.picking_on_screen = false;
        if (picked)
          c.start_capture(capture::CaptureSource{capture::CaptureSource::Window{*picked}}, cx);
        cx.notify();
      }))
    co_return;
  // Brings back the window that pick_window_on_screen minimized. It is looked up by handle because
  // it may have closed during the wait.
  if (ui::Window* w = app.window(console_window)) w->activate();
}

// The automatic start must come last: a capture that starts closes the picker, so picker_open has
// to be set before it, and the choice needs the list that refresh_windows has just read.
void Console::open_window_picker(ui::Context<Console>& cx) {
  show_other_windows = false;
  picker_selection = table_window;
  picker_open = true;
  refresh_windows(cx);
  std::vector<capture::WindowCandidate> games;
  for (const auto& c : windows)
    if (c.is_mini_game) games.push_back(c);
  // With two games the choice is left to the user. A captured picture leaves table_window empty,
  // so a sole game is still taken then.
  if (games.size() == 1 && !table_window)
    start_capture(capture::CaptureSource{capture::CaptureSource::Window{games.front()}}, cx);
}

// The listing itself is a direct call; only pictures and icons are fetched by jobs. If it fails,
// the old list stays and the fetches below still run over it.
void Console::refresh_windows(ui::Context<Console>& cx) {
  window_rects.clear();
  auto listed = ports_.capture->list_window_candidates();
  if (!listed) {
    error = texts::kListWindowsFailed + listed.error().full_text();
  } else {
    windows = std::move(*listed);
    error.reset();
  }
  // Only finished pictures count as cached. Two refreshes before the first result therefore grab
  // the same window twice, and the later picture replaces the earlier one.
  for (const auto& c : windows)
    if (c.is_mini_game && !thumbnail_cache.contains(WindowKey::of(c)))
      thumbnail_task(cx.weak_entity(), cx.app(), ports_.jobs, ports_.capture, c);
  load_window_icons(windows, cx);
  cx.notify();
}

void Console::load_window_icons(std::vector<capture::WindowCandidate> candidates,
                                ui::Context<Console>& cx) {
  std::erase_if(candidates, [&](const capture::WindowCandidate& c) {
    return icon_cache.contains(WindowKey::of(c));
  });
  if (candidates.empty()) return;
  window_icons_task(cx.weak_entity(), cx.app(), ports_.jobs, ports_.capture, std::move(candidates));
}

// Does not check for a pick already under way; on_pick_screen_click does that before calling. The
// flag and the minimizing take effect at once, before the job runs.
void Console::pick_window_on_screen(ui::Context<Console>& cx) {
  picking_on_screen = true;
  if (ui::Window* w = console_window_ptr(cx.app())) w->minimize();
  pick_on_screen_task(cx.weak_entity(), cx.app(), ports_.jobs, ports_.capture, console_window);
  cx.notify();
}

void Console::on_change_table_click(ui::Context<Console>& cx) {
  if (modal_open() || round) return;
  open_window_picker(cx);
}

// The card opens the picker only when no picture of a table is there or awaited, whereas
// on_change_table_click also opens it while frames arrive.
void Console::on_table_chooser_click(ui::Context<Console>& cx) {
  if (modal_open() || round || picking_on_screen) return;
  if (capture_status == CaptureStatus::WaitingFirstFrame) return;
  // The status alone is not enough: without a stored frame the click still opens the picker.
  if ((capture_status == CaptureStatus::PictureFrames ||
       capture_status == CaptureStatus::WindowFrames) &&
      frame)
    return;
  open_window_picker(cx);
}

bool Console::has_other_windows() const {
  for (const auto& c : windows)
    if (!c.is_mini_game) return true;
  return false;
}

// With no other windows listed, the click only reads the list again and leaves the flag alone, so
// windows found by that refresh need a second click to show.
void Console::on_toggle_others_click(ui::Context<Console>& cx) {
  if (!has_other_windows()) {
    refresh_windows(cx);
    return;
  }
  show_other_windows = !show_other_windows;
  cx.notify();
}

void Console::on_pick_screen_click(ui::Context<Console>& cx) {
  // One wait at a time; during a round a picked window could not be captured anyway.
  if (picking_on_screen || round) return;
  pick_window_on_screen(cx);
}

}  // namespace vantorel::console
