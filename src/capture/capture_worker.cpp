/*
 * Runs one capture source to its end and reports how it ended. A picture is loaded and recognised
 * once, while a window feeds frames to the same recognition step until its capture run returns.
 * Errors from either path come back as a result, and the caller turns them into one log line and
 * one message.
 */
#include "capture/capture_worker.h"

#include <cstdio>

namespace vantorel::capture {

namespace {

Result<void> run_source(const CaptureSource& source, const std::atomic<bool>& stop,
                        WorkerOutput& output, const CaptureRunOptions& options, bool& closed) {
  auto recognise = [&](CaptureHandler::Frame&& frame) -> Result<void> {
    // The console may have stopped the worker while the frame was on its way.
    if (stop.load(std::memory_order_acquire)) return {};
    return output.process_frame(std::move(frame));
  };
  if (const auto* image = std::get_if<CaptureSource::Image>(&source.value)) {
    auto picture = output.load_picture(image->path);
    if (!picture) return fail(picture.error());
    return recognise(std::move(*picture));
  }
  const auto& window = std::get<CaptureSource::Window>(source.value);
  auto ran = run_window_capture(window.candidate, stop, recognise, options);
  // Stays false for a picture, which therefore ends without a closing message.
  if (ran) closed = true;
  return ran;
}

}  // namespace

void run_capture_worker(const CaptureSource& source, const std::atomic<bool>& stop,
                        WorkerOutput& output, const CaptureRunOptions& options) {
  bool closed = false;
  auto result = run_source(source, stop, output, options, closed);
  if (!result) {
    const std::string chain = result.error().full_text();
    std::fprintf(stderr, "识别失败 %s\n", chain.c_str());
    // Logged and flushed before the send, which may block until the console takes the message.
    std::fflush(stderr);
    output.send_error(chain);
    return;
  }
  if (closed) output.send_window_closed();
}

}  // namespace vantorel::capture
