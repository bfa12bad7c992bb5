#pragma once

// A round clock for tests: it stands still until the test moves it, and then completes every wait
// that has fallen due, so a test decides exactly when each deadline of a round passes instead of
// waiting for it. The account client and the sockets keep to real time; as the clock does not move
// while they work, whatever they stamp counts as now.
//
//   auto clock = std::make_shared<ManualClock>();
//   ... start a round with `timings.clock = clock` ...
//   ASSERT_TRUE(clock->wait_for_waiter(wait_purpose::tick));  // the loop waits for its next turn
//   clock->advance(timings.ack_limit);                         // its acknowledgement is now late

#include "tracking/round_clock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantorel::tracking::testing_support {

class ManualClock final : public RoundClock {
 public:
  ManualClock() = default;

  Instant now() const override;
  Instant from_steady(Instant) const override { return now(); }
  bool keeps_waits() const override { return true; }
  void add_wait(Instant deadline, std::string_view purpose,
                std::shared_ptr<channel_detail::Waiter> waiter) override;

  // Moves the clock forward (never back) and completes every wait due by then.
  void advance(Duration d);
  void advance_to(Instant t);

  // Blocks the calling thread until a wait for `purpose` is pending, for at most `limit` of real
  // time; false when none came.
  bool wait_for_waiter(std::string_view purpose,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // The earliest pending wait for `purpose`.
  std::optional<Instant> next_deadline(std::string_view purpose) const;

  // From now on a wait for `purpose` moves the clock to its deadline as soon as it starts, for
  // rounds whose test has no interest in that wait (the reconnect delays, say).
  void skip_waits_for(std::string_view purpose);

 private:
  struct Wait {
    Instant deadline;
    std::string purpose;
    std::shared_ptr<channel_detail::Waiter> waiter;
  };
  // Takes out, under the lock, every wait due at `now_` or ended otherwise.
  std::vector<std::shared_ptr<channel_detail::Waiter>> take_due_locked();

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  // Starts well after the epoch so that "now minus something" stays meaningful.
  Instant now_ = Instant() + std::chrono::hours(1);
  std::vector<Wait> waits_;
  std::set<std::string, std::less<>> skipped_;
};

}  // namespace vantorel::tracking::testing_support
