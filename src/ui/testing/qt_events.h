#pragma once

#include <chrono>
#include <functional>

namespace vantorel::ui::testing {

// Runs the Qt event loop of an app with real windows (window-system events, posted closures,
// timers) once, waiting at most `at_most` for something to happen.
void process_qt_events(std::chrono::milliseconds at_most = std::chrono::milliseconds(5));
// Runs it until `done` holds, at most `limit` of real time: false when the limit passed first,
// so that a test fails instead of hanging.
bool process_qt_events_until(const std::function<bool()>& done,
                             std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace vantorel::ui::testing
