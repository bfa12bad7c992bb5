#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "base/error.h"
#include "capture/thumbnail.h"
#include "capture/window_candidate.h"
#include "capture/window_capture_run.h"

namespace vantorel::capture {

inline constexpr std::chrono::milliseconds kGrabTimeLimit{2000};

// The watchdog of one grab: waits `limit`, then sets the grab's stop flag.
void grab_watchdog(std::shared_ptr<std::atomic<bool>> stop, std::chrono::milliseconds limit);

// Captures one frame of the candidate's window and returns its thumbnail (BGRA, 320 wide).
// Fails with "没有取到画面" when no frame comes within `limit`.
Result<BgraImage> grab_window_frame(const WindowCandidate& candidate,
                                    std::chrono::milliseconds limit = kGrabTimeLimit,
                                    const CaptureRunOptions& options = {});

}  // namespace vantorel::capture
