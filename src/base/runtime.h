#pragma once

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <type_traits>
#include <utility>

namespace vantorel {

// The process-wide asynchronous runtime: one io_context run by two worker threads, which carries
// every HTTP request and tracking session, and a separate pool for blocking calls (credential
// store, other system calls that may wait) so that those never stall the workers.
class Runtime {
 public:
  static constexpr int kWorkerThreads = 2;
  static constexpr int kBlockingThreads = 2;

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  boost::asio::io_context::executor_type executor() { return io_.get_executor(); }
  boost::asio::io_context& io_context() { return io_; }
  boost::asio::thread_pool& blocking_pool() { return blocking_; }

  // True on one of the two worker threads.
  bool on_worker_thread() const;

 private:
  friend Runtime& tracking_runtime();
  Runtime();

  struct Workers;
  boost::asio::io_context io_;
  boost::asio::thread_pool blocking_;
  Workers* workers_;
};

// Built on first use by whichever thread asks first; a failure to start it ends the process, since
// nothing that talks to the services could run without it.
Runtime& tracking_runtime();

// Runs a coroutine on the runtime and waits for its result. For callers outside the runtime (tests,
// start-up code, the UI thread when it must wait); never call it from a worker thread.
template <class T>
T block_on(boost::asio::awaitable<T> task) {
  return boost::asio::co_spawn(tracking_runtime().executor(), std::move(task),
                               boost::asio::use_future)
      .get();
}

// Runs `work` (a blocking call) on the runtime's pool for blocking work and resumes the awaiting
// coroutine on its own executor with the result.
//
// GCC 12 destroys a capturing lambda written inside a co_await expression twice: name the lambda
// first (`auto work = [..] {..}; co_await run_blocking(std::move(work));`).
template <class F>
boost::asio::awaitable<std::invoke_result_t<F&>> run_blocking(F work) {
  using R = std::invoke_result_t<F&>;
  auto initiate = [work = std::move(work)](auto handler) mutable {
    boost::asio::post(tracking_runtime().blocking_pool(),
                      [work = std::move(work), handler = std::move(handler)]() mutable {
                        R result = work();
                        auto executor = boost::asio::get_associated_executor(handler);
                        boost::asio::post(executor, [handler = std::move(handler),
                                                     result = std::move(result)]() mutable {
                          std::move(handler)(std::move(result));
                        });
                      });
  };
  co_return co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(R)>(
      std::move(initiate), boost::asio::use_awaitable);
}

}  // namespace vantorel
