#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "base/async_queue.h"
#include "base/error.h"
#include "capture/capture_handler.h"
#include "capture/capture_message.h"
#include "capture/window_candidate.h"
#include "capture/window_capture_run.h"
#include "detector/recognition.h"

namespace vantorel::capture {

// What a capture worker reads.
struct CaptureSource {
  // The candidate's window (its hwnd and pid are used).
  struct Window {
    WindowCandidate candidate;
  };
  // A picture file.
  struct Image {
    std::filesystem::path path;
  };
  std::variant<Window, Image> value;
};

// The recognition step and the message queue towards the console, as the worker uses them.
class WorkerOutput {
 public:
  virtual ~WorkerOutput() = default;
  virtual Result<CaptureHandler::Frame> load_picture(const std::filesystem::path& path) = 0;
  // Recognises one frame and sends its result to the console; an error ends the worker.
  virtual Result<void> process_frame(CaptureHandler::Frame&& frame) = 0;
  // Blocking sends; a queue nobody listens to any more takes them silently.
  virtual void send_window_closed() = 0;
  virtual void send_error(const std::string& chain) = 0;
};

// The worker's body over any output: a picture is recognised once; a window is captured until
// it closes or `stop` is set, then `WindowClosed` is sent. A frame is dropped, not recognised,
// once `stop` is set. Every error is written to standard
// error as a line beginning "识别失败 " and sent as one `Error`.
void run_capture_worker(const CaptureSource& source, const std::atomic<bool>& stop,
                        WorkerOutput& output, const CaptureRunOptions& options = {});

// What the console keeps of a worker: its stop flag and the receiving end of its messages.
struct CaptureWorkerHandles {
  std::shared_ptr<std::atomic<bool>> stop;
  QueueReceiver<CaptureMessage> messages;
};

// Starts a worker on a detached thread of its own. The detector comes from the program's model
// unless `make_detector` is given.
CaptureWorkerHandles spawn_capture_worker(CaptureSource source);
CaptureWorkerHandles spawn_capture_worker(CaptureSource source,
                                          detector::DetectorFactory make_detector,
                                          CaptureRunOptions options = {});

// The worker thread's body: recognises the source's frames and sends them to the console, then
// `WindowClosed` or the `Error` that ended it. The detector is released and the message queue
// closed when it returns.
void capture_worker_main(CaptureSource source, std::shared_ptr<std::atomic<bool>> stop,
                         CaptureSender sender, detector::DetectorFactory make_detector,
                         CaptureRunOptions options = {});

}  // namespace vantorel::capture
