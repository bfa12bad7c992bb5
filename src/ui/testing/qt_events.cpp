/*
 * Pumps Qt's event loop, either once or in short rounds until a condition holds.
 */
#include "ui/testing/qt_events.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace vantorel::ui::testing {

void process_qt_events(std::chrono::milliseconds at_most) {
  QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(at_most.count()));
}

bool process_qt_events_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer timer;
  timer.start();
  // The condition comes before the clock, so one that already holds succeeds even with a zero
  // limit.
  while (!done()) {
    if (timer.elapsed() > limit.count()) return false;
    process_qt_events();
  }
  return true;
}

}  // namespace vantorel::ui::testing
