#include "startup/normal_start.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "assets/assets.h"
#include "console/console.h"
#include "console/production_ports.h"
#include "console_view/console_view.h"
#include "platform/linux/x11_init.h"
#include "platform/overlay_platform.h"
#include "platform/process_clock.h"
#include "settings/settings_window.h"
#include "startup/build_info.h"
#include "startup/login_factory.h"
#include "startup/quit_signals.h"
#include "tray/qt_tray.h"
#include "ui/app.h"
#include "widgets/animations.h"

namespace vantorel::startup {

namespace {

console::ProductionParts production_parts() {
  console::ProductionParts parts;
  // The process's tray outlives everything; the controller only borrows it.
  parts.tray =
      std::shared_ptr<platform::TrayPort>(&tray::process_tray(), [](platform::TrayPort*) {});
  parts.overlay_platform = [](std::shared_ptr<const platform::OverlayScale> scale) {
    return platform::overlay_platform_factory(std::move(scale));
  };
  parts.login = make_login_factory();
  parts.render = console_view::render_console;
  parts.open_settings_window = settings::open_settings_window;
  parts.build_number = build_number();
  return parts;
}

// With VANTOREL_REPORT_START set, one line on standard error once the console window's first
// frame is on the screen: how long that took from the process's start (which the system counts
// in 10 ms ticks) and from the start of this function, and the resident memory then.
void report_first_frame(ui::App& app, std::chrono::steady_clock::time_point began) {
  const char* wanted = std::getenv("VANTOREL_REPORT_START");
  if (wanted == nullptr || *wanted == '\0') return;
  const auto handles = app.windows();
  ui::Window* window = handles.empty() ? nullptr : app.window(handles.back());
  if (window == nullptr) return;
  window->after_next_screen_paint([began] {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const auto since_start = platform::time_since_process_start();
    const auto resident = platform::resident_bytes();
    std::fprintf(stderr,
                 "start report: first console frame %lld ms after the process started, %lld ms "
                 "after the normal start, resident %llu KiB\n",
                 since_start ? static_cast<long long>(since_start->count()) : -1LL,
                 static_cast<long long>(
                     duration_cast<milliseconds>(std::chrono::steady_clock::now() - began).count()),
                 resident ? static_cast<unsigned long long>(*resident / 1024) : 0ULL);
  });
}

}  // namespace

void run_normal_start(StartOptions options) {
  const auto began = std::chrono::steady_clock::now();
  ui::App app;
  // Qt's application object has connected to the display and put its own X error handlers in
  // place of ours.
  platform::linux_x11::install_error_handlers();
  app.set_asset_source(std::make_shared<assets::Assets>());
  // The animations follow the app's clock and the desktop's animation setting while it runs.
  widgets::AppAnimations animations(app);
  std::unique_ptr<QuitSignals> signals;
  app.run([&](ui::App& a) {
    auto console = console::open_console_window(a, std::move(options),
                                                console::make_production_ports(production_parts()));
    if (!console.upgrade()) return;  // said on standard error; the application is quitting
    report_first_frame(a, began);
    auto installed = QuitSignals::install([&a, console] {
      // Once the controller is gone the application is already on its way out.
      const bool told = console.update(
          a, [](console::Console& c, ui::Context<console::Console>& cx) { c.on_quit_signal(cx); });
      if (!told) a.quit();
    });
    if (installed) {
      signals = std::move(*installed);
    } else {
      std::fprintf(stderr, "%s\n", installed.error().full_text().c_str());
    }
  });
  // The handlers go before the application they post into.
  signals.reset();
}

}  // namespace vantorel::startup
