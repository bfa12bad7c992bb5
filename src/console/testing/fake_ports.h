/*
 * Lets a test drive the controller step by step, with no threads, network or files behind the
 * ports. A call from the controller is stored in a record, and the test later answers through the
 * callback, queue or shared flag kept there. FakeWorld owns one fake of each kind, and ports()
 * hands the controller shared pointers to the same objects, so the test can inspect and change
 * them while the controller runs. Records of views are shared as well and outlive the views, which
 * makes it possible to check what was released and in which order.
 */
#pragma once

// Fakes of every port of the controller, for tests and benchmarks. Each records what the
// controller asked of it and lets the test play the other side: complete a job, answer a request,
// send a capture message or a session event, emit a panel command or a login event, send a tray
// command or a dock event. Overlay and settings windows are real headless windows of the app.
// Everything here is used on the test's (UI) thread; jobs run when the test says so.

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/async_queue.h"
#include "base/done_queue.h"
#include "base/latest_value_channel.h"
#include "console/console.h"
#include "console/console_ports.h"
#include "platform/testing/fake_tray.h"
#include "ui/app.h"
#include "ui/window.h"
#include "update/update_offer.h"
#include "widgets/focus_navigation.h"

namespace vantorel::console::fake {

// A client of a loopback origin that nobody serves: enough for everything but real requests.
inline control::ApiClient offline_client() {
  // The payload keys and the remaining settings are left empty; only the origin and the
  // application name are filled in.
  control::ApiSettings settings{
      "http://127.0.0.1:9/", control::PayloadKeys({}, {}), "test.vantorel", {}, {}, {}, {}};
  auto made = control::ApiClient::create(std::move(settings));
  // Without a client no test can go on, so a refused setting ends the process here and does not
  // show up later as an odd test failure.
  if (!made) std::abort();
  return std::move(*made);
}

// ---- blocking work

class FakeJobs final : public JobRunner {
 public:
  void run(std::function<void()> job) override {
    // In the immediate mode the job runs inside the caller's own call, perhaps in the middle of a
    // controller update. In the default mode it waits until run_all, which shows the state between
    // request and result.
    if (run_at_once)
      job();
    else
      pending.push_back(std::move(job));
  }
  // Runs every waiting job (and the ones they start); returns how many ran.
  std::size_t run_all() {
    std::size_t n = 0;
    while (!pending.empty()) {
      // The job is moved out and removed before it runs, because it may call run and add to the
      // same deque. Jobs added that way are run by this loop too: one waiting job that queues two
      // more gives a result of 3.
      auto job = std::move(pending.front());
      pending.pop_front();
      job();
      ++n;
    }
    return n;
  }
  // Affects only jobs handed over from now on; those already waiting stay in the deque until
  // run_all.
  bool run_at_once = false;
  std::deque<std::function<void()>> pending;
};

// ---- account service and credential store

class FakeAccount final : public AccountPort {
 public:
  Result<control::ApiClient> from_env() override {
    ++from_env_calls;
    // When set, the controller gets this text as the reason why the origin cannot be used. The
    // call is counted either way.
    if (origin_error) return fail(*origin_error);
    return offline_client();
  }
  Result<std::optional<std::string>> load_session(const control::ApiClient&) override {
    ++load_calls;
    return stored;
  }
  Result<void> delete_session(const control::ApiClient&) override {
    ++delete_calls;
    // Returns the prepared result and leaves the stored session as it is, so a later load_session
    // still gives it unless the test changes it.
    return delete_result;
  }
  // One request that waits for its answer. The client is not recorded, only the session it was
  // made for.
  struct InfoRequest {
    std::string session;
    std::function<void(control::ApiResult<control::AccountRecord>)> done;
  };
  void account_info(control::ApiClient, std::string session_id,
                    std::function<void(control::ApiResult<control::AccountRecord>)> done) override {
    info_requests.push_back({std::move(session_id), std::move(done)});
  }
  // Answers request `i` with a record of that phone, or with an error when `phone` is empty.
  void answer_info(std::size_t i, std::string phone, std::optional<std::string> user_id = {}) {
    // The index counts requests in the order they were made, starting at 0, and an index out of
    // range throws. An answered request stays in the list, so later indices do not shift; a test
    // should answer each one once, as the port promises a single call.
    if (phone.empty()) {
      info_requests.at(i).done(
          std::unexpected(control::ApiError::transport(Error("无法连接账号或记牌服务"))));
      return;
    }
    control::AccountRecord record;
    record.phone = std::move(phone);
    record.user_id = std::move(user_id);
    info_requests.at(i).done(std::move(record));
  }

