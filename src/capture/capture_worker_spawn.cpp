#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "capture/capture_worker.h"
#include "detector/model_source.h"
#include "detector/picture.h"

namespace vantorel::capture {

namespace {

// The recognition step and the console's queue behind the worker's output.
class RecognitionOutput final : public WorkerOutput {
 public:
  explicit RecognitionOutput(detector::RecognitionState& state) : state_(state) {}

  Result<CaptureHandler::Frame> load_picture(const std::filesystem::path& path) override {
    return detector::load_picture(path);
  }
  Result<void> process_frame(CaptureHandler::Frame&& frame) override {
    return detector::process_frame(state_, std::move(frame));
  }
  void send_window_closed() override {
    // Dropped when the console no longer listens: nothing to do then.
    (void)state_.sender.send_blocking(
        detector::CaptureMessage{detector::CaptureMessage::WindowClosed{}});
  }
  void send_error(const std::string& chain) override {
    (void)state_.sender.send_blocking(
        detector::CaptureMessage{detector::CaptureMessage::Error{chain}});
  }

 private:
  detector::RecognitionState& state_;
};

}  // namespace

void capture_worker_main(CaptureSource source, std::shared_ptr<std::atomic<bool>> stop,
                         detector::CaptureSender sender, detector::DetectorFactory make_detector,
                         CaptureRunOptions options) {
  detector::RecognitionState state{
      .stop = stop,
      .make_detector = std::move(make_detector),
      .detector = std::nullopt,
      .last_logged = std::nullopt,
      .sender = std::move(sender),
      .log_line =
          [](const std::string& line) {
            std::fprintf(stderr, "%s\n", line.c_str());
            std::fflush(stderr);
          },
  };
  {
    RecognitionOutput output(state);
    run_capture_worker(source, *stop, output, options);
  }
  // Releasing the state drops the detector and the last sender, which closes the queue.
}

CaptureWorkerHandles spawn_capture_worker(CaptureSource source,
                                          detector::DetectorFactory make_detector,
                                          CaptureRunOptions options) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto channel = bounded_queue<detector::CaptureMessage>(1);
  try {
    std::thread(capture_worker_main, std::move(source), stop, std::move(channel.sender),
                std::move(make_detector), std::move(options))
        .detach();
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "无法启动采集线程：%s\n", error.what());
    std::abort();
  }
  return CaptureWorkerHandles{stop, std::move(channel.receiver)};
}

CaptureWorkerHandles spawn_capture_worker(CaptureSource source) {
  return spawn_capture_worker(std::move(source),
                              detector::detector_factory(detector::default_model_source()));
}

}  // namespace vantorel::capture
