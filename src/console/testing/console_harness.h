#pragma once

// The controller in a headless app with a virtual clock, against the fakes of every port. The
// console window is a real headless window opened by the start closure; the harness keeps only
// the controller's weak handle, so closing the window releases the controller as in the program.

#include <chrono>
#include <functional>
#include <string>

#include "console/console.h"
#include "console/testing/fake_ports.h"
#include "ui/testing/test_app.h"

namespace vantorel::console::fake {

inline StartOptions start_options(bool demo, std::optional<std::string> target = {},
                                  std::optional<std::filesystem::path> image = {}) {
  StartOptions o;
  o.demo = demo;
  o.target = std::move(target);
  o.image = std::move(image);
  return o;
}

class ConsoleHarness {
 public:
  ConsoleHarness() = default;

  // Runs the start closure with `options` (after the test has set the fakes up); `adjust` may
  // replace fakes with real ports.
  void start(StartOptions options = {}, const std::function<void(ConsolePorts&)>& adjust = {}) {
    ConsolePorts ports = world.ports();
    if (adjust) adjust(ports);
    weak = open_console_window(t.app(), std::move(options), std::move(ports));
    if (auto c = weak.upgrade()) window = c->read(t.app()).console_window;
    t.run_until_idle();
  }

  bool alive() const { return weak.upgrade().has_value(); }
  // The controller's state (the test must know it is alive).
  const Console& c() {
    auto strong = weak.upgrade();
    if (!strong) std::abort();
    return strong->read(t.app());
  }
  // Runs `f(Console&, Context&)` as an update, then lets the app settle.
  template <class F>
  void act(F&& f) {
    weak.update(t.app(), [&](Console& c, ui::Context<Console>& cx) { f(c, cx); });
    t.run_until_idle();
  }
  ui::Window* console_window() { return t.app().window(window); }
  // Runs the waiting jobs and lets their results reach the controller.
  void run_jobs() {
    while (world.jobs->run_all() > 0) t.run_until_idle();
    t.run_until_idle();
  }
  // Lets results that travel through the runtime's threads arrive; false when `done` still does
  // not hold after 10 s.
  bool settle_until(const std::function<bool()>& done) {
    return t.run_until(done, std::chrono::milliseconds(10000));
  }

  ui::testing::TestApp t;
  FakeWorld world;
  ui::WeakEntity<Console> weak;
  ui::WindowHandle window;
};

// Sends a frame on the newest capture worker and waits until the controller has stored it.
inline bool deliver_frame(ConsoleHarness& h, bool recognized,
                          std::vector<std::uint8_t> observation = {},
                          detector::StripGeometry strip = {}) {
  const auto* before = h.c().frame ? h.c().frame->preview.get() : nullptr;
  if (h.world.capture->last().frame(recognized, std::move(observation), std::move(strip)) !=
      SendStatus::sent)
    return false;
  return h.settle_until([&] { return h.c().frame && h.c().frame->preview.get() != before; });
}

// The console started, the login restore over, a session, a window capture with one recognised
// frame, and a round started from the start button.
inline void start_round_on_window(ConsoleHarness& h, platform::WindowId hwnd = 0x100) {
  if (!h.alive()) h.start();
  h.run_jobs();
  h.act([&](Console& c, auto& cx) {
    c.session_id = "login-1";
    c.start_capture({capture::CaptureSource::Window{candidate(hwnd, "微信小游戏 斗地主")}}, cx);
  });
  if (!deliver_frame(h, true, {1, 2, 3})) std::abort();
  h.act([](Console& c, auto& cx) { c.on_start_click(cx); });
}

// Counts the controller's redraw requests.
class NotifyCounter {
 public:
  NotifyCounter(ui::App& app, const ui::WeakEntity<Console>& console) {
    auto strong = console.upgrade();
    if (!strong) std::abort();
    entity_ = app.new_entity_value(State{});
    entity_.update(app, [&](State& s, ui::Context<State>& cx) {
      s.sub =
          cx.observe(*strong, [](State& s, ui::Entity<Console>, ui::Context<State>&) { ++s.n; });
    });
    app_ = &app;
  }
  int count() const { return entity_.read(*app_).n; }

 private:
  struct State {
    int n = 0;
    ui::Subscription sub;
  };
  ui::Entity<State> entity_;
  ui::App* app_ = nullptr;
};

}  // namespace vantorel::console::fake
