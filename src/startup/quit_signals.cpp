/*
 * Turns SIGINT and SIGTERM into an ordinary callback on the Qt event loop. The signal handler just
 * writes a byte into a pipe; a socket notifier on the reading end then drains it and runs the
 * callback, where normal code is allowed. The handler finds the pipe through one global
 * descriptor, so one instance can exist at a time. Install it on a thread whose Qt event loop
 * runs, or the callback is not delivered.
 */
#include "startup/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

namespace vantorel::startup {

namespace {

// The pipe's writing end while an instance exists, else -1. Read by the handler.
std::atomic<int> g_write_end{-1};
// A lock inside a signal handler could deadlock with the code it interrupted.
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_quit_signal(int) {
  // The interrupted code may be about to read errno, which write can change.
  const int saved = errno;
  const int fd = g_write_end.load();
  if (fd >= 0) {
    const char byte = 1;
    // A full pipe already holds a wake-up: the byte is not needed.
    (void)::write(fd, &byte, 1);
  }
  errno = saved;
}

Result<void> set_handler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls of other threads go on as if nothing happened.
  action.sa_flags = SA_RESTART;
  if (::sigaction(signal, &action, nullptr) != 0) return fail(Error::from_errno(errno));
  return {};
}

}  // namespace

struct QuitSignals::State {
  int read_end = -1;
  int write_end = -1;
  std::unique_ptr<QSocketNotifier> notifier;
  std::function<void()> on_signal;

  ~State() {
    // The notifier must stop watching the descriptor before it is closed.
    notifier.reset();
    if (read_end >= 0) ::close(read_end);
    if (write_end >= 0) ::close(write_end);
  }
};

QuitSignals::QuitSignals(std::unique_ptr<State> state) : state_(std::move(state)) {}

Result<std::unique_ptr<QuitSignals>> QuitSignals::install(std::function<void()> on_signal) {
  auto state = std::make_unique<State>();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    return fail(Error::from_errno(errno).context("无法监听退出信号"));
  state->read_end = fds[0];
  state->write_end = fds[1];
  state->on_signal = std::move(on_signal);
  state->notifier = std::make_unique<QSocketNotifier>(state->read_end, QSocketNotifier::Read);
  State* s = state.get();
  QObject::connect(s->notifier.get(), &QSocketNotifier::activated, [s] {
    char buffer[64];
    bool any = false;
    while (::read(s->read_end, buffer, sizeof buffer) > 0) any = true;
    // Signals that arrive before the pipe is drained share one call.
    if (any && s->on_signal) s->on_signal();
  });
  int expected = -1;
  // Published before the handlers go in, so the first signal already finds the pipe. If another
  // instance holds the slot, this one's pipe is closed and the other is left as it was.
  if (!g_write_end.compare_exchange_strong(expected, state->write_end))
    return fail("退出信号已有人监听");
  for (int signal : {SIGINT, SIGTERM}) {
    if (auto set = set_handler(signal, on_quit_signal); !set) {
      (void)set_handler(SIGINT, SIG_DFL);
      g_write_end.store(-1);
      return fail(set.error().context("无法监听退出信号"));
    }
  }
  return std::unique_ptr<QuitSignals>(new QuitSignals(std::move(state)));
}

// Restores the default action, not an earlier handler; `state_` closes the pipe after this body.
QuitSignals::~QuitSignals() {
  (void)set_handler(SIGINT, SIG_DFL);
  (void)set_handler(SIGTERM, SIG_DFL);
  g_write_end.store(-1);
}

}  // namespace vantorel::startup
