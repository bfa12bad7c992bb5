#pragma once

#include "ui/app.h"
#include "ui/window.h"

#include <QImage>
#include <memory>
#include <string>
#include <string_view>

namespace vantorel::ui::testing {

// Answers file prompts when a test says so; remembers what was asked.
class FakePathPrompt final : public PathPrompt {
 public:
  void prompt_for_paths(const PathPromptOptions& options,
                        std::function<void(PathPromptAnswer)> answer) override {
    asked_.push_back(options);
    pending_.push_back(std::move(answer));
  }
  const std::vector<PathPromptOptions>& asked() const { return asked_; }
  std::size_t pending() const { return pending_.size(); }
  // Answers the oldest open prompt; false when none is open.
  bool answer(PathPromptAnswer a);
  bool choose(std::vector<std::string> paths) {
    return answer(std::optional<std::vector<std::string>>(std::move(paths)));
  }
  bool cancel() { return answer(std::optional<std::vector<std::string>>()); }

 private:
  std::vector<PathPromptOptions> asked_;
  std::vector<std::function<void(PathPromptAnswer)>> pending_;
};

struct TestAppOptions {
  bool animations = true;
};

// The app without Qt windows: a virtual clock, windows as headless surfaces of a given size,
// and explicit pumping. Tests drive windows by id path and read dumps and painted images.
class TestApp {
 public:
  explicit TestApp(TestAppOptions options = {});
  ~TestApp();

  App& app() { return *app_; }
  VirtualClock& clock() { return *clock_; }
  MemoryClipboard& clipboard() { return *clipboard_; }
  FakePathPrompt& path_prompt() { return *path_prompt_; }

  template <class F>
  Window& open_window(Size size, F&& build_root) {
    WindowOptions o;
    o.size = size;
    auto h = app_->open_window(o, std::forward<F>(build_root));
    Window* w = app_->window(*h);
    run_until_idle();
    return *w;
  }

  // Runs posted closures, due timers, effects and frames until nothing is left to do now.
  void run_until_idle();
  // Moves the virtual clock forward, firing the timers that fall due on the way in order.
  void advance(Duration d);
  // Waits (in real time, as a safety net bounded by `timeout`) until `done` holds, running
  // whatever other threads post meanwhile.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // ---- driving by id path (see Window::find). Each returns false when the element is missing.
  bool hover(Window& w, std::string_view path);
  bool click(Window& w, std::string_view path, int count = 1);
  bool mouse_down(Window& w, std::string_view path, MouseButton b = MouseButton::left);
  bool mouse_up(Window& w, std::string_view path, MouseButton b = MouseButton::left);
  bool scroll(Window& w, std::string_view path, float dy);
  // The centre of the element in window coordinates.
  std::optional<Point> center_of(Window& w, std::string_view path);

  // ---- keyboard. The window becomes the active one first, as when the user works in it.
  // Presses and releases one keystroke ("shift-tab", "ctrl-a", "enter"); false when the text
  // is no keystroke. A printable key types its character (upper case with shift).
  bool key(Window& w, std::string_view keystroke);
  // Types each character of `text` as a key of its own.
  void type_text(Window& w, std::string_view text);
  // An input-method change, as the platform's input method delivers it.
  void ime(Window& w, const InputMethodEvent& event);
  void activate(Window& w);
  // The id path of the focused element ("" when nothing rendered has the focus).
  std::string focused(Window& w);

  std::string dump(Window& w);
  QImage screenshot(Window& w);

 private:
  std::shared_ptr<VirtualClock> clock_;
  std::shared_ptr<MemoryClipboard> clipboard_;
  std::shared_ptr<FakePathPrompt> path_prompt_;
  std::unique_ptr<App> app_;
};

// Compares `actual` with the golden file `name` under `dir`; with VANTOREL_UPDATE_GOLDEN=1 in
// the environment it rewrites the file instead. Returns an empty string when they match, else a
// description of the difference.
std::string compare_golden(const std::string& dir, const std::string& name,
                           const std::string& actual);

}  // namespace vantorel::ui::testing
