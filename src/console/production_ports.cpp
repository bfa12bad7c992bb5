#include "console/production_ports.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>

#include <chrono>
#include <cstdio>
#include <exception>

#include "ai_overlay/strip_thread.h"
#include "base/runtime.h"
#include "capture/window_grab.h"
#include "capture/window_pick.h"
#include "console/capture_threads.h"
#include "console/overlay_views.h"
#include "detector/model_source.h"
#include "panel/dock_thread.h"

namespace vantorel::console {

namespace asio = boost::asio;

namespace {

// ---- the real services

class ApiAccountPort final : public AccountPort {
 public:
  Result<control::ApiClient> from_env() override { return control::ApiClient::from_env(); }
  Result<std::optional<std::string>> load_session(const control::ApiClient& api) override {
    return api.load_session();
  }
  Result<void> delete_session(const control::ApiClient& api) override {
    return api.delete_session();
  }
  void account_info(control::ApiClient api, std::string session_id,
                    std::function<void(control::ApiResult<control::AccountRecord>)> done) override {
    // Shared by the coroutine and its completion handler, so that the handler can tell whether the
    // callback was already called. Both need the callback too, which is why it is copied into
    // fetch and not moved.
    auto answered = std::make_shared<bool>(false);
    asio::co_spawn(tracking_runtime().executor(),
                   fetch(std::move(api), std::move(session_id), done, answered),
                   [done, answered](std::exception_ptr failure) {
                     // Turns an exception that escaped before the answer into an error result, so
                     // the caller still hears back. After an answer the exception is dropped here,
                     // because a second call would break the once-only rule of the port.
                     if (failure && !*answered)
                       done(std::unexpected(control::ApiError::other(Error("账号请求未能完成"))));
                   });
  }

 private:
  // The call refers to the client it runs on, so the coroutine owns its copy.
  static asio::awaitable<void> fetch(
      control::ApiClient api, std::string session_id,
      std::function<void(control::ApiResult<control::AccountRecord>)> done,
      std::shared_ptr<bool> answered) {
    // Being static, the coroutine holds nothing of the port itself, so a request under way does
    // not depend on the port staying alive. The flag is set before the callback runs: if the
    // callback throws, the completion handler does not call it again.
    auto result = co_await api.account_info(std::move(session_id));
    *answered = true;
    done(std::move(result));
  }
};

class RuntimeSessionPort final : public SessionPort {
 public:
  explicit RuntimeSessionPort(tracking::RoundOptions options) : options_(std::move(options)) {}
  tracking::RoundHandle spawn_round(control::ApiClient api, std::string session_id,
                                    protocol::Profile profile,
                                    std::optional<protocol::AiRuleList> ai_rules,
                                    bool resume) override {
    // The options are passed from the member without a move, so a later round starts with the same
    // settings.
    return tracking::spawn_round(std::move(api), std::move(session_id), std::move(profile),
                                 std::move(ai_rules), resume, options_);
  }

 private:
  tracking::RoundOptions options_;
};

class SystemCapturePort final : public CapturePort {
 public:
  explicit SystemCapturePort(detector::DetectorFactory make_detector)
      : make_detector_(std::move(make_detector)) {}
  // The controller that owns the port has set its workers' stop flags; a worker notices between
  // two frames.
  ~SystemCapturePort() override {
    // Waits at most 3 seconds for the workers. When the limit passes, the destructor only writes a
    // line and goes on, so shutdown is not held up without end by a worker that is stuck.
    if (!threads_.wait_all_ended(kWorkersEndLimit)) {
      std::fprintf(stderr, "采集线程未能及时结束\n");
    }
  }
  CaptureWorker spawn_capture_worker(capture::CaptureSource source) override {
    // An empty factory means the default model source, looked up anew for each worker. A supplied
    // factory is copied, not moved, so it stays usable for the next worker.
    return threads_.start(std::move(source),
                          make_detector_
                              ? make_detector_
                              : detector::detector_factory(detector::default_model_source()));
  }
  Result<std::vector<capture::WindowCandidate>> list_window_candidates() override {
    return capture::list_window_candidates();
  }
  std::optional<capture::IconBitmap> window_icon_rgba(
      const capture::WindowCandidate& candidate) override {
    return capture::window_icon_rgba(candidate);
  }
  Result<BgraImage> grab_window_frame(const capture::WindowCandidate& candidate) override {
    return capture::grab_window_frame(candidate);
  }
  std::optional<capture::WindowCandidate> pick_clicked_window(
      std::chrono::milliseconds limit) override {
    return capture::pick_window_at_click(limit);
  }
  bool is_valid(const capture::WindowCandidate& candidate) override { return candidate.is_valid(); }

