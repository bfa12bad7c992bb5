/*
 * Tests the queue through its three kinds of operation: those that return at once, those awaited
 * in a coroutine, and those that block a thread. Many tests end a sender by moving it into a short
 * inner scope, whose closing brace destroys it and lowers the sender count. Where threads race,
 * the expected result is the same whichever side runs first, so no test needs a sleep to set the
 * order.
 */
#include "base/async_queue.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vantorel {
namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using namespace std::chrono_literals;

// A safety net only: every wait below ends by an event long before it.
constexpr auto kLong = 10s;

TEST(AsyncQueueTest, TrySendRefusesWhenFullAndAfterReceiverLeft) {
  auto [tx, rx] = bounded_queue<int>(1);
  EXPECT_EQ(tx.try_send(1), SendStatus::sent);
  EXPECT_EQ(tx.try_send(2), SendStatus::full);  // a reset is dropped while one waits
  EXPECT_EQ(rx.try_receive().item, 1);
  EXPECT_EQ(tx.try_send(3), SendStatus::sent);
  // The sender shares ownership of the queue state, so it can still read the closed flag after the
  // receiver has let go.
  rx.close();
  EXPECT_EQ(tx.try_send(4), SendStatus::closed);
  EXPECT_TRUE(tx.is_closed());
}

TEST(AsyncQueueTest, ReplacingSendKeepsOnlyTheNewestOfItsKind) {
  auto q = unbounded_queue<std::string>();
  const auto is_state = [](const std::string& item) { return item.starts_with("state"); };
  // "state 2" takes out "state 1" before going in behind "b", and "state 3" then takes out "state
  // 2". The newest state therefore ends up last, not at the place of the first one.
  for (const char* item : {"a", "state 1", "b", "state 2", "c", "state 3"}) {
    const std::string text = item;
    const auto status =
        is_state(text) ? q.sender.try_send_replacing(text, is_state) : q.sender.try_send(text);
    ASSERT_EQ(status, SendStatus::sent);
  }
  std::vector<std::string> received;
  while (auto r = q.receiver.try_receive().item) received.push_back(*r);
  EXPECT_EQ(received, (std::vector<std::string>{"a", "b", "c", "state 3"}));
  // Nothing waiting: the next one simply goes in; a full bounded queue still refuses.
  EXPECT_EQ(q.sender.try_send_replacing("state 4", is_state), SendStatus::sent);
  EXPECT_EQ(q.receiver.try_receive().item, "state 4");
  auto [tx, rx] = bounded_queue<std::string>(1);
  ASSERT_EQ(tx.try_send("x"), SendStatus::sent);
  // The predicate does not match "x", so nothing is taken out and the single place stays occupied.
  EXPECT_EQ(tx.try_send_replacing("state", is_state), SendStatus::full);
  // Here the predicate matches "x". Removal comes before the capacity check, so "y" fits into a
  // queue that was full.
  EXPECT_EQ(tx.try_send_replacing("y", [](const std::string&) { return true; }), SendStatus::sent);
  EXPECT_EQ(rx.try_receive().item, "y");
  rx.close();
  EXPECT_EQ(tx.try_send_replacing("z", is_state), SendStatus::closed);
}

TEST(AsyncQueueTest, ReceiverTakesQueuedItemsBeforeSeeingTheEnd) {
  auto q = unbounded_queue<std::string>();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(q.sender.try_send(std::to_string(i)), SendStatus::sent);
  // The copy raises the sender count to two, so dropping the original leaves the queue open.
  auto copy = q.sender;
  { auto gone = std::move(q.sender); }
  EXPECT_FALSE(q.receiver.is_closed());  // a copy of the sender still lives
  { auto gone = std::move(copy); }
  // The last sender is gone by now, yet the five items come out first; `closed` is reported only
  // once nothing is queued.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(q.receiver.try_receive().item, std::to_string(i));
  auto last = q.receiver.try_receive();
  EXPECT_FALSE(last.item);
  EXPECT_TRUE(last.closed);
}

TEST(AsyncQueueTest, AwaitableSendWaitsForRoomAndEndsWhenReceiverDrops) {
  asio::io_context io;
  auto q = bounded_queue<int>(1);
  std::vector<bool> results;
  ASSERT_EQ(q.sender.try_send(0), SendStatus::sent);
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        results.push_back(co_await q.sender.send(1));  // waits: the queue is full
        results.push_back(co_await q.sender.send(2));  // waits again, then the receiver leaves
      },
      asio::detached);
  // Runs the coroutine up to its first wait. Item 0 fills the queue, so no send has finished yet.
  io.poll();
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(q.receiver.try_receive().item, 0);
  io.poll();
  io.poll();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0]);
  // Closing drops the queued 1, which empties the queue, but the waiting send checks for a gone
  // receiver before it checks for room and so returns false.
  q.receiver.close();
  io.run();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_FALSE(results[1]);
}

TEST(AsyncQueueTest, ItemsFromManyThreadsArriveInEachSendersOrder) {
  auto q = bounded_queue<int>(3);
  constexpr int kPerThread = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    // Each thread owns a counted copy of the sender, and the copy goes away with the thread's
    // function.
    threads.emplace_back([tx = q.sender, t]() mutable {
      for (int i = 0; i < kPerThread; ++i) ASSERT_TRUE(tx.send_blocking(t * kPerThread + i));
    });
  }
  { auto gone = std::move(q.sender); }
  std::vector<int> last(3, -1);
  int count = 0;
  while (auto item = q.receiver.receive_blocking()) {
    // Items encode their sender: thread 1 sends 2000 to 3999, so 2005 / 2000 gives 1. Values from
    // one thread must rise, while the threads may interleave freely. The start value -1 lets item
    // 0 pass.
    const int t = *item / kPerThread;
    EXPECT_GT(*item, last[t]);
    last[t] = *item;
    ++count;
  }
  // Joined only after draining: with room for three items, the threads could not finish while
  // nobody receives.
  for (auto& th : threads) th.join();
  EXPECT_EQ(count, 3 * kPerThread);
}