  std::optional<std::string> origin_error;
  // A success without a value by default, which means that no login is stored. An error can be put
  // here to play a failing credential store.
  Result<std::optional<std::string>> stored = std::optional<std::string>{};
  Result<void> delete_result = {};
  int from_env_calls = 0;
  int load_calls = 0;
  int delete_calls = 0;
  std::vector<InfoRequest> info_requests;
};

// ---- tracking sessions

// The session's side of one round's channels.
struct FakeRound {
  // Takes the ends of the channels that the session task would hold; the matching ends go back to
  // the controller in the RoundHandle.
  FakeRound(control::ApiClient api, std::string session_id, protocol::Profile profile,
            std::optional<protocol::AiRuleList> rules, bool resume,
            LatestValueReceiver<std::optional<tracking::EncodedObservation>> observations,
            QueueReceiver<tracking::ResetRequest> resets, LatestValueReceiver<bool> stop,
            QueueSender<tracking::SessionEvent> events, DoneSender done)
      : api(std::move(api)),
        session_id(std::move(session_id)),
        profile(std::move(profile)),
        rules(std::move(rules)),
        resume(resume),
        observations(std::move(observations)),
        resets(std::move(resets)),
        stop(std::move(stop)),
        events(std::move(events)),
        done(std::move(done)) {}

  // Puts one event on the round's queue.
  void send(tracking::SessionEvent event) { events.try_send(std::move(event)); }
  template <class E>
  void send_event(E e) {
    send(tracking::SessionEvent{std::move(e)});
  }
  // The session task ends: its final `Ended`, then the event and done queues close.
  void end(std::optional<std::int64_t> code, std::string message) {
    // The event has to be queued before finish closes the queue, or the controller would see the
    // round end without its code and message.
    send_event(tracking::SessionEvent::Ended{code, std::move(message)});
    finish();
  }
  // The session task is over (its ends are released).
  void finish() {
    events.close();
    // Emptying the optional after the signal makes a second call skip it, so a test may call
    // finish after end.
    if (done) done->finish();
    done.reset();
  }
  std::size_t resets_waiting() {
    // Counting takes the requests off the queue, so a second call gives 0 unless the controller
    // has asked again. It also frees the queue's single place for the next reset.
    std::size_t n = 0;
    while (resets.try_receive().item) ++n;
    return n;
  }
  // Reads the latest value the controller has put in the channel; it is false until the controller
  // asks for a stop.
  bool stop_requested() const { return stop.current(); }

  control::ApiClient api;
  std::string session_id;
  protocol::Profile profile;
  std::optional<protocol::AiRuleList> rules;
  bool resume = false;
  LatestValueReceiver<std::optional<tracking::EncodedObservation>> observations;
  QueueReceiver<tracking::ResetRequest> resets;
  LatestValueReceiver<bool> stop;
  QueueSender<tracking::SessionEvent> events;
  std::optional<DoneSender> done;
};

// Builds the channels of a round and splits them between the test and the controller. No task runs
// behind them, so a round makes progress only through calls on its FakeRound.
class FakeSession final : public SessionPort {
 public:
  tracking::RoundHandle spawn_round(control::ApiClient api, std::string session_id,
                                    protocol::Profile profile,
                                    std::optional<protocol::AiRuleList> ai_rules,
                                    bool resume) override {
    auto obs = latest_value_channel<std::optional<tracking::EncodedObservation>>(std::nullopt);
    // There is room for one reset request, so a further one does not fit until the test has taken
    // the first, for example with resets_waiting.
    auto resets = bounded_queue<tracking::ResetRequest>(1);
    auto stop = latest_value_channel<bool>(false);
    auto events = unbounded_queue<tracking::SessionEvent>();
    auto done = done_queue();
    // Rounds are held by pointer, so a reference from last() stays valid when a later round makes
    // the vector grow.
    rounds.push_back(std::make_unique<FakeRound>(
        std::move(api), std::move(session_id), std::move(profile), std::move(ai_rules), resume,
        std::move(obs.receiver), std::move(resets.receiver), std::move(stop.receiver),
        std::move(events.sender), std::move(done.sender)));
    return tracking::RoundHandle{std::move(obs.sender), std::move(resets.sender),
                                 std::move(stop.sender), std::move(done.receiver),
                                 std::move(events.receiver)};
  }
  // Needs at least one spawned round, as back() on an empty vector is undefined.
  FakeRound& last() { return *rounds.back(); }
  std::vector<std::unique_ptr<FakeRound>> rounds;
};

// ---- capture and window list

struct FakeWorker {
  // The worker's side of a capture: what it was asked to capture, the stop flag the controller can
  // set, and the sender for its messages.
  capture::CaptureSource source;
  std::shared_ptr<std::atomic<bool>> stop;
  // A placeholder without a queue; spawn_capture_worker puts the real sender in. A FakeWorker made
  // by hand cannot send before that is done.
  QueueSender<capture::CaptureMessage> messages{nullptr};

