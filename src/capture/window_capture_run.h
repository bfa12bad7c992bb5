#pragma once

// One capture of a window from the worker's side: the checks before it starts, the start with
// its retry, the receiving loop and the stop. Shared by the capture worker and the thumbnail
// grab.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "base/error.h"
#include "capture/capture_handler.h"
#include "capture/window_candidate.h"
#include "platform/window_capture.h"

namespace vantorel::capture {

// "无法开始窗口采集：" followed by the capture package's error text.
Error capture_start_error(const Error& package_error);
// "窗口采集已中断：" followed by the capture package's error text.
Error capture_interrupted_error(const Error& package_error);

// The error for a window that is gone, hidden, not a normal window, or owned by another process.
inline constexpr const char* kWindowClosedText = "窗口已关闭，请重新选择";

// Checks that the candidate's window may still be captured: it is shown and a normal top-level
// window, and the same process still owns it. A failed owner read gives that error.
Result<void> check_capture_target(platform::WindowSystem& windows,
                                  const WindowCandidate& candidate);

// Starts a capture; the package's own start unless a test puts another in.
using CaptureStarter = std::function<Result<std::unique_ptr<platform::WindowCapture>>(
    platform::WindowId, const platform::CaptureSettings&, platform::FrameHandler)>;
CaptureStarter default_capture_starter(const platform::CaptureTuning& tuning = {});

// The settings of the first start, and of the one retry (border left to the system).
platform::CaptureSettings first_capture_settings();
platform::CaptureSettings retry_capture_settings();

struct CaptureRunOptions {
  CaptureStarter starter;  // empty: the package's own
  std::chrono::milliseconds frame_wait{120};
  CaptureHandler::GeometryReader geometry;  // empty: read from the window system
};

// Checks the window, starts its capture (once more with the retry settings when the first start
// fails), makes sure the window still has its owner now that the capture watches it (its id may
// have passed to another program's new window), and hands every frame to `on_frame` until `stop`
// is set, the capture ends on its own, or `on_frame` fails. Then stops or joins the capture. An
// error of `on_frame` wins over the capture's own result.
Result<void> run_window_capture(
    const WindowCandidate& candidate, const std::atomic<bool>& stop,
    const std::function<Result<void>(CaptureHandler::Frame&&)>& on_frame,
    const CaptureRunOptions& options = {});

}  // namespace vantorel::capture
