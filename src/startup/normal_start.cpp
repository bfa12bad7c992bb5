#include "startup/normal_start.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "assets/assets.h"
#include "console/console.h"
#include "console/production_ports.h"
#include "console_view/console_view.h"
#include "platform/linux/x11_init.h"
#include "platform/overlay_platform.h"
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

}  // namespace

void run_normal_start(StartOptions options) {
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