  SendStatus frame(bool recognized, std::vector<std::uint8_t> observation = {},
                   detector::StripGeometry strip = {}) {
    auto f = std::make_unique<detector::RecognitionFrame>();
    f->recognized = recognized;
    f->observation = std::move(observation);
    f->strip = std::move(strip);
    // The picture is a single pixel of 4 zero bytes, allocated anew for each frame. The new
    // address matters: deliver_frame in the harness recognises the stored frame by comparing
    // preview pointers.
    f->preview = std::make_shared<const BgraImage>(std::vector<std::uint8_t>(4, 0), 1, 1);
    // The queue holds one message, so a second send before the controller has taken the first is
    // not accepted. The returned status tells the test about it; nothing waits here.
    return messages.try_send({capture::CaptureMessage::Frame{std::move(f)}});
  }
  SendStatus window_closed() {
    return messages.try_send({capture::CaptureMessage::WindowClosed{}});
  }
  SendStatus error(std::string text) {
    return messages.try_send({capture::CaptureMessage::Error{std::move(text)}});
  }
  // The worker thread ends: its queue closes.
  void finish() { messages.close(); }
};

// By default the result counts as a mini game window of process 100. Passing false for mini_game
// changes both the flag and the executable name, so the two stay consistent.
inline capture::WindowCandidate candidate(platform::WindowId hwnd, std::string title,
                                          bool mini_game = true, std::uint32_t pid = 100) {
  capture::WindowCandidate c;
  c.title = std::move(title);
  c.exe = mini_game ? "wechatappex" : "editor";
  c.hwnd = hwnd;
  c.pid = pid;
  c.is_mini_game = mini_game;
  return c;
}

class FakeCapture final : public CapturePort {
 public:
  CaptureWorker spawn_capture_worker(capture::CaptureSource source) override {
    // The same capacity of 1 as the port describes, so the tests meet the same back-pressure as
    // with a real worker.
    auto queue = bounded_queue<capture::CaptureMessage>(1);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto w = std::make_unique<FakeWorker>();
    w->source = std::move(source);
    // The worker record and the returned handle share one flag, so the test can see a stop request
    // by reading the record.
    w->stop = stop;
    w->messages = std::move(queue.sender);
    workers.push_back(std::move(w));
    return CaptureWorker{stop, std::move(queue.receiver)};
  }
  Result<std::vector<capture::WindowCandidate>> list_window_candidates() override {
    ++list_calls;
    return listing;
  }
  std::optional<capture::IconBitmap> window_icon_rgba(const capture::WindowCandidate& c) override {
    // The call is logged before the failure check, so a window without an icon shows up in
    // icon_calls as well.
    icon_calls.push_back(c.hwnd);
    if (no_icon.contains(c.hwnd)) return std::nullopt;
    capture::IconBitmap icon{};
    // Marks the icon with the low byte of the window id, so tests can tell icons apart: id 0x123
    // gives 0x23. Ids that differ only in higher bits, such as 0x100 and 0x200, give the same
    // icon.
    icon[0] = static_cast<std::uint8_t>(c.hwnd);
    return icon;
  }
  Result<BgraImage> grab_window_frame(const capture::WindowCandidate& c) override {
    grab_calls.push_back(c.hwnd);
    if (failing_grabs.contains(c.hwnd)) return fail("没有取到画面");
    // One pixel whose 4 bytes all hold the low byte of the process id, so the default process 100
    // gives four bytes of 100. A test can tell from them which window the picture belongs to.
    return BgraImage(std::vector<std::uint8_t>(4, static_cast<std::uint8_t>(c.pid)), 1, 1);
  }
  std::optional<capture::WindowCandidate> pick_clicked_window(
      std::chrono::milliseconds limit) override {
    // Answers at once with the prepared window, without waiting for the limit; the limit is only
    // noted for the test. An empty value plays a pick that found nothing.
    pick_limits.push_back(limit);
    return picked;
  }
  // One answer for all windows: the candidate passed in is not looked at.
  bool is_valid(const capture::WindowCandidate&) override { return valid; }

