/*
 * Gets a single still by running a normal capture and ending it through its own stop flag. The
 * frame callback and the watchdog thread share that flag, and whichever comes first ends the run.
 */
#include "capture/window_grab.h"

#include <cstdlib>
#include <optional>
#include <thread>

namespace vantorel::capture {

void grab_watchdog(std::shared_ptr<std::atomic<bool>> stop, std::chrono::milliseconds limit) {
  std::this_thread::sleep_for(limit);
  stop->store(true, std::memory_order_release);
}

Result<BgraImage> grab_window_frame(const WindowCandidate& candidate,
                                    std::chrono::milliseconds limit,
                                    const CaptureRunOptions& options) {
  // Shared ownership because the detached watchdog sleeps out the full limit, so it can still
  // write the flag after this function has returned.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread(grab_watchdog, stop, limit).detach();
  } catch (const std::system_error&) {
    std::abort();  // a process that cannot start threads cannot go on
  }
  std::optional<CaptureHandler::Frame> kept;
  auto ran = run_window_capture(
      candidate, *stop,
      [&](CaptureHandler::Frame&& frame) -> Result<void> {
        kept = std::move(frame);
        stop->store(true, std::memory_order_release);
        return {};
      },
      options);
  // A capture error is reported ahead of the missing frame.
  if (!ran) return fail(ran.error());
  if (!kept) return fail("没有取到画面");
  return make_thumbnail(kept->pixels().data(), kept->width(), kept->height());
}

}  // namespace vantorel::capture