 private:
  static constexpr std::chrono::milliseconds kWorkersEndLimit{3000};
  detector::DetectorFactory make_detector_;
  CaptureThreads threads_;
};

class FilePrefsStore final : public PrefsStore {
 public:
  prefs::Prefs load() override { return prefs::Prefs::load(); }
  void save(const prefs::Prefs& p) override { p.save(); }
};

class BlockingPoolJobs final : public JobRunner {
 public:
  void run(std::function<void()> job) override {
    // The post returns without running the job, which then runs on a pool thread. The caller must
    // not expect a result when this returns.
    asio::post(tracking_runtime().blocking_pool(), std::move(job));
  }
};

class StderrDiagnostics final : public Diagnostics {
 public:
  void line(const std::string& text) override {
    // Text and line end go out in a single write, so that lines from several threads do not get
    // mixed in the middle. The explicit length also means that percent signs in the text have no
    // special effect.
    std::string out = text + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
  }
};

class SystemOverlayThreads final : public OverlayThreads {
 public:
  explicit SystemOverlayThreads(OverlayPlatformOpener open_platform)
      : open_platform_(std::move(open_platform)) {}
  panel::DockThread spawn_dock_thread(
      platform::WindowId game, platform::WindowId panel, const panel::DockConfig& config,
      QueueSender<panel::DockEvent> events,
      std::shared_ptr<const platform::OverlayScale> scale) override {
    // The opener is called here, on the caller's thread, and yields a factory bound to this
    // window's scale. The spawned thread is handed that factory, not an open connection.
    return panel::spawn_dock_thread(game, panel, config, std::move(events),
                                    open_platform_(std::move(scale)));
  }
  ai_overlay::StripThread spawn_strip_thread(
      platform::WindowId game, platform::WindowId strip, ai_overlay::StripContents initial,
      std::shared_ptr<const platform::OverlayScale> scale) override {
    return ai_overlay::spawn_strip_thread(game, strip, std::move(initial),
                                          open_platform_(std::move(scale)));
  }

 private:
  OverlayPlatformOpener open_platform_;
};

// ---- stand-ins for what the start-up did not supply

class NoTray final : public TrayPort {
 public:
  // False tells the caller that no tray came up; the command sender is dropped with the parameter.
  bool start_tray(TrayCommandSender) override { return false; }
  void set_tray_status(TrayStatus) override {}
  void post_tray_message(std::uint32_t, std::uintptr_t) override {}
};

class NoLoginView final : public LoginFactory {
 public:
  std::unique_ptr<LoginView> create(ui::App&, ui::Window&, control::ApiClient,
                                    std::shared_ptr<bool>,
                                    std::function<void(LoginEvent)>) override {
    return nullptr;
  }
};

// Fallback must derive from T and be default constructible. It is created only when the given
// pointer is empty, and both template arguments have to be named by the caller.
template <class T, class Fallback>
std::shared_ptr<T> or_else(std::shared_ptr<T> given) {
  if (given) return given;
  return std::make_shared<Fallback>();
}

}  // namespace

std::shared_ptr<AccountPort> make_api_account_port() { return std::make_shared<ApiAccountPort>(); }
std::shared_ptr<SessionPort> make_runtime_session_port(tracking::RoundOptions options) {
  return std::make_shared<RuntimeSessionPort>(std::move(options));
}
std::shared_ptr<CapturePort> make_system_capture_port(detector::DetectorFactory make_detector) {
  return std::make_shared<SystemCapturePort>(std::move(make_detector));
}
std::shared_ptr<PrefsStore> make_file_prefs_store() { return std::make_shared<FilePrefsStore>(); }
std::shared_ptr<JobRunner> make_blocking_pool_jobs() {
  return std::make_shared<BlockingPoolJobs>();
}
std::shared_ptr<Diagnostics> make_stderr_diagnostics() {
  return std::make_shared<StderrDiagnostics>();
}
std::shared_ptr<OverlayThreads> make_overlay_threads(OverlayPlatformOpener open_platform) {
  if (!open_platform) return nullptr;
  return std::make_shared<SystemOverlayThreads>(std::move(open_platform));
}

// The parts are taken by value, so their members can be moved into the ports without touching the
// caller's copy.
ConsolePorts make_production_ports(ProductionParts parts) {
  ConsolePorts ports;
  ports.account = make_api_account_port();
  ports.session = make_runtime_session_port(std::move(parts.round_options));
  ports.capture = make_system_capture_port(std::move(parts.make_detector));
  ports.prefs = make_file_prefs_store();
  ports.jobs = make_blocking_pool_jobs();
  ports.diagnostics = make_stderr_diagnostics();
  ports.overlay_threads = make_overlay_threads(std::move(parts.overlay_platform));
  ports.tray = or_else<TrayPort, NoTray>(std::move(parts.tray));
  ports.overlay_views = parts.overlay_views ? std::move(parts.overlay_views) : make_overlay_views();
  ports.update = parts.update ? std::move(parts.update) : update::runtime_update_services();
  ports.login = or_else<LoginFactory, NoLoginView>(std::move(parts.login));
  // The render function and the settings opener have no fallback: if they were empty in the parts,
  // they stay empty in the ports.
  ports.render = std::move(parts.render);
  ports.open_settings_window = std::move(parts.open_settings_window);
  ports.build_number = parts.build_number;
  return ports;
}

}  // namespace vantorel::console
