/*
 * Exercises the latest-value channel from one thread, from plain threads and from Asio coroutines.
 * The tests rest on one comparison: a receiver has a change when the shared version is above the
 * one it last marked as seen, or when the sender is closed. The threaded tests leave the order of
 * send and wait open, because a wait checks that condition first and cannot miss an earlier send.
 */
#include "base/latest_value_channel.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace vantorel {
namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

TEST(LatestValueChannelTest, NewerValueReplacesUnreadOneAndCountsAsChange) {
  auto [tx, rx] = latest_value_channel<std::optional<int>>(std::nullopt);
  EXPECT_FALSE(rx.has_changed());
  tx.send(1);
  tx.send(2);
  tx.send(3);
  EXPECT_TRUE(rx.has_changed());
  // Three sends bring the version to 3 and leave only the last value; reading it marks version 3
  // as seen, so the two earlier ones are never delivered.
  EXPECT_EQ(rx.borrow_and_update(), 3);
  EXPECT_FALSE(rx.has_changed());
  // The same value again is still a new publication.
  tx.send(3);
  EXPECT_TRUE(rx.has_changed());
}

TEST(LatestValueChannelTest, CopyKeepsSeenVersionSoAnEarlierValueIsSeenAtOnce) {
  auto [tx, rx] = latest_value_channel<bool>(false);
  tx.send(true);
  // The copy takes over seen version 0 while the channel is already at 1, so the change is there
  // without another send.
  LatestValueReceiver<bool> watch = rx;  // made later, from a receiver that never looked
  EXPECT_TRUE(watch.has_changed());
  EXPECT_TRUE(watch.borrow_and_update());
  EXPECT_FALSE(watch.has_changed());
  EXPECT_TRUE(rx.has_changed());  // the original is untouched by its copy
}

TEST(LatestValueChannelTest, SenderGoneIsAChangeAndClosed) {
  auto ch = latest_value_channel<int>(7);
  auto rx = ch.receiver;
  EXPECT_FALSE(rx.is_closed());
  { auto gone = std::move(ch.sender); }
  // The move left `ch.sender` without a channel, so the end of the block closed it through `gone`.
  // The version is still 0; the closing alone counts as the change, and the last value stays
  // readable.
  EXPECT_TRUE(rx.has_changed());
  EXPECT_TRUE(rx.is_closed());
  EXPECT_EQ(rx.current(), 7);
}

TEST(LatestValueChannelTest, EveryAsyncWaiterIsWokenBySendFromAnotherThread) {
  asio::io_context io;
  auto [tx, rx] = latest_value_channel<int>(0);
  std::atomic<int> woken = 0;
  for (int i = 0; i < 3; ++i) {
    // Each coroutine owns a copy of the receiver, so one marking the value as seen does not take
    // the change away from the others. The lambda is mutable because borrow_and_update writes to
    // that copy.
    asio::co_spawn(
        io,
        [&, r = rx]() mutable -> asio::awaitable<void> {
          co_await r.async_changed(asio::use_awaitable);
          EXPECT_EQ(r.borrow_and_update(), 42);
          ++woken;
        },
        asio::detached);
  }
  std::thread sender([&] {
    // Give the waiters no ordering guarantee: the send may come before or after they register.
    tx.send(42);
  });
  io.run();
  sender.join();
  EXPECT_EQ(woken, 3);
}

TEST(LatestValueChannelTest, BlockingWaitWakesOnSendAndOnClose) {
  auto ch = latest_value_channel<int>(0);
  auto rx = ch.receiver;
  std::thread t([&] { ch.sender.send(5); });
  rx.wait_changed();
  EXPECT_EQ(rx.borrow_and_update(), 5);
  t.join();
  // Version 1 has just been marked as seen and the sender is still open, so this wait can only
  // time out.
  EXPECT_FALSE(rx.wait_changed_for(std::chrono::milliseconds(1)));
  std::thread closer([&] { ch.sender.close(); });
  // No value is sent this time; the closing is what ends the wait.
  rx.wait_changed();
  EXPECT_TRUE(rx.is_closed());
  closer.join();
}

TEST(LatestValueChannelTest, WaitCancelledByAwaitableOrLeavesValueForLater) {
  asio::io_context io;
  auto [tx, rx] = latest_value_channel<int>(0);
  bool timer_won = false;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        asio::steady_timer timer(io, std::chrono::milliseconds(1));
        // The || operator cancels the wait that loses. Nothing is sent, so the timer must win, and
        // index 1 of the result stands for the second operand.
        auto r = co_await (rx.async_changed(asio::use_awaitable) ||
                           timer.async_wait(asio::use_awaitable));
        timer_won = r.index() == 1;
      },
      asio::detached);
  io.run();
  EXPECT_TRUE(timer_won);
  // Many cancelled waits do not pile up, and a later send still wakes a new waiter.
  for (int i = 0; i < 1000; ++i) {
    // run() leaves the context stopped once it is out of work; without a restart the next run()
    // would return at once.
    io.restart();
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          // A timer of zero seconds is due immediately, so the round ends by cancelling the
          // channel wait.
          asio::steady_timer timer(io, std::chrono::seconds(0));
          co_await (rx.async_changed(asio::use_awaitable) || timer.async_wait(asio::use_awaitable));
        },
        asio::detached);
    io.run();
  }
  tx.send(9);
  io.restart();
  int got = 0;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        // The value was sent before this wait starts, so it completes on the version check: 1
        // against the 0 that `rx` has still seen.
        co_await rx.async_changed(asio::use_awaitable);
        got = rx.borrow_and_update();
      },
      asio::detached);
  io.run();
  EXPECT_EQ(got, 9);
}

}  // namespace
}  // namespace vantorel
