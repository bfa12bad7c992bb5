#pragma once

// The capture workers of the program's capture port, each on a thread of its own, counted until
// they end. A worker's last act wakes whoever waits on its queue, which happens on the tracking
// runtime; the runtime goes with the process's statics, so the port waits (bounded) for its
// workers before the program gets there.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "capture/capture_worker.h"
#include "detector/recognition.h"

namespace vantorel::console {

class CaptureThreads {
 public:
  // Starts a worker as `capture::spawn_capture_worker` does, and counts it until its thread ends.
  capture::CaptureWorkerHandles start(capture::CaptureSource source,
                                      detector::DetectorFactory make_detector);
  // True once no worker started here still runs, false when `limit` passed first. Asks nothing
  // to stop: that is the stop flag's job.
  bool wait_all_ended(std::chrono::milliseconds limit);
  int running() const;

 private:
  struct Count {
    mutable std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
  };
  std::shared_ptr<Count> count_ = std::make_shared<Count>();
};

}  // namespace vantorel::console
