// SIGINT and SIGTERM reach the UI thread as a callback, through Qt's event loop.

#include "startup/quit_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace vantorel::startup {
namespace {

// Runs Qt's event loop until `done` holds, at most 5 s.
bool pump_until(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 5000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

void (*handler_of(int signal))(int) {
  struct sigaction now {};
  ::sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

TEST(QuitSignals, EachSignalRunsTheCallbackOnTheLoopAndTheDefaultsComeBack) {
  static int argc = 1;
  static char name[] = "quit_signals_test";
  static char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  int calls = 0;
  {
    auto signals = QuitSignals::install([&] { ++calls; });
    ASSERT_TRUE(signals) << signals.error().full_text();
    EXPECT_FALSE(QuitSignals::install([] {})) << "one listener at a time";
    for (int signal : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(signal);
      const int before = calls;
      ASSERT_EQ(::raise(signal), 0);
      EXPECT_EQ(calls, before) << "nothing runs inside the handler";
      EXPECT_TRUE(pump_until([&] { return calls == before + 1; }));
    }
  }
  EXPECT_EQ(handler_of(SIGTERM), SIG_DFL);
  EXPECT_EQ(handler_of(SIGINT), SIG_DFL);
  // A later listener may take over.
  auto again = QuitSignals::install([&] { calls += 10; });
  ASSERT_TRUE(again);
  ASSERT_EQ(::raise(SIGTERM), 0);
  EXPECT_TRUE(pump_until([&] { return calls == 12; }));
}

}  // namespace
}  // namespace vantorel::startup
