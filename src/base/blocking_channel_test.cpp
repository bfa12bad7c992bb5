#include "base/blocking_channel.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>

namespace vantorel {
namespace {

using namespace std::chrono_literals;

// A safety net only: every wait below ends by an event long before it.
constexpr auto kLong = 10s;

TEST(BlockingChannel, TrySendRefusesWhenFullAndHandsTheValueBack) {
  auto [tx, rx] = make_blocking_channel<std::unique_ptr<int>>(1);
  EXPECT_EQ(tx.try_send(std::make_unique<int>(1)).status, TrySendStatus::Sent);
  auto full = tx.try_send(std::make_unique<int>(2));
  ASSERT_EQ(full.status, TrySendStatus::Full);
  ASSERT_TRUE(full.value && *full.value);
  EXPECT_EQ(**full.value, 2);
  auto got = rx.try_recv();
  ASSERT_EQ(got.status, RecvStatus::Received);
  EXPECT_EQ(**got.value, 1);
  EXPECT_EQ(rx.try_recv().status, RecvStatus::TimedOut);
}

TEST(BlockingChannel, SendWaitsUntilTheReceiverTakesThePreviousValue) {
  auto [tx, rx] = make_blocking_channel<int>(1);
  ASSERT_FALSE(tx.send(1).has_value());
  std::promise<void> second_sent;
  std::thread sender([&, tx = std::move(tx)]() mutable {
    EXPECT_FALSE(tx.send(2).has_value());
    second_sent.set_value();
  });
  auto done = second_sent.get_future();
  // The queue holds 1, so the second send cannot finish before the first value is taken.
  EXPECT_EQ(done.wait_for(0s), std::future_status::timeout);
  auto first = rx.recv_for(kLong);
  ASSERT_EQ(first.status, RecvStatus::Received);
  EXPECT_EQ(*first.value, 1);
  EXPECT_EQ(done.wait_for(kLong), std::future_status::ready);
  auto second = rx.recv_for(kLong);
  ASSERT_EQ(second.status, RecvStatus::Received);
  EXPECT_EQ(*second.value, 2);
  sender.join();
  // The only sender is gone: queued values were all taken, so the channel reads closed.
  EXPECT_EQ(rx.recv_for(kLong).status, RecvStatus::Closed);
}

TEST(BlockingChannel, DroppingTheReceiverWakesABlockedSender) {
  auto [tx, rx] = make_blocking_channel<std::string>(1);
  ASSERT_FALSE(tx.send("first").has_value());
  auto blocked = std::async(std::launch::async, [&tx] { return tx.send("second"); });
  { auto gone = std::move(rx); }
  auto back = blocked.get();
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, "second");
  EXPECT_TRUE(tx.is_closed());
  EXPECT_EQ(tx.try_send("third").status, TrySendStatus::Closed);
}

TEST(BlockingChannel, ReceiverSeesValuesSentBeforeTheLastSenderWentThenClosed) {
  auto [tx, rx] = make_blocking_channel<int>(2);
  auto copy = tx;
  ASSERT_FALSE(tx.send(7).has_value());
  { auto gone = std::move(tx); }
  // One sender remains: no close yet, just a time-out.
  EXPECT_EQ(rx.recv_for(0ms).status, RecvStatus::Received);
  EXPECT_EQ(rx.recv_for(1ms).status, RecvStatus::TimedOut);
  auto waiting = std::async(std::launch::async, [&rx] { return rx.recv_for(kLong).status; });
  { auto gone = std::move(copy); }
  EXPECT_EQ(waiting.get(), RecvStatus::Closed);
}

}  // namespace
}  // namespace vantorel
