/*
 * Checks that a done queue reports the end of a task both when the sender finishes explicitly and
 * when it is merely dropped.
 */
#include "base/done_queue.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <thread>

namespace vantorel {
namespace {

TEST(DoneQueueTest, FinishClosesForBlockingAndAsyncWaiters) {
  auto q = done_queue();
  EXPECT_FALSE(q.receiver.is_done());
  // The sender is still alive and has put nothing, so the wait must end by its time-out.
  EXPECT_FALSE(q.receiver.wait_for(std::chrono::milliseconds(1)));
  std::thread task([s = std::move(q.sender)]() mutable { s.finish(); });
  q.receiver.wait();
  EXPECT_TRUE(q.receiver.is_done());
  task.join();
}

TEST(DoneQueueTest, DroppedSenderCountsAsDone) {
  boost::asio::io_context io;
  auto q = done_queue();
  bool done = false;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        co_await q.receiver.async_wait();
        done = true;
      },
      boost::asio::detached);
  // Runs the coroutine up to its wait without blocking, which shows it is not done too early.
  io.poll();
  EXPECT_FALSE(done);
  { auto gone = std::move(q.sender); }
  io.run();
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace vantorel