  FakeWorker& last() { return *workers.back(); }
  // Null when the newest worker captures something other than a window. The pointer leads into
  // that worker's record, and at least one worker must have been started.
  const capture::CaptureSource::Window* last_window() const {
    return std::get_if<capture::CaptureSource::Window>(&workers.back()->source.value);
  }

  std::vector<std::unique_ptr<FakeWorker>> workers;
  Result<std::vector<capture::WindowCandidate>> listing = std::vector<capture::WindowCandidate>{};
  int list_calls = 0;
  std::vector<platform::WindowId> icon_calls;
  std::vector<platform::WindowId> grab_calls;
  // Only the key counts, since the lookup uses contains: an entry with the value false also takes
  // the icon away. The same holds for failing_grabs.
  std::map<platform::WindowId, bool> no_icon;
  std::map<platform::WindowId, bool> failing_grabs;
  std::optional<capture::WindowCandidate> picked;
  std::vector<std::chrono::milliseconds> pick_limits;
  bool valid = true;
};

// ---- preferences, diagnostics

class FakePrefs final : public PrefsStore {
 public:
  prefs::Prefs load() override { return stored; }
  void save(const prefs::Prefs& p) override {
    saves.push_back(p);
    // A save becomes what the next load returns, as with a real file, while the list above keeps
    // each saved state for the test.
    stored = p;
  }
  prefs::Prefs stored = prefs::Prefs::defaults();
  std::vector<prefs::Prefs> saves;
};

class FakeDiagnostics final : public Diagnostics {
 public:
  void line(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

// ---- tray

using FakeTray = platform::testing::FakeTray;

// The fake tray as the controller is handed it: every call goes on to the fake, and a post first
// runs the test's hook (to see what was already released when the quit message went out).
class HookedTray final : public platform::TrayPort {
 public:
  // The hook is passed as a shared pointer to a function, so a test can set or replace it after
  // the controller has received its tray. The pointer itself must not be null, but the function in
  // it may be empty.
  HookedTray(std::shared_ptr<FakeTray> tray, std::shared_ptr<std::function<void()>> on_post)
      : tray_(std::move(tray)), on_post_(std::move(on_post)) {}
  bool start_tray(platform::TrayCommandSender commands) override {
    return tray_->start_tray(std::move(commands));
  }
  void set_tray_status(platform::TrayStatus status) override {
    tray_->set_tray_status(std::move(status));
  }
  void post_tray_message(std::uint32_t message, std::uintptr_t wparam) override {
    // Runs before the message is passed on, so the hook sees the state at the moment of posting.
    // An empty function is skipped, since calling it would throw.
    if (*on_post_) (*on_post_)();
    tray_->post_tray_message(message, wparam);
  }

 private:
  std::shared_ptr<FakeTray> tray_;
  std::shared_ptr<std::function<void()>> on_post_;
};

// ---- overlay windows and their threads

// The root view of every fake window.
struct FakeRoot {
  ui::Element render(ui::Window&, ui::Context<FakeRoot>&) { return ui::div(); }
};

// Hands back the app's own result, so a window that could not be opened reaches the caller as an
// error.
inline Result<ui::WindowHandle> open_fake_window(ui::App& app, const ui::WindowOptions& options) {
  return app.open_window(options,
                         [](ui::Window&, ui::App& a) { return a.new_entity_value(FakeRoot{}); });
}

// What one panel was opened with and told afterwards, in order of the calls. The test and the view
// share it, so it can still be read once the controller has destroyed the view.
struct PanelRecord {
  PanelOpening opening;
  ui::WindowHandle window;
  std::optional<platform::WindowId> native;
  std::shared_ptr<platform::OverlayScale> scale = std::make_shared<platform::OverlayScale>();
  std::function<void(PanelCommand)> on_command;
  std::vector<panel::PanelModel> models;
  std::vector<std::pair<panel::PanelStyle, bool>> layouts;
  std::vector<bool> collapsed;
  std::vector<panel::DockEvent> dock_events;
  std::vector<bool> shown;
  bool released = false;
  std::function<void()> on_release;
};

class FakePanelView final : public PanelView {
 public:
  explicit FakePanelView(std::shared_ptr<PanelRecord> r) : r_(std::move(r)) {}
  ~FakePanelView() override {
    // The hook runs first and released is set after it, so inside the hook the flag is still
    // false. Tests can use the hook to look at other objects at the moment this view goes away.
    if (r_->on_release) r_->on_release();
    r_->released = true;
  }
  ui::WindowHandle window() const override { return r_->window; }
  std::optional<platform::WindowId> native_handle() const override { return r_->native; }
  // The controller gets the scale as read-only, while the test can change the same object through
  // the record.
  std::shared_ptr<const platform::OverlayScale> overlay_scale() const override { return r_->scale; }
  void apply_model(panel::PanelModel model) override { r_->models.push_back(std::move(model)); }
  void set_layout(panel::PanelStyle mode, bool flip) override {
    r_->layouts.emplace_back(mode, flip);
  }
  void set_collapsed(bool c) override { r_->collapsed.push_back(c); }
  void apply_dock_event(const panel::DockEvent& e) override { r_->dock_events.push_back(e); }
  void set_window_shown(bool s) override { r_->shown.push_back(s); }

 private:
  std::shared_ptr<PanelRecord> r_;
};

// The counterpart of PanelRecord for the strip, without a command callback or a release hook.
struct StripRecord {
  StripOpening opening;
  ui::WindowHandle window;
  std::optional<platform::WindowId> native;
  std::shared_ptr<platform::OverlayScale> scale = std::make_shared<platform::OverlayScale>();
  std::vector<std::pair<tracking::AiAdviceState, bool>> states;
  std::vector<bool> shown;
  bool released = false;
};

class FakeStripView final : public StripView {
 public:
  explicit FakeStripView(std::shared_ptr<StripRecord> r) : r_(std::move(r)) {}
  ~FakeStripView() override { r_->released = true; }
  ui::WindowHandle window() const override { return r_->window; }
  std::optional<platform::WindowId> native_handle() const override { return r_->native; }
  std::shared_ptr<const platform::OverlayScale> overlay_scale() const override { return r_->scale; }
  void set_state(tracking::AiAdviceState state, bool compact) override {
    // Stores the state together with the compact flag of the same call, so the test can check that
    // the two belong together.
    r_->states.emplace_back(std::move(state), compact);
  }
  void set_window_shown(bool s) override { r_->shown.push_back(s); }

 private:
  std::shared_ptr<StripRecord> r_;
};

class FakeOverlayViews final : public OverlayViews {
 public:
  Result<std::unique_ptr<PanelView>> open_panel(
      ui::App& app, PanelOpening opening, std::function<void(PanelCommand)> on_command) override {
    // Fails before a window is opened or a record added, so after a refused opening the panels
    // list is unchanged.
    if (fail_panel) return fail("无法创建窗口");
    // The options are read here, before the opening is moved into the record; the other way round
    // the window would get moved-from options.
    auto window = open_fake_window(app, opening.options);
    if (!window) return fail(window.error());
    auto r = std::make_shared<PanelRecord>();
    r->opening = std::move(opening);
    r->window = *window;
    r->native = next_native();
    r->on_command = std::move(on_command);
    // The record goes to the test's list and to the view at once, so panels keeps it after the
    // view has gone.
    panels.push_back(r);
    return std::make_unique<FakePanelView>(r);
  }
  Result<std::unique_ptr<StripView>> open_strip(ui::App& app, StripOpening opening) override {
    if (fail_strip) return fail("无法创建窗口");
    // The same order as in open_panel: first open the window from the options, then move the
    // opening into the record.
    auto window = open_fake_window(app, opening.options);
    if (!window) return fail(window.error());
    auto r = std::make_shared<StripRecord>();
    r->opening = std::move(opening);
    r->window = *window;
    r->native = next_native();
    strips.push_back(r);
    return std::make_unique<FakeStripView>(r);
  }
  // The last panel's button; call it outside the controller's updates, as the view would.
  void command(PanelCommand c) { panels.back()->on_command(std::move(c)); }

  bool fail_panel = false;
  bool fail_strip = false;
  // Whether the windows have a native handle (none in the offscreen platform).
  bool native_known = true;
  std::vector<std::shared_ptr<PanelRecord>> panels;
  std::vector<std::shared_ptr<StripRecord>> strips;

 private:
  std::optional<platform::WindowId> next_native() {
    if (!native_known) return std::nullopt;
    // Panels and strips draw from one counter, so no two windows of this fake share an id: the
    // first gets 0x6000001, the next 0x6000002. Openings that fail do not use up a number.
    return 0x6000000 + ++natives_;
  }
  platform::WindowId natives_ = 0;
};

// The arguments and shared objects of one dock thread that was asked for. The test plays the
// thread: it reads shared and stop and sends events.
struct DockRecord {
  platform::WindowId game = 0;
  platform::WindowId panel = 0;
  panel::DockConfig initial;
  std::shared_ptr<const platform::OverlayScale> scale;
  std::shared_ptr<panel::DockShared> shared;
  std::shared_ptr<std::atomic<bool>> stop;
  // Optional so that finish can destroy the sender, which is how the queue closes. For that reason
  // send may be called only before finish.
  std::optional<QueueSender<panel::DockEvent>> events;
  void send(panel::DockEvent e) { events->try_send(std::move(e)); }
  // The thread ends (its window went): the event queue closes.
  void finish() { events.reset(); }
};

// The same for a thread that follows with the strip; it has no event queue, so there is only
// shared state and a stop flag to look at.
struct FollowRecord {
  platform::WindowId game = 0;
  platform::WindowId strip = 0;
  ai_overlay::StripContents initial;
  std::shared_ptr<const platform::OverlayScale> scale;
  std::shared_ptr<ai_overlay::StripShared> shared;
  std::shared_ptr<std::atomic<bool>> stop;
};

class FakeOverlayThreads final : public OverlayThreads {
 public:
  panel::DockThread spawn_dock_thread(
      platform::WindowId game, platform::WindowId panel, const panel::DockConfig& config,
      QueueSender<panel::DockEvent> events,
      std::shared_ptr<const platform::OverlayScale> scale) override {
    auto r = std::make_shared<DockRecord>();
    r->game = game;
    r->panel = panel;
    r->initial = config;
    r->scale = std::move(scale);
    // The shared state starts from the same configuration that is kept in initial, so a test can
    // compare later changes with the starting point.
    r->shared = std::make_shared<panel::DockShared>(config);
    r->stop = std::make_shared<std::atomic<bool>>(false);
    r->events.emplace(std::move(events));
    docks.push_back(r);
    // The controller receives the same two objects as the record holds, so what it changes or
    // stops is visible in docks without any thread running.
    return {r->shared, r->stop};
  }
  ai_overlay::StripThread spawn_strip_thread(
      platform::WindowId game, platform::WindowId strip, ai_overlay::StripContents initial,
      std::shared_ptr<const platform::OverlayScale> scale) override {
    auto r = std::make_shared<FollowRecord>();
    r->game = game;
    r->strip = strip;
    // A copy is kept here because the contents are moved into the shared state just below; the
    // order of the two must stay.
    r->initial = initial;
    r->scale = std::move(scale);
    r->shared = std::make_shared<ai_overlay::StripShared>(std::move(initial));
    r->stop = std::make_shared<std::atomic<bool>>(false);
    follows.push_back(r);
    return {r->shared, r->stop};
  }
  std::vector<std::shared_ptr<DockRecord>> docks;
  std::vector<std::shared_ptr<FollowRecord>> follows;
};

// ---- updater, login

// The updater's services, answered by the test: each check and download waits for its `done`.
class FakeUpdate final : public update::UpdateServices {
 public:
  struct Check {
    std::int64_t build_number = 0;
    std::function<void(update::CheckResult)> done;
  };
  struct Download {
    update::UpdateOffer offer;
    QueueSender<std::uint64_t> progress;
    std::function<void(Result<std::filesystem::path>)> done;
    // Created with the record, so each download has its own cancel object and a test can see which
    // one the controller cancelled.
    std::shared_ptr<update::TransferCancel> cancel = std::make_shared<update::TransferCancel>();
  };
  void check_release(control::ApiClient, std::int64_t build_number,
                     std::function<void(update::CheckResult)> done) override {
    // Only the build number and the callback are kept; the answer comes when the test calls done.
    checks.push_back({build_number, std::move(done)});
  }
  std::shared_ptr<update::TransferCancel> download_installer(
      control::ApiClient, update::UpdateOffer offer, QueueSender<std::uint64_t> progress,
      std::function<void(Result<std::filesystem::path>)> done) override {
    downloads.push_back({std::move(offer), std::move(progress), std::move(done)});
    // Gives out a shared pointer and not a reference into the vector, so the handle stays valid
    // when more downloads are added.
    return downloads.back().cancel;
  }
  void clean_updates_dir() override { ++cleanings; }
  Result<void> launch_installer(const std::filesystem::path& path,
                                const update::UpdateOffer&) override {
    launched.push_back(path);
    // The path is recorded even when the prepared result is an error, so a failed launch can be
    // told from one that was not tried.
    return installer;
  }
  void error_line(const std::string& line) override { lines.push_back(line); }

  std::vector<Check> checks;
  std::vector<Download> downloads;
  int cleanings = 0;
  std::vector<std::filesystem::path> launched;
  Result<void> installer = {};
  std::vector<std::string> lines;
};

// A release as the channel offers it.
inline update::UpdateOffer release_offer(std::int64_t version_code = 19,
                                         std::string version_name = "0.1.19",
                                         std::uint64_t size = 1000) {
  // The default version code 19 is one above the build number 18 in FakeWorld, so the offer is
  // newer than the running program. The hash has the 64 characters of a SHA-256 in hex but matches
  // no real file.
  update::UpdateOffer o;
  o.version_code = version_code;
  o.version_name = std::move(version_name);
  o.asset_byte_size = size;
  o.asset_sha256 = std::string(64, 'a');
  o.download_url = "/web/app-releases/v1/channels/windows/production/download";
  return o;
}

// Puts the flow into `S` for `offer` without any service: a download that the flow starts and
// that ends here (Ready with `path`, Failed with `message`).
template <class S>
void set_update_state(update::UpdateFlow& flow, const update::UpdateOffer& offer,
                      bool mandatory = false, std::string message = "无法连接更新服务: 连接被拒绝",
                      std::filesystem::path path = "/tmp/Vantorel-Setup-19.exe") {
  // Starts from a fresh flow, so the outcome does not depend on what the flow did before; earlier
  // state is lost.
  flow = update::UpdateFlow();
  auto request = flow.download_update(offer, mandatory, true);
  // The result carries the generation of the download just started, which ties it to that
  // download. For an S other than Ready or Failed no result is applied, and the flow stays as
  // download_update left it.
  if constexpr (std::is_same_v<S, update::UpdateState::Ready>)
    flow.apply_download_result(request.start->generation, path);
  else if constexpr (std::is_same_v<S, update::UpdateState::Failed>)
    flow.apply_download_result(request.start->generation, fail(std::move(message)));
  // An optional update ends with its dialog closed, so a test that wants to see it opens it again,
  // as show_update_dialog does. For a mandatory one the dialog is left alone.
  if (!mandatory) flow.close_dialog();
}

// The update dialog drawn over the window (a ready update, the flag set).
inline void show_update_dialog(Console& c) {
  set_update_state<update::UpdateState::Ready>(c.update, release_offer());
  c.update.open_dialog();
}

// What the controller handed to one login view, shared with the test so that it can be read after
// the view has been destroyed.
struct LoginRecord {
  std::optional<control::ApiClient> api;
  // The view's own field, which takes the focus as the real form's first field does.
  ui::FocusHandle field;
  std::shared_ptr<bool> focus_visible;
  std::function<void(LoginEvent)> on_event;
  bool released = false;
  std::function<void()> on_release;
};

class FakeLoginView final : public LoginView {
 public:
  explicit FakeLoginView(std::shared_ptr<LoginRecord> r) : r_(std::move(r)) {}
  ~FakeLoginView() override {
    // As with the panel view, the hook runs while released is still false.
    if (r_->on_release) r_->on_release();
    r_->released = true;
  }
  ui::Element element() override {
    // A small box that tracks the record's focus handle, with a tab stop of its own, so focus
    // movement can be tested without the real form.
    return ui::div().id("login").child(
        ui::div().id("login-field").w(80).h(20).track_focus(r_->field.tab_index(1).tab_stop(true)));
  }

 private:
  std::shared_ptr<LoginRecord> r_;
};

class FakeLogin final : public LoginFactory {
 public:
  std::unique_ptr<LoginView> create(ui::App&, ui::Window&, control::ApiClient api,
                                    std::shared_ptr<bool> focus_visible,
                                    std::function<void(LoginEvent)> on_event) override {
    auto r = std::make_shared<LoginRecord>();
    r->api = std::move(api);
    r->focus_visible = std::move(focus_visible);
    r->on_event = std::move(on_event);
    // Each opening adds a new record, so the list also shows how often the login view was created.
    // emit speaks for the newest one and needs at least one.
    logins.push_back(r);
    return std::make_unique<FakeLoginView>(r);
  }
  // The last view reports its end; call it outside the controller's updates.
  void emit(LoginEvent e) { logins.back()->on_event(std::move(e)); }
  void logged_in(std::string session, std::string label, std::optional<std::string> notice = {}) {
    // Wraps the session, label and notice in the event that a successful login sends; an absent
    // notice stays empty.
    emit(LoginEvent{
        LoginEvent::LoggedIn{{std::move(session), std::move(label), std::move(notice)}}});
  }
  void cancelled() { emit(LoginEvent{LoginEvent::Cancelled{}}); }
  std::vector<std::shared_ptr<LoginRecord>> logins;
};

// The settings window as a headless window holding the controller, as the real one does.
struct FakeSettingsRoot {
  // A strong handle: while the settings window is open, the controller stays alive even if the
  // console window has closed.
  ui::Entity<Console> console;
  ui::Element render(ui::Window&, ui::Context<FakeSettingsRoot>&) { return ui::div(); }
};

// The console page of the tests: the controller's focus on the root, two tab stops and the login
// view while one is open.
inline ui::Element test_page(Console& c, ui::Window&, ui::Context<Console>&) {
  auto root =
      ui::div()
          .id("console")
          .size_full()
          .track_focus(c.focus_handle)
          .child(widgets::focus_ring(c.focus_visible, ui::div().id("start").w(80).h(30), 1))
          .child(widgets::focus_ring(c.focus_visible, ui::div().id("open-image").w(80).h(30), 2));
  // The login element is asked for anew at each render and only while a view exists, so the page
  // follows the controller's state.
  if (c.login) root.child(c.login->element());
  return root;
}

// Every fake, wired into one set of ports.
struct FakeWorld {
  // The fakes are created with the world, so a test can prepare them before the controller starts
  // and keep using them after it has gone.
  std::shared_ptr<FakeAccount> account = std::make_shared<FakeAccount>();
  std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
  std::shared_ptr<FakeCapture> capture = std::make_shared<FakeCapture>();
  std::shared_ptr<FakePrefs> prefs = std::make_shared<FakePrefs>();
  std::shared_ptr<FakeJobs> jobs = std::make_shared<FakeJobs>();
  std::shared_ptr<FakeDiagnostics> diagnostics = std::make_shared<FakeDiagnostics>();
  std::shared_ptr<FakeTray> tray = std::make_shared<FakeTray>();
  // Runs before each message the controller posts to the tray.
  std::shared_ptr<std::function<void()>> on_tray_post = std::make_shared<std::function<void()>>();
  std::shared_ptr<FakeOverlayViews> views = std::make_shared<FakeOverlayViews>();
  std::shared_ptr<FakeOverlayThreads> threads = std::make_shared<FakeOverlayThreads>();
  std::shared_ptr<FakeUpdate> update = std::make_shared<FakeUpdate>();
  std::shared_ptr<FakeLogin> login = std::make_shared<FakeLogin>();
  std::int64_t build_number = 18;
  // Read once, when ports() is called: setting it or build_number later does not change ports that
  // were already handed out.
  bool settings_open_fails = false;
  // The windows the settings opener opened.
  std::shared_ptr<std::vector<ui::WindowHandle>> settings_windows =
      std::make_shared<std::vector<ui::WindowHandle>>();

  ConsolePorts ports() const {
    ConsolePorts p;
    p.account = account;
    p.session = session;
    p.capture = capture;
    p.prefs = prefs;
    p.jobs = jobs;
    p.diagnostics = diagnostics;
    // The controller gets the wrapper and the test keeps the plain fake, so calls can be checked
    // on tray while on_tray_post runs before each post.
    p.tray = std::make_shared<HookedTray>(tray, on_tray_post);
    p.overlay_views = views;
    p.overlay_threads = threads;
    p.update = update;
    p.login = login;
    p.build_number = build_number;
    // The opener captures the shared window list and a copy of the flag, not the world itself, so
    // it holds no reference back to this object.
    p.open_settings_window = [opened = settings_windows, fails = settings_open_fails](
                                 ui::Entity<Console> console,
                                 ui::App& app) -> Result<ui::WindowHandle> {
      if (fails) return fail("无法打开设置窗口");
      ui::WindowOptions o;
      o.size = {600, 680};
      o.title = "设置";
      auto h = app.open_window(o, [console](ui::Window&, ui::App& a) {
        return a.new_entity_value(FakeSettingsRoot{console});
      });
      // Only windows that did open are listed; a failed opening is passed to the controller as an
      // error and leaves the list as it was.
      if (h) opened->push_back(*h);
      return h;
    };
    p.render = test_page;
    return p;
  }
};

}  // namespace vantorel::console::fake
