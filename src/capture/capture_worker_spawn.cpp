#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "capture/capture_worker.h"
#include "detector/model_source.h"
#include "detector/picture.h"

namespace vantorel::capture {

namespace {

// With VANTOREL_REPORT_FRAMES set, one line on standard error for every frame recognised: when
// the worker took it and when its result was ready for the console, in microseconds of the
// system's monotonic clock, which every process of the machine reads, so that a measurement from
// outside can line them up with when the picture changed and when the panel showed the answer.
bool frame_report_wanted() {
  const char* wanted = std::getenv("VANTOREL_REPORT_FRAMES");
  return wanted != nullptr && *wanted != '\0';
}

long long monotonic_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The recognition step and the console's queue behind the worker's output.
class RecognitionOutput final : public WorkerOutput {
 public:
  RecognitionOutput(detector::RecognitionState& state, CaptureSender& sender)
      : state_(state), sender_(sender), report_frames_(frame_report_wanted()) {}

  Result<CaptureHandler::Frame> load_picture(const std::filesystem::path& path) override {
    return detector::load_picture(path);
  }
  Result<void> process_frame(CaptureHandler::Frame&& frame) override {
    const long long taken = report_frames_ ? monotonic_us() : 0;
    auto recognised = detector::process_frame(state_, std::move(frame));
    if (!recognised) return fail(std::move(recognised.error()));
    if (report_frames_) {
      std::fprintf(stderr, "frame report: taken %lld us, recognised %lld us\n", taken,
                   monotonic_us());
      std::fflush(stderr);
    }
    send(CaptureMessage{CaptureMessage::Frame{
        std::make_unique<detector::RecognitionFrame>(std::move(*recognised))}});
    return {};
  }
  void send_window_closed() override { send(CaptureMessage{CaptureMessage::WindowClosed{}}); }
  void send_error(const std::string& chain) override {
    send(CaptureMessage{CaptureMessage::Error{chain}});
  }

 private:
  // Waits until the console has taken the previous message. A closed queue drops the message:
  // the console no longer listens, which is fine.
  void send(CaptureMessage message) { (void)sender_.send_blocking(std::move(message)); }

  detector::RecognitionState& state_;
  CaptureSender& sender_;
  const bool report_frames_;
};

}  // namespace

void capture_worker_main(CaptureSource source, std::shared_ptr<std::atomic<bool>> stop,
                         CaptureSender sender, detector::DetectorFactory make_detector,
                         CaptureRunOptions options) {
  {
    detector::RecognitionState state{
        .make_detector = std::move(make_detector),
        .detector = std::nullopt,
        .last_logged = std::nullopt,
        .log_line =
            [](const std::string& line) {
              std::fprintf(stderr, "%s\n", line.c_str());
              std::fflush(stderr);
            },
    };
    RecognitionOutput output(state, sender);
    run_capture_worker(source, *stop, output, options);
  }
  // The detector went with the state; dropping the last sender now closes the queue.
  { auto done = std::move(sender); }
}

CaptureWorkerHandles spawn_capture_worker(CaptureSource source,
                                          detector::DetectorFactory make_detector,
                                          CaptureRunOptions options) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto channel = bounded_queue<CaptureMessage>(1);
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
