#pragma once

// The controller's ports as the program runs them: the account API and the desktop's keyring,
// tracking rounds on the runtime, the capture and window list, prefs.json, the runtime's pool for
// blocking work, standard error, the card panel and AI strip windows, and the overlay threads
// over the window system, and the updater on the runtime. What lives above or beside the
// controller (the tray, the login view, the console pages, the settings window) comes in through
// `ProductionParts`; what is not given there is a stand-in that does nothing (no tray, no login
// view, no overlay threads), so `vantorel --demo` and `--image` run without an account service
// or a model. The updater checks nothing without an account service or in demonstration mode.

#include <functional>
#include <memory>

#include "console/console_ports.h"
#include "detector/recognition.h"
#include "platform/overlay_platform.h"
#include "tracking/round.h"

namespace vantorel::console {

// Opens the window-system connection of one overlay thread, on that thread, for an overlay window
// drawn at `scale`.
using OverlayPlatformOpener =
    std::function<platform::OverlayPlatformFactory(std::shared_ptr<const platform::OverlayScale>)>;

struct ProductionParts {
  std::shared_ptr<TrayPort> tray;
  // The card panel and AI strip views; the program's own when empty.
  std::shared_ptr<OverlayViews> overlay_views;
  // Without it no overlay thread starts: the panel and strip stay where they opened.
  OverlayPlatformOpener overlay_platform;
  // The updater's services; the real ones on the shared runtime when empty.
  std::shared_ptr<update::UpdateServices> update;
  std::shared_ptr<LoginFactory> login;
  ConsoleRenderer render;
  SettingsWindowOpener open_settings_window;
  std::int64_t build_number = 0;
  // The detector of the capture workers; the program's model when empty.
  detector::DetectorFactory make_detector;
  // Node settings of every round (tests shrink the timings).
  tracking::RoundOptions round_options;
};

ConsolePorts make_production_ports(ProductionParts parts);

// The real services one by one, for tests that mix them with fakes.
std::shared_ptr<AccountPort> make_api_account_port();
std::shared_ptr<SessionPort> make_runtime_session_port(tracking::RoundOptions options = {});
std::shared_ptr<CapturePort> make_system_capture_port(detector::DetectorFactory make_detector = {});
std::shared_ptr<PrefsStore> make_file_prefs_store();
std::shared_ptr<JobRunner> make_blocking_pool_jobs();
std::shared_ptr<Diagnostics> make_stderr_diagnostics();
// Null without an opener.
std::shared_ptr<OverlayThreads> make_overlay_threads(OverlayPlatformOpener open_platform);

}  // namespace vantorel::console
