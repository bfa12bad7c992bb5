/*
 * Runs a one-shot timer either on Asio's steady timer or on a clock that keeps its own waits, as
 * `keeps_waits` decides. Without a given clock, a timer uses the shared steady one.
 */
#include "tracking/round_clock.h"

#include <boost/asio/error.hpp>

namespace vantorel::tracking {

namespace {

class SteadyRoundClock final : public RoundClock {
 public:
  Instant now() const override { return Clock::now(); }
  Instant from_steady(Instant steady) const override { return steady; }
  bool keeps_waits() const override { return false; }
  void add_wait(Instant, std::string_view, std::shared_ptr<channel_detail::Waiter>) override {}
};

}  // namespace

const std::shared_ptr<RoundClock>& steady_round_clock() {
  static const std::shared_ptr<RoundClock> clock = std::make_shared<SteadyRoundClock>();
  return clock;
}

RoundTimer::RoundTimer(boost::asio::any_io_executor executor, std::shared_ptr<RoundClock> clock,
                       std::string_view purpose)
    : clock_(clock ? std::move(clock) : steady_round_clock()),
      purpose_(purpose),
      steady_(std::move(executor)) {}

RoundTimer::~RoundTimer() { cancel(); }

void RoundTimer::expires_at(Instant deadline) {
  cancel();
  deadline_ = deadline;
  // A clock that keeps waits receives `deadline_` when the wait starts, so the deadline must be
  // set first.
  if (!clock_->keeps_waits()) steady_.expires_at(deadline);
}

void RoundTimer::cancel() {
  steady_.cancel();
  // `pending_` is emptied before completing, so a second cancel finds nothing. `lock` gives null
  // once the waiter is gone.
  if (auto pending = std::exchange(pending_, {}).lock()) {
    pending->complete(boost::asio::error::operation_aborted);
  }
}

}  // namespace vantorel::tracking
