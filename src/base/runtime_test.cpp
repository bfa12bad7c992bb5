/*
 * Checks that the shared runtime resumes coroutines on its own worker threads, that two of them
 * run at the same time, and that blocking work goes to a separate pool. Tests that hand over work
 * get the answer back through block_on or a promise, so they wait until it has run.
 */
#include "base/runtime.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <future>
#include <latch>
#include <set>
#include <thread>

namespace vantorel {
namespace {

namespace asio = boost::asio;

TEST(Runtime, IsOneSharedInstance) { EXPECT_EQ(&tracking_runtime(), &tracking_runtime()); }

TEST(Runtime, RunsCoroutinesOnItsWorkers) {
  auto on_worker = block_on([]() -> asio::awaitable<bool> {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    // The wait suspends the coroutine, so the check below is made after a resumption through the
    // executor.
    timer.expires_after(std::chrono::milliseconds(1));
    co_await timer.async_wait(asio::use_awaitable);
    co_return tracking_runtime().on_worker_thread();
  }());
  EXPECT_TRUE(on_worker);
  EXPECT_FALSE(tracking_runtime().on_worker_thread());
}

TEST(Runtime, HasTwoWorkersThatRunAtOnce) {
  // Two handlers that each wait for the other can only finish when two threads serve the context.
  std::latch both(2);
  std::promise<std::set<std::thread::id>> done;
  std::mutex mutex;
  std::set<std::thread::id> ids;
  std::atomic<int> finished{0};
  for (int i = 0; i < 2; ++i) {
    asio::post(tracking_runtime().executor(), [&] {
      both.arrive_and_wait();
      std::lock_guard lock(mutex);
      ids.insert(std::this_thread::get_id());
      // The second handler to take the lock brings the count to 2 and publishes the set, which
      // holds both ids by then, so the promise is set once.
      if (++finished == 2) done.set_value(ids);
    });
  }
  // The set drops duplicate ids, so a size of 2 means two distinct threads.
  EXPECT_EQ(done.get_future().get().size(), 2u);
}

TEST(Runtime, BlockingPoolIsApartFromTheWorkers) {
  std::promise<bool> result;
  // The handler itself asks which kind of thread it is on, since the answer depends on the calling
  // thread.
  asio::post(tracking_runtime().blocking_pool(),
             [&] { result.set_value(tracking_runtime().on_worker_thread()); });
  EXPECT_FALSE(result.get_future().get());
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

TEST(Runtime, RunBlockingUsesThePoolAndComesBack) {
  auto [in_pool, back_on_worker] = block_on([]() -> boost::asio::awaitable<std::pair<bool, bool>> {
    // The lambda answers from the thread it is run on; the line after it asks again once the
    // coroutine has resumed.
    const bool pool = co_await run_blocking([] { return !tracking_runtime().on_worker_thread(); });
    co_return std::pair{pool, tracking_runtime().on_worker_thread()};
  }());
  EXPECT_TRUE(in_pool);
  EXPECT_TRUE(back_on_worker);
}

}  // namespace
}  // namespace vantorel
