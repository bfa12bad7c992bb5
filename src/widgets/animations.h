#pragma once

#include "ui/clock.h"
#include "widgets/animation_store.h"

#include <optional>
#include <string_view>

namespace vantorel::ui {
class App;
class Window;
}  // namespace vantorel::ui

// The UI thread's animation store, shared by every window that renders on that thread: keys are
// prefixed by their owner ("seg:", "switch:", "count:", "picker:", ...). Each call reads the
// animation clock once. A root view that used animated values asks for another frame while
// `animations_running()` is true, so its window redraws until the last animation has finished.
namespace vantorel::widgets {

// This thread's store. Created on first use with animations on unless the environment variable
// VANTOREL_ANIMATIONS is "0", "off" or "false" (the desktop's own switch is read by whoever
// starts the UI, through `set_enabled`).
AnimationStore& animation_store();

// The clock the functions below read: the system's monotonic clock unless a scope is alive.
ui::Instant animation_now();

// Makes this thread's animations read `clock` (for example the app's, which tests make virtual)
// while the scope lives; the clock must outlive the scope.
class AnimationClockScope {
 public:
  explicit AnimationClockScope(const ui::Clock& clock);
  ~AnimationClockScope();
  AnimationClockScope(const AnimationClockScope&) = delete;
  AnimationClockScope& operator=(const AnimationClockScope&) = delete;

 private:
  const ui::Clock* previous_;
};

// Makes this thread's animations follow `app` while it lives: they read the app's clock (the
// virtual clock of a test app) and run only when `app.animations_enabled()`. The previous clock
// and switch come back when it ends. The program makes one for its app's lifetime, a test one
// beside its TestApp.
class AppAnimations {
 public:
  explicit AppAnimations(const ui::App& app);
  ~AppAnimations();
  AppAnimations(const AppAnimations&) = delete;
  AppAnimations& operator=(const AppAnimations&) = delete;

 private:
  AnimationClockScope clock_;
  bool previous_enabled_;
};

// Asks `window` to render again at the next display frame while any animation of this thread's
// store still moves; true when it asked. The root view of every window that shows animated values
// calls it in each render, after the widgets that read them; a window then redraws at the display's
// rate until the last animation of the shared store has finished, and not once more.
bool request_frame_while_animating(ui::Window& window);

float animate_to(std::string_view key, std::optional<float> initial, float target,
                 const AnimationSpec& spec);
float animate_on_change(std::string_view key, std::string_view value, const AnimationSpec& spec);
std::optional<float> animated_value(std::string_view key);
bool animations_running();
void forget_animation(std::string_view key);

}  // namespace vantorel::widgets
