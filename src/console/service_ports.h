#pragma once

// The services the controller reaches outside the UI thread: the account API and the stored
// login, the tracking session, the window capture and window list, the preferences file, the
// pool for blocking work and the diagnostic stream. Each has a real implementation
// (production_ports.h) and a fake (testing/fake_ports.h).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/async_queue.h"
#include "base/bgra_image.h"
#include "base/error.h"
#include "capture/capture_worker.h"
#include "capture/window_candidate.h"
#include "capture/window_icon.h"
#include "control/account_records.h"
#include "control/api_client.h"
#include "control/api_error.h"
#include "detector/recognition.h"
#include "prefs/prefs.h"
#include "protocol/ai_rules.h"
#include "protocol/registry.h"
#include "tracking/round.h"

namespace vantorel::console {

class AccountPort {
 public:
  virtual ~AccountPort() = default;
  // The client of the configured API origin, or why that origin cannot be used.
  virtual Result<control::ApiClient> from_env() = 0;
  // Blocking calls into the credential store; the controller runs them as jobs.
  virtual Result<std::optional<std::string>> load_session(const control::ApiClient& api) = 0;
  // A missing entry counts as success.
  virtual Result<void> delete_session(const control::ApiClient& api) = 0;
  // GET /user/info for the session; `done` may run on any thread, once.
  virtual void account_info(
      control::ApiClient api, std::string session_id,
      std::function<void(control::ApiResult<control::AccountRecord>)> done) = 0;
};

class SessionPort {
 public:
  virtual ~SessionPort() = default;
  // Creates the round's five channels and starts its session task.
  virtual tracking::RoundHandle spawn_round(control::ApiClient api, std::string session_id,
                                            protocol::Profile profile,
                                            std::optional<protocol::AiRuleList> ai_rules,
                                            bool resume) = 0;
};

// A running capture worker as the controller holds it: its stop flag and its messages (capacity 1:
// the worker waits until the previous one was taken; the queue closes when the worker ends). The
// UI thread awaits the messages directly (ui_waits.h `next_item`).
using CaptureWorker = capture::CaptureWorkerHandles;

class CapturePort {
 public:
  virtual ~CapturePort() = default;
  virtual CaptureWorker spawn_capture_worker(capture::CaptureSource source) = 0;
  // Runs on the calling (UI) thread.
  virtual Result<std::vector<capture::WindowCandidate>> list_window_candidates() = 0;
  // Blocking: run as jobs.
  virtual std::optional<capture::IconBitmap> window_icon_rgba(
      const capture::WindowCandidate& candidate) = 0;
  virtual Result<BgraImage> grab_window_frame(const capture::WindowCandidate& candidate) = 0;
  virtual std::optional<capture::WindowCandidate> pick_clicked_window(
      std::chrono::milliseconds limit) = 0;
  // Whether the window is still there, shown, a normal top-level window of the same process.
  virtual bool is_valid(const capture::WindowCandidate& candidate) = 0;
};

class PrefsStore {
 public:
  virtual ~PrefsStore() = default;
  // Never fails: problems give the defaults.
  virtual prefs::Prefs load() = 0;
  // A failure is reported by the store itself (one line on standard error).
  virtual void save(const prefs::Prefs& prefs) = 0;
};

// Where blocking work runs (the runtime's pool for blocking calls). A job must not touch the
// controller: it hands its result to the task that waits for it.
class JobRunner {
 public:
  virtual ~JobRunner() = default;
  virtual void run(std::function<void()> job) = 0;
};

// The diagnostic stream (standard error): one line per call, without its line end.
class Diagnostics {
 public:
  virtual ~Diagnostics() = default;
  virtual void line(const std::string& text) = 0;
};

}  // namespace vantorel::console
