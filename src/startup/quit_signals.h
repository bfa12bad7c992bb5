#pragma once

// SIGINT and SIGTERM as a request to quit, delivered on the UI thread. The handler only writes a
// byte to a pipe of its own (all it may safely do); the UI thread's event loop watches the pipe's
// other end and runs the callback there.

#include <functional>
#include <memory>

#include "base/error.h"

namespace vantorel::startup {

class QuitSignals {
 public:
  // Installs the handlers. Needs the Qt application object; one instance at a time. Each signal
  // that arrives later runs `on_signal` once on the UI thread (signals that arrive together may
  // run it once).
  static Result<std::unique_ptr<QuitSignals>> install(std::function<void()> on_signal);
  // Gives both signals their default action back.
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  struct State;
  explicit QuitSignals(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vantorel::startup
