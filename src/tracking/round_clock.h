#pragma once

// The clock a tracking round reads and waits on. In the program it is the steady clock, and the
// waits are the runtime's own timers; tests give the round a clock they move by hand
// (testing/manual_clock.h), so that every deadline of a round falls exactly when they say.

#include "base/channel_waiters.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vantorel::tracking {

using Clock = std::chrono::steady_clock;
using Duration = Clock::duration;
using Instant = Clock::time_point;

// What a round waits for, as a clock moved by hand sees it.
namespace wait_purpose {
inline constexpr std::string_view tick = "tick";            // the connection loop's next turn
inline constexpr std::string_view send = "send";            // the limit of one send
inline constexpr std::string_view ready = "ready";          // the limit of the wait for Ready
inline constexpr std::string_view reconnect = "reconnect";  // the delay before a reconnection
}  // namespace wait_purpose

class RoundClock {
 public:
  virtual ~RoundClock() = default;

  virtual Instant now() const = 0;

  // The instant on this clock of one the steady clock gave: the account client stamps the
  // start of each request attempt on the steady clock.
  virtual Instant from_steady(Instant steady) const = 0;

  // Whether this clock keeps waits itself (`add_wait`) instead of leaving them to the runtime's
  // steady timers.
  virtual bool keeps_waits() const = 0;

  // Completes `waiter` (with no error) once the clock reaches `deadline`; `purpose` says what the
  // round waits for. Only called when `keeps_waits()`.
  virtual void add_wait(Instant deadline, std::string_view purpose,
                        std::shared_ptr<channel_detail::Waiter> waiter) = 0;
};

// The steady clock, shared by every round of the program.
const std::shared_ptr<RoundClock>& steady_round_clock();

// A one-shot timer on a round's clock, used like Asio's steady timer: set the deadline, then wait
// with any completion token (cancellable through it, or by `cancel` and the destructor, which
// complete the wait with `operation_aborted`). Use it from one strand.
class RoundTimer {
 public:
  RoundTimer(boost::asio::any_io_executor executor, std::shared_ptr<RoundClock> clock,
             std::string_view purpose);
  ~RoundTimer();
  RoundTimer(const RoundTimer&) = delete;
  RoundTimer& operator=(const RoundTimer&) = delete;

  void expires_at(Instant deadline);
  void expires_after(Duration d) { expires_at(clock_->now() + d); }
  Instant expiry() const { return deadline_; }

  // Completion signature void(boost::system::error_code).
  template <class Token>
  auto async_wait(Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code)>(
        [self = this](auto handler) { self->start(std::move(handler)); }, token);
  }

  void cancel();

 private:
  template <class Handler>
  void start(Handler handler) {
    if (!clock_->keeps_waits()) {
      steady_.async_wait(std::move(handler));
      return;
    }
    if constexpr (std::is_same_v<boost::asio::associated_executor_t<Handler>,
                                 boost::asio::system_executor>) {
      // As with Asio's timers, a handler without an executor of its own runs on the timer's.
      add_wait(boost::asio::bind_executor(steady_.get_executor(), std::move(handler)));
    } else {
      add_wait(std::move(handler));
    }
  }

  template <class Handler>
  void add_wait(Handler handler) {
    auto waiter = std::make_shared<channel_detail::HandlerWaiter<Handler>>(std::move(handler));
    waiter->connect_cancellation();
    pending_ = waiter;
    clock_->add_wait(deadline_, purpose_, std::move(waiter));
  }

  std::shared_ptr<RoundClock> clock_;
  std::string_view purpose_;
  boost::asio::steady_timer steady_;
  Instant deadline_{};
  // The last wait on a clock that keeps them. Not owned: the clock holds the wait, the wait
  // holds its handler, and the handler may own the coroutine frame this timer lives in.
  std::weak_ptr<channel_detail::Waiter> pending_;
};

}  // namespace vantorel::tracking
