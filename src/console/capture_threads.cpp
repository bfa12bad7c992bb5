/*
 * Runs each capture worker on a detached thread and tracks them through one shared, mutex-guarded
 * count. Since no thread can be joined, waiting for the end means waiting for that count to reach
 * zero.
 */
#include "console/capture_threads.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "base/async_queue.h"

namespace vantorel::console {

capture::CaptureWorkerHandles CaptureThreads::start(capture::CaptureSource source,
                                                    detector::DetectorFactory make_detector) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto channel = bounded_queue<capture::CaptureMessage>(1);
  {
    std::lock_guard lock(count_->mutex);
    // Counted before the thread exists, so a wait begun right after `start` cannot miss a worker
    // that has not run yet.
    ++count_->running;
  }
  try {
    // The thread holds its own reference to the count, which therefore outlives this object if
    // need be.
    std::thread([source = std::move(source), stop, sender = std::move(channel.sender),
                 make_detector = std::move(make_detector), count = count_]() mutable {
      capture::capture_worker_main(std::move(source), std::move(stop), std::move(sender),
                                   std::move(make_detector));
      std::lock_guard lock(count->mutex);
      --count->running;
      count->ended.notify_all();
    }).detach();
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "无法启动采集线程：%s\n", error.what());
    std::abort();
  }
  return capture::CaptureWorkerHandles{stop, std::move(channel.receiver)};
}

bool CaptureThreads::wait_all_ended(std::chrono::milliseconds limit) {
  std::unique_lock lock(count_->mutex);
  // The predicate returns at once when nothing runs and ignores wake-ups while other workers
  // remain.
  return count_->ended.wait_for(lock, limit, [&] { return count_->running == 0; });
}

int CaptureThreads::running() const {
  std::lock_guard lock(count_->mutex);
  return count_->running;
}

}  // namespace vantorel::console