// Plain threads (the capture worker and its frame queue) use the blocking operations.
TEST(AsyncQueueTest, BlockingSendWaitsUntilTheReceiverTakesThePreviousItem) {
  // `unique_ptr` cannot be copied, so this also shows that items are moved through the queue.
  auto q = bounded_queue<std::unique_ptr<int>>(1);
  ASSERT_TRUE(q.sender.send_blocking(std::make_unique<int>(1)));
  std::promise<void> second_sent;
  // The thread takes over the only sender, so its end closes the queue for the last check.
  std::thread sender([&, tx = std::move(q.sender)]() mutable {
    EXPECT_TRUE(tx.send_blocking(std::make_unique<int>(2)));
    second_sent.set_value();
  });
  auto done = second_sent.get_future();
  // The queue holds 1, so the second send cannot finish before the first item is taken.
  EXPECT_EQ(done.wait_for(0s), std::future_status::timeout);
  auto first = q.receiver.receive_for(kLong);
  ASSERT_TRUE(first.item);
  EXPECT_EQ(**first.item, 1);
  EXPECT_EQ(done.wait_for(kLong), std::future_status::ready);
  auto second = q.receiver.receive_for(kLong);
  ASSERT_TRUE(second.item);
  EXPECT_EQ(**second.item, 2);
  sender.join();
  // The only sender is gone and every item was taken: the queue reads closed.
  EXPECT_TRUE(q.receiver.receive_for(kLong).closed);
}

TEST(AsyncQueueTest, DroppingTheReceiverWakesABlockedSender) {
  auto q = bounded_queue<std::string>(1);
  ASSERT_TRUE(q.sender.send_blocking("first"));
  // The second send may start before or after the receiver goes. If it is already waiting it is
  // woken, and if it starts later it sees the closed flag; both give false.
  auto blocked = std::async(std::launch::async, [&q] { return q.sender.send_blocking("second"); });
  { auto gone = std::move(q.receiver); }
  EXPECT_FALSE(blocked.get());
  EXPECT_TRUE(q.sender.is_closed());
  EXPECT_EQ(q.sender.try_send("third"), SendStatus::closed);
}

TEST(AsyncQueueTest, ReceiveForTimesOutWhileASenderLivesAndWakesWhenTheLastGoes) {
  auto q = bounded_queue<int>(2);
  auto copy = q.sender;
  ASSERT_TRUE(q.sender.send_blocking(7));
  { auto gone = std::move(q.sender); }
  // The condition is checked before any waiting, so a zero timeout still takes an item that is
  // there.
  EXPECT_EQ(q.receiver.receive_for(0ms).item, 7);
  // One sender remains: no end yet, just a time-out.
  auto timed_out = q.receiver.receive_for(1ms);
  EXPECT_FALSE(timed_out.item || timed_out.closed);
  // If the last sender goes before this wait begins, the closed flag is already set and the call
  // returns without waiting.
  auto waiting = std::async(std::launch::async, [&q] { return q.receiver.receive_for(kLong); });
  { auto gone = std::move(copy); }
  auto last = waiting.get();
  EXPECT_FALSE(last.item);
  EXPECT_TRUE(last.closed);
}

TEST(AsyncQueueTest, AsyncReceiveOnTwoThreadRuntimeGetsEveryItemThenEnd) {
  asio::io_context io;
  auto q = unbounded_queue<int>();
  int sum = 0;
  bool ended = false;
  // Spawned before the threads start, because `run` returns at once when the context has no work.
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        for (;;) {
          std::optional<int> item = co_await q.receiver.receive();
          if (!item) break;
          // A plain int is enough: one coroutine does all the adding, and the test reads the sum
          // after both joins.
          sum += *item;
        }
        ended = true;
      },
      asio::detached);
  std::thread runner([&] { io.run(); });
  std::thread runner2([&] { io.run(); });
  for (int i = 1; i <= 100; ++i) q.sender.try_send(i);
  // Closing keeps what is queued, so the coroutine still receives all of 1 to 100, which add up to
  // 5050, before it sees the end.
  q.sender.close();
  runner.join();
  runner2.join();
  EXPECT_TRUE(ended);
  EXPECT_EQ(sum, 5050);
}

TEST(AsyncQueueTest, WaitReadyCancelledLeavesItemInQueue) {
  asio::io_context io;
  auto q = bounded_queue<int>(1);
  // 99 is neither alternative's index, so a coroutine that never finished would show up in the
  // check.
  std::size_t winner = 99;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        asio::steady_timer timer(io, std::chrono::milliseconds(1));
        // `||` finishes with the first wait to succeed and cancels the other: index 0 is the
        // queue, 1 the timer. Nothing is sent before `run` returns, so the timer wins.
        auto r = co_await (q.receiver.async_wait_ready(asio::use_awaitable) ||
                           timer.async_wait(asio::use_awaitable));
        winner = r.index();
      },
      asio::detached);
  io.run();
  EXPECT_EQ(winner, 1u);
  // The cancelled wait only watched for readiness and took nothing, so a later item is still there
  // for an ordinary receive.
  q.sender.try_send(5);
  EXPECT_TRUE(q.receiver.is_ready());
  EXPECT_EQ(q.receiver.try_receive().item, 5);
}

}  // namespace
}  // namespace vantorel
