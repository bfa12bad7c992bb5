/*
 * Checks `RoundTimer` on a hand-moved clock and on the steady one: when waits complete, and how
 * cancelling, destroying or losing a race ends them. Handlers run only when a test polls or runs
 * its `io_context`, so the tests first move the clock or cancel, then poll, then look at the
 * result.
 */
#include "tracking/round_clock.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <optional>
#include <string>

#include "base/latest_value_channel.h"
#include "tracking/testing/manual_clock.h"

namespace vantorel::tracking {
namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using std::chrono::milliseconds;
using testing_support::ManualClock;

// A timer on a clock moved by hand, driven by a local io_context so that "nothing has run yet"
// is a plain poll.
struct TimerBench {
  asio::io_context io;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  // Declared after `io` and `clock`, which it is built from. Members are destroyed in reverse
  // order, so the timer's destructor still finds both when it cancels.
  RoundTimer timer{io.get_executor(), clock, wait_purpose::tick};
  std::optional<boost::system::error_code> result;

  // Runs whatever is ready, and nothing that waits.
  void run() {
    // A poll that runs out of work leaves the context stopped, and without `restart` the next poll
    // would return at once.
    io.restart();
    io.poll();
  }

  void start(Duration after) {
    timer.expires_after(after);
    timer.async_wait([this](boost::system::error_code ec) { result = ec; });
  }
};

TEST(RoundClockTest, ManualWaitsCompleteWhenTheClockReachesThem) {
  struct Case {
    const char* name;
    Duration after;
    Duration moved;
    bool completes;
  } cases[] = {
      {"short of the deadline", milliseconds(200), milliseconds(199), false},
      {"at the deadline", milliseconds(200), milliseconds(200), true},
      {"far past it", milliseconds(200), std::chrono::hours(2), true},
      {"already due", Duration::zero(), Duration::zero(), true},
  };
  for (const auto& c : cases) {
    TimerBench b;
    b.start(c.after);
    // A wait that is already due completes as it is added, so the clock lists no deadline for it
    // even before it is moved.
    EXPECT_EQ(b.clock->next_deadline(wait_purpose::tick).has_value(), c.after > Duration::zero())
        << c.name;
    b.clock->advance(c.moved);
    b.run();
    EXPECT_EQ(b.result.has_value(), c.completes) << c.name;
    if (b.result) {
      // An `error_code` converts to false when there is no error, so this tells expiry from
      // cancellation.
      EXPECT_FALSE(*b.result) << c.name;
    }
  }
}

TEST(RoundClockTest, CancelledOrDestroyedTimerEndsItsWaitAsAborted) {
  TimerBench b;
  b.start(milliseconds(50));
  b.timer.cancel();
  b.run();
  ASSERT_TRUE(b.result.has_value());
  EXPECT_EQ(*b.result, asio::error::operation_aborted);
  EXPECT_FALSE(b.clock->next_deadline(wait_purpose::tick).has_value());
  b.clock->advance(milliseconds(60));  // nothing left to fire
  b.run();

  std::optional<boost::system::error_code> gone;
  {
    RoundTimer t(b.io.get_executor(), b.clock, wait_purpose::send);
    t.expires_after(milliseconds(5));
    // The timer is destroyed at the end of this block with its wait pending. The destructor
    // cancels it, and the handler runs in the poll that follows, so `gone` has to outlive the
    // timer.
    t.async_wait([&](boost::system::error_code ec) { gone = ec; });
  }
  b.run();
  EXPECT_EQ(gone, asio::error::operation_aborted);
}

TEST(RoundClockTest, ARaceCancelsTheTimerWaitItLost) {
  asio::io_context io;
  auto clock = std::make_shared<ManualClock>();
  auto channel = latest_value_channel<int>(0);
  std::string winner;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        RoundTimer timer(co_await asio::this_coro::executor, clock, wait_purpose::reconnect);
        timer.expires_after(milliseconds(300));
        // `||` cancels the slower operation and resumes when both have finished. Index 0 is the
        // timer, index 1 the channel.
        auto first = co_await (timer.async_wait(asio::use_awaitable) ||
                               channel.receiver.async_changed(asio::use_awaitable));
        winner = first.index() == 0 ? "timer" : "channel";
      },
      asio::detached);
  io.poll();
  // A zero limit is enough, because the poll above has already run the coroutine up to its wait.
  ASSERT_TRUE(clock->wait_for_waiter(wait_purpose::reconnect, milliseconds(0)));
  channel.sender.send(1);
  io.restart();
  io.poll();
  EXPECT_EQ(winner, "channel");
  EXPECT_FALSE(clock->next_deadline(wait_purpose::reconnect).has_value());
}

TEST(RoundClockTest, SkippedWaitsMoveTheClockToTheirDeadline) {
  TimerBench b;
  const Instant start = b.clock->now();
  b.clock->skip_waits_for(wait_purpose::tick);
  b.start(milliseconds(900));
  b.run();
  // The wait finishes without a call to `advance`, and the clock itself moves on by the 900 ms.
  EXPECT_EQ(b.result, boost::system::error_code());
  EXPECT_EQ(b.clock->now(), start + milliseconds(900));
  // Other waits still wait for the test.
  RoundTimer other(b.io.get_executor(), b.clock, wait_purpose::send);
  bool fired = false;
  other.expires_after(milliseconds(5));
  other.async_wait([&](boost::system::error_code) { fired = true; });
  b.run();
  // Only `tick` waits are skipped; this one is a `send` wait, so it stays pending and the clock
  // does not move.
  EXPECT_FALSE(fired);
  EXPECT_EQ(b.clock->now(), start + milliseconds(900));
}

TEST(RoundClockTest, SteadyClockWaitsOnTheRuntimeTimers) {
  asio::io_context io;
  RoundTimer timer(io.get_executor(), steady_round_clock(), wait_purpose::tick);
  EXPECT_FALSE(steady_round_clock()->keeps_waits());
  timer.expires_after(milliseconds(1));
  std::optional<boost::system::error_code> result;
  timer.async_wait([&](boost::system::error_code ec) { result = ec; });
  // Returns after the real millisecond has passed and the handler has run, as no other work is
  // left.
  io.run();
  EXPECT_EQ(result, boost::system::error_code());
  const Instant stamped = Clock::now();
  EXPECT_EQ(steady_round_clock()->from_steady(stamped), stamped);
}

}  // namespace
}  // namespace vantorel::tracking
