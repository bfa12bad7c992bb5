/*
 * Starts, runs and stops the threads behind the process-wide runtime. The constructor gives each
 * worker a loop around io_context::run, and a work guard keeps run from returning while there is
 * nothing to do. tracking_runtime builds the single instance on first use, and the destructor
 * stops the workers before the blocking pool.
 */
#include "base/runtime.h"

#include <boost/asio/executor_work_guard.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>
#include <vector>

namespace vantorel {

namespace {
// Each thread has its own copy, set only by the workers, so the query needs no lock.
thread_local bool t_on_worker = false;
}

struct Runtime::Workers {
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard;
  std::vector<std::thread> threads;
};

Runtime::Runtime()
    : io_(kWorkerThreads),
      blocking_(kBlockingThreads),
      workers_(new Workers{boost::asio::make_work_guard(io_), {}}) {
  for (int i = 0; i < kWorkerThreads; ++i) {
    workers_->threads.emplace_back([this] {
      t_on_worker = true;
      for (;;) {
        // An exception leaves run() without stopping the context, so the loop can call it again
        // without a restart.
        try {
          io_.run();
          return;
        } catch (const std::exception& e) {
          // A handler that throws is a fault of ours; report it and keep serving the others.
          std::fprintf(stderr, "异步任务出错：%s\n", e.what());
        }
      }
    });
  }
}

Runtime::~Runtime() {
  workers_->guard.reset();
  // Dropping the guard alone would let the workers finish all pending work first; stop() makes
  // run() return early, so the joins wait only for handlers already running.
  io_.stop();
  for (auto& thread : workers_->threads) thread.join();
  blocking_.stop();
  blocking_.join();
  delete workers_;
}

bool Runtime::on_worker_thread() const { return t_on_worker; }

Runtime& tracking_runtime() {
  static Runtime* runtime = [] {
    try {
      static Runtime instance;
      return &instance;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "无法启动异步运行时：%s\n", e.what());
      std::abort();
    }
  }();
  return *runtime;
}

}  // namespace vantorel
