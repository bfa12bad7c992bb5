#include "capture/window_capture_run.h"

#include <optional>

#include "base/async_queue.h"

namespace vantorel::capture {

Error capture_start_error(const Error& package_error) {
  return Error("无法开始窗口采集：" + package_error.full_text());
}

Error capture_interrupted_error(const Error& package_error) {
  return Error("窗口采集已中断：" + package_error.full_text());
}

Result<void> check_capture_target(platform::WindowSystem& windows,
                                  const WindowCandidate& candidate) {
  if (!windows.is_capturable_top_level(candidate.hwnd)) return fail(kWindowClosedText);
  auto pid = windows.window_pid(candidate.hwnd);
  if (!pid) return fail(pid.error());
  if (*pid != candidate.pid) return fail(kWindowClosedText);
  return {};
}

bool WindowCandidate::is_valid() const {
  auto windows = platform::WindowSystem::open();
  return windows && check_capture_target(*windows, *this).has_value();
}

CaptureStarter default_capture_starter(const platform::CaptureTuning& tuning) {
  return [tuning](platform::WindowId window, const platform::CaptureSettings& settings,
                  platform::FrameHandler handler) {
    return platform::start_window_capture(window, settings, std::move(handler), tuning);
  };
}

platform::CaptureSettings first_capture_settings() {
  return platform::CaptureSettings{.capture_cursor = false, .draw_border = false};
}

platform::CaptureSettings retry_capture_settings() {
  return platform::CaptureSettings{.capture_cursor = false, .draw_border = std::nullopt};
}

Result<void> run_window_capture(
    const WindowCandidate& candidate, const std::atomic<bool>& stop,
    const std::function<Result<void>(CaptureHandler::Frame&&)>& on_frame,
    const CaptureRunOptions& options) {
  auto windows = platform::WindowSystem::open();
  if (!windows) return fail(windows.error());
  if (auto checked = check_capture_target(*windows, candidate); !checked) return checked;

  auto queue = bounded_queue<CaptureHandler::Frame>(1);
  QueueSender<CaptureHandler::Frame> sender = std::move(queue.sender);
  QueueReceiver<CaptureHandler::Frame> receiver = std::move(queue.receiver);
  // Each start gets a handler of its own; it lives on the capture thread from then on.
  auto make_handler = [&]() -> platform::FrameHandler {
    auto handler = std::make_shared<CaptureHandler>(
        [sender](CaptureHandler::Frame&& frame) mutable {
          // A full queue (the worker is busy) or a closed one drops the frame.
          (void)sender.try_send(std::move(frame));
        },
        candidate.hwnd,
        options.geometry ? options.geometry : window_geometry_reader(candidate.hwnd));
    return [handler](platform::CaptureFrame& frame) { return handler->on_frame_arrived(frame); };
  };
  const CaptureStarter starter = options.starter ? options.starter : default_capture_starter();
  auto capture = starter(candidate.hwnd, first_capture_settings(), make_handler());
  if (!capture) {
    capture = starter(candidate.hwnd, retry_capture_settings(), make_handler());
    if (!capture) return fail(capture_start_error(capture.error()));
  }
  // From here the capture's handlers hold the only senders: the queue closes when they go.
  { auto drop = std::move(sender); }
  // The window was checked before the capture watched it. Had it gone in between and its id
  // passed to a new window of another program, the capture would show that window; from now on
  // an end reaches the capture, so one more look at the owner settles it. A window gone by now
  // is left to the capture, which ends on its own.
  if (auto owner = windows->window_pid(candidate.hwnd); owner && *owner != candidate.pid) {
    (void)(*capture)->stop();
    return fail(kWindowClosedText);
  }
  { auto done = std::move(*windows); }

  std::optional<Error> failure;
  while (!stop.load(std::memory_order_acquire) && !(*capture)->is_finished()) {
    auto got = receiver.receive_for(options.frame_wait);
    if (got.closed) break;
    if (!got.item) continue;
    auto handled = on_frame(std::move(*got.item));
    if (!handled) {
      failure = handled.error();
      break;
    }
  }
  auto ended = (*capture)->is_finished() ? (*capture)->join() : (*capture)->stop();
  if (failure) return fail(std::move(*failure));
  if (!ended) return fail(capture_interrupted_error(ended.error()));
  return {};
}

}  // namespace vantorel::capture
