/*
 * Runs the application's UI thread: posted closures, timers, entity notifications and the windows'
 * lifetimes. Work enters through the post queue or the timer map, and after each closure or timer
 * callback flush_effects delivers the notifications, events and deferred calls it caused. With Qt
 * windows, queued Qt calls and a single QTimer drive this pumping; a headless app is pumped by its
 * caller. Only the post queue is guarded by a mutex, so the rest must stay on the UI thread.
 * Posters and subscriptions refer to shared state instead of the App, which lets them outlive it.
 */
#include "ui/app.h"

#include "ui/animation_preference.h"
#include "ui/qt_window.h"
#include "ui/text_system.h"
#include "ui/window.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace vantorel::ui {

namespace detail {

// Shared by the App and its Posters, so a post that comes after the app is gone still finds a
// valid mutex and reads `alive` as false.
struct PostQueue {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::function<void()>> items;
  bool alive = true;
  // Set in Qt mode: wakes the event loop to drain the queue.
  bool wake_qt = false;
  // Captures the App by raw pointer, so the App's destructor has to clear it.
  std::function<void()> drain_on_ui;
};

struct SubscriptionRegistry {
  struct Observer {
    EntityId target;
    std::function<void()> f;
  };
  struct Subscriber {
    EntityId emitter;
    std::type_index type;
    std::function<void(const void*)> f;
  };
  // One sequence numbers all three maps, so remove() can take an id without knowing its kind. It
  // starts at 1 because 0 marks an empty Subscription. The maps are ordered by id, so callbacks
  // run in the order they were subscribed.
  std::uint64_t next = 1;
  std::map<std::uint64_t, Observer> observers;
  std::map<std::uint64_t, Subscriber> subscribers;
  std::map<std::uint64_t, std::function<void(WindowHandle)>> window_closed;
  void remove(std::uint64_t id) {
    observers.erase(id);
    subscribers.erase(id);
    window_closed.erase(id);
  }
};

}  // namespace detail

namespace {
QApplication& ensure_qt_application() {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  // Frames are paced by the windows themselves (one per display interval); Qt's own delay of
  // 5 ms on every update request would only slow them down.
  if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
  // Qt keeps references to argc and argv for the application's lifetime.
  static int argc = 1;
  static char name[] = "vantorel";
  static char* argv[] = {name, nullptr};
  // Not deleted, so it lives until the process ends and a later App finds it through instance().
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}
}  // namespace

// One Qt timer serves the whole timer map: arm_qt_timer sets it to the earliest deadline.
struct App::QtBridge {
  QTimer timer;
};

// Ends the subscription held so far, then takes over the other's id and zeroes it there, so that
// the moved-from object's destructor removes nothing. Without the self check, reset() would end
// the very subscription being kept.
Subscription& Subscription::operator=(Subscription&& o) noexcept {
  if (this != &o) {
    reset();
    registry_ = std::move(o.registry_);
    id_ = o.id_;
    o.id_ = 0;
  }
  return *this;
}

// The weak pointer fails to lock once the app's registry is gone, and then there is nothing left
// to remove. Zeroing the id makes a second call do nothing.
void Subscription::reset() {
  if (id_ == 0) return;
  if (auto r = registry_.lock()) r->remove(id_);
  id_ = 0;
}

// Returns false when the closure was dropped because the app has closed the queue. True means it
// was queued, not that it has run.
bool Poster::post(std::function<void()> f) const {
  if (!queue_) return false;
  bool wake;
  {
    std::lock_guard lock(queue_->mutex);
    if (!queue_->alive) return false;
    queue_->items.push_back(std::move(f));
    wake = queue_->wake_qt;
  }
  queue_->cv.notify_all();
  if (wake) {
    // The queued call holds the queue and not the App, so if Qt delivers it after the app's end it
    // sees `alive` false. Each post queues one such call; the first drains all the items and the
    // later ones find the queue empty.
    auto q = queue_;
    if (QCoreApplication* qapp = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(
          qapp,
          [q] {
            if (q->alive && q->drain_on_ui) q->drain_on_ui();
          },
          Qt::QueuedConnection);
    }
  }
  return true;
}

App::App(AppOptions options)
    : options_(std::move(options)),
      ui_thread_(std::this_thread::get_id()),
      posts_(std::make_shared<detail::PostQueue>()),
      registry_(std::make_shared<detail::SubscriptionRegistry>()) {
  if (!options_.clock) options_.clock = std::make_shared<SystemClock>();
  if (!options_.clipboard) {
    if (options_.headless)
      options_.clipboard = std::make_shared<MemoryClipboard>();
    else
      options_.clipboard = std::make_shared<QtClipboard>();
  }
  if (!options_.path_prompt) {
    if (options_.headless)
      options_.path_prompt = std::make_shared<NoPathPrompt>();
    else
      options_.path_prompt = std::make_shared<QtPathPrompt>();
  }
  ensure_qt_application();
  text_system_ = std::make_unique<TextSystem>();
  if (!options_.headless) {
    qt_ = std::make_unique<QtBridge>();
    qt_->timer.setSingleShot(true);
    qt_->timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&qt_->timer, &QTimer::timeout, [this] {
      // The timer is single-shot, so it must be armed again for the deadlines that remain after
      // the due ones have fired.
      fire_due_timers();
      arm_qt_timer();
    });
    std::lock_guard lock(posts_->mutex);
    posts_->wake_qt = true;
    posts_->drain_on_ui = [this] { run_posted(); };
  }
}

App::~App() {
  {
    // Closing the queue comes first: the post in close_window then fails, and each window is freed
    // on the spot instead of waiting for a drain that will not come.
    std::lock_guard lock(posts_->mutex);
    posts_->alive = false;
    posts_->drain_on_ui = nullptr;
    posts_->items.clear();
  }
  close_all_windows();
  deferred_.clear();
  // Suspended tasks are destroyed with their frames; nothing resumes them any more.
  auto parked = std::move(parked_);
  // Walks the moved-out map, so a destructor in a coroutine frame that reaches the app cannot
  // change the map under this loop.
  for (auto& [ticket, h] : parked) h.destroy();
  timers_.clear();
  // The map does not free the slots; clearing their back pointer keeps them from pointing at a
  // dead app.
  for (auto& [id, slot] : entities_) slot->app = nullptr;
  entities_.clear();
}

// Handles what `start` posted before entering the Qt loop. A headless app returns 0 at once,
// leaving the pumping to the caller.
int App::run(std::function<void(App&)> start) {
  QApplication& qapp = ensure_qt_application();
  start(*this);
  run_posted();
  flush_effects();
  // A start that quit at once (its window could not open) leaves nothing to run, and Qt forgets a
  // quit asked for before its loop runs.
  if (options_.headless || quit_finished_) return 0;
  return qapp.exec();
}

// Starts the hooks' tasks and returns; `finish` is then called by the last task to complete or by
// the timeout, whichever comes first. With two unfinished tasks the count goes 2, 1, 0 and the
// second completion finishes. Later calls return at once.
void App::quit() {
  if (quitting_) return;
  quitting_ = true;
  // The hooks stay alive while their tasks run: a coroutine lambda's captures live in it.
  auto pending = std::make_shared<int>(0);
  std::vector<Task> tasks;
  for (auto& h : quit_hooks_) tasks.push_back(h(*this));
  auto finish = [this] {
    quit_finished_ = true;
    close_all_windows();
    if (!options_.headless) QCoreApplication::quit();
  };
  // Counts all unfinished tasks before registering any callback, so an early completion cannot
  // bring the count to zero while others are still unregistered.
  for (auto& t : tasks)
    if (!t.done()) ++*pending;
  if (*pending == 0) {
    finish();
    return;
  }
  // Shared by both paths. The timeout is not cancelled after a normal finish, so it relies on this
  // flag to do nothing.
  auto finished = std::make_shared<bool>(false);
  auto done_one = [pending, finished, finish] {
    if (--*pending == 0 && !*finished) {
      *finished = true;
      finish();
    }
  };
  for (auto& t : tasks)
    if (!t.done()) t.on_done(done_one);
  set_timeout(quit_timeout, [finished, finish] {
    if (!*finished) {
      *finished = true;
      finish();
    }
  });
}

Poster App::poster() const { return Poster(posts_); }

// A negative delay counts as zero. Even then `f` does not run inside this call but at the next
// fire_due_timers.
TimerId App::set_timeout(Duration delay, std::function<void()> f) {
  TimerId id = next_timer_++;
  Instant when = now() + std::max(delay, Duration::zero());
  timers_.emplace(when, std::make_pair(id, std::move(f)));
  // Remembers the deadline by id, since the timer map is keyed by time and cancel_timer knows only
  // the id.
  timer_index_[id] = when;
  arm_qt_timer();
  return id;
}

// Timers may share a deadline, so the id is searched among all entries of that instant. An id that
// has fired or was cancelled is no longer indexed and is ignored. The Qt timer is left as it is:
// waking early, it fires nothing and is armed again.
void App::cancel_timer(TimerId id) {
  auto it = timer_index_.find(id);
  if (it == timer_index_.end()) return;
  auto range = timers_.equal_range(it->second);
  for (auto t = range.first; t != range.second; ++t) {
    if (t->second.first == id) {
      timers_.erase(t);
      break;
    }
  }
  timer_index_.erase(it);
}

void App::arm_qt_timer() {
  if (!qt_) return;
  if (timers_.empty()) {
    qt_->timer.stop();
    return;
  }
  // The cast drops the fraction, so 1 ms is added to avoid waking before the deadline: 4.6 ms left
  // becomes 4, then 5. An overdue deadline is raised to 0. Waits beyond 24 hours are cut to that,
  // which fits an int; the early wake fires nothing and arms the rest.
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(timers_.begin()->first - now());
  qt_->timer.start(
      static_cast<int>(std::clamp<long long>(wait.count() + 1, 0, 24LL * 3600 * 1000)));
}

std::size_t App::fire_due_timers() {
  std::size_t fired = 0;
  // The clock is read again on each pass, so timers that come due while earlier callbacks run are
  // fired too.
  while (!timers_.empty() && timers_.begin()->first <= now()) {
    // Takes the entry out before calling it, so the callback can set or cancel timers, even its
    // own, without touching the entry being run.
    auto node = timers_.extract(timers_.begin());
    timer_index_.erase(node.mapped().first);
    node.mapped().second();
    flush_effects();
    ++fired;
  }
  return fired;
}

std::optional<Instant> App::next_timer_deadline() const {
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first;
}

// Holds the lock only while taking one closure, so a closure can itself post. What it posts is run
// in this same call.
std::size_t App::run_posted() {
  std::size_t count = 0;
  for (;;) {
    std::function<void()> f;
    {
      std::lock_guard lock(posts_->mutex);
      if (posts_->items.empty()) break;
      f = std::move(posts_->items.front());
      posts_->items.pop_front();
    }
    f();
    flush_effects();
    ++count;
  }
  return count;
}

// Timers that are not yet due and parked tasks do not count as pending.
bool App::has_pending_work() const {
  {
    std::lock_guard lock(posts_->mutex);
    if (!posts_->items.empty()) return true;
  }
  if (!pending_notify_.empty() || !pending_events_.empty() || !deferred_.empty()) return true;
  if (!timers_.empty() && timers_.begin()->first <= now()) return true;
  for (auto& [id, w] : windows_)
    if (w->is_dirty()) return true;
  return false;
}

std::size_t App::draw_dirty_windows() {
  std::size_t drawn = 0;
  for (auto h : windows()) {
    // Looked up again from the copied handle, so a window closed while an earlier one was drawn is
    // skipped.
    Window* w = window(h);
    if (w && w->is_dirty()) {
      w->prepare_frame();
      // A headless window has nobody to paint for: the frame counts as presented.
      w->mark_presented();
      ++drawn;
    }
  }
  return drawn;
}

void App::schedule_frame(Window& w) {
  // A raster window paints on an update request only when its area was marked dirty: update()
  // does both (a bare requestUpdate() would deliver the request and paint nothing).
  if (QtWindow* q = w.qt_window()) q->update();
}

// ---- entities and effects

EntityId App::register_entity(detail::EntitySlotBase* slot) {
  // Ids only count up, so a stale id does not match a newer entity.
  EntityId id = next_entity_++;
  entities_[id] = slot;
  return id;
}

// Events already queued by this entity stay in the queue, but with its subscribers erased they
// reach nobody.
void App::release_entity(EntityId id) {
  entities_.erase(id);
  std::erase(pending_notify_, id);
  for (auto it = registry_->observers.begin(); it != registry_->observers.end();)
    it = it->second.target == id ? registry_->observers.erase(it) : std::next(it);
  for (auto it = registry_->subscribers.begin(); it != registry_->subscribers.end();)
    it = it->second.emitter == id ? registry_->subscribers.erase(it) : std::next(it);
}

// Repeated notifies of one entity before a flush are merged into one. Inside an update the flush
// waits for the outermost end_update.
void App::notify(EntityId id) {
  if (std::find(pending_notify_.begin(), pending_notify_.end(), id) == pending_notify_.end())
    pending_notify_.push_back(id);
  if (update_depth_ == 0) flush_effects();
}

// Unlike notifies, events are not merged: two emissions are delivered twice. The shared pointer
// keeps the event alive until then.
void App::emit_event(EntityId emitter, std::type_index type, std::shared_ptr<const void> event) {
  pending_events_.push_back({emitter, type, std::move(event)});
  if (update_depth_ == 0) flush_effects();
}

void App::end_update() {
  if (--update_depth_ == 0) flush_effects();
}

// Works in rounds: notifies, then events, then deferred calls. A callback that causes new effects
// calls back into here, returns at the `flushing_` check, and leaves them to the next round. The
// limit of 1000 rounds stops observers that keep notifying each other; what is left stays queued
// for a later flush.
void App::flush_effects() {
  if (flushing_ || update_depth_ > 0) return;
  flushing_ = true;
  for (int round = 0;
       round < 1000 && (!pending_notify_.empty() || !pending_events_.empty() || !deferred_.empty());
       ++round) {
    // Moved out so that callbacks add to a fresh list and not to the one being walked.
    auto notified = std::move(pending_notify_);
    pending_notify_.clear();
    for (EntityId id : notified) {
      for (auto& [wid, w] : windows_) w->entity_notified(id);
      // Ids are collected first because a callback may add or remove subscriptions, which would
      // upset a walk over the map. The lookup below then skips those dropped by an earlier
      // callback.
      std::vector<std::uint64_t> ids;
      for (auto& [sid, o] : registry_->observers)
        if (o.target == id) ids.push_back(sid);
      for (auto sid : ids) {
        auto it = registry_->observers.find(sid);
        if (it == registry_->observers.end()) continue;
        auto f = it->second.f;  // the callback may drop its own subscription
        f();
      }
    }
    auto events = std::move(pending_events_);
    pending_events_.clear();
    for (auto& e : events) {
      std::vector<std::uint64_t> ids;
      // The type must match exactly; a subscriber to a base class does not receive a derived
      // event.
      for (auto& [sid, s] : registry_->subscribers)
        if (s.emitter == e.emitter && s.type == e.type) ids.push_back(sid);
      for (auto sid : ids) {
        auto it = registry_->subscribers.find(sid);
        if (it == registry_->subscribers.end()) continue;
        auto f = it->second.f;
        f(e.event.get());
      }
    }
    auto deferred = std::move(deferred_);
    deferred_.clear();
    for (auto& f : deferred) f();
  }
  flushing_ = false;
}

// During a flush the call only queues `f`, and the running flush picks it up.
void App::defer(std::function<void()> f) {
  deferred_.push_back(std::move(f));
  if (update_depth_ == 0) flush_effects();
}

Result<void> App::bind_key(std::string_view keystroke, std::string_view action_name,
                           const json::Value& data, std::string context) {
  // An error here returns before the key map is touched.
  auto binding = KeyBinding::from_names(keystroke, action_name, data, std::move(context), actions_);
  if (!binding) return fail(binding.error());
  std::vector<KeyBinding> one;
  one.push_back(std::move(*binding));
  return keymap_.add(std::move(one));
}

// The option given to the App overrides both the environment variable and the desktop's setting.
bool App::animations_enabled() const {
  if (options_.animations) return *options_.animations;
  return user_wants_animations();
}

// The caller must keep the result: dropping it removes the observer at once.
Subscription App::observe_raw(EntityId target, std::function<void()> f) {
  auto id = registry_->next++;
  registry_->observers.emplace(id, detail::SubscriptionRegistry::Observer{target, std::move(f)});
  return Subscription(registry_, id);
}

Subscription App::subscribe_raw(EntityId emitter, std::type_index type,
                                std::function<void(const void*)> f) {
  auto id = registry_->next++;
  registry_->subscribers.emplace(
      id, detail::SubscriptionRegistry::Subscriber{emitter, type, std::move(f)});
  return Subscription(registry_, id);
}

// The app owns the suspended coroutine until its ticket is redeemed. Handing out a ticket instead
// of the handle means a repeated completion finds nothing and cannot resume a finished frame.
std::uint64_t App::park(std::coroutine_handle<> h) {
  auto ticket = next_ticket_++;
  parked_[ticket] = h;
  return ticket;
}

void App::resume_parked(std::uint64_t ticket) {
  auto it = parked_.find(ticket);
  if (it == parked_.end()) return;
  auto h = it->second;
  // Removed before resuming, since the coroutine may park again or finish and free its frame.
  parked_.erase(it);
  h.resume();
  flush_effects();
}

// ---- windows

Result<WindowHandle> App::open_window_erased(const WindowOptions& options,
                                             std::function<AnyView(Window&)> build_root) {
  if (quitting_) return fail("the application is quitting");
  WindowId id = next_window_++;
  auto w = std::make_unique<Window>(*this, id, options);
  Window& ref = *w;
  // Stored before the root is built, so the building code can already find the window by its
  // handle. `ref` stays valid because only the pointer moves.
  windows_[id] = std::move(w);
  if (!options.app_id.empty() && QGuiApplication::desktopFileName().isEmpty()) {
    // X11 names an application by the class of its windows, which Qt takes from the
    // application name when the first window is made.
    QGuiApplication::setDesktopFileName(QString::fromStdString(options.app_id));
    QCoreApplication::setApplicationName(QString::fromStdString(options.app_id));
  }
  AnyView root = build_root(ref);
  ref.set_root(std::move(root));
  // A Qt window asks the window manager for activation, while a headless one is made active
  // directly. In both cases only normal windows take the focus.
  if (QtWindow* q = ref.qt_window()) {
    if (options.show) {
      q->show();
      if (options.focus && options.kind == WindowKind::normal) q->requestActivate();
    }
  } else if (options.show && options.focus && options.kind == WindowKind::normal) {
    set_active_window(WindowHandle{id});
  }
  flush_effects();
  return WindowHandle{id};
}

// A window that is closing counts as gone and gives null.
Window* App::window(WindowHandle h) const {
  auto it = windows_.find(h.id);
  return it == windows_.end() || it->second->closing() ? nullptr : it->second.get();
}

std::vector<WindowHandle> App::windows() const {
  std::vector<WindowHandle> out;
  for (auto& [id, w] : windows_)
    if (!w->closing()) out.push_back({id});
  return out;
}

void App::close_window(WindowHandle h) {
  auto it = windows_.find(h.id);
  if (it == windows_.end()) return;
  std::unique_ptr<Window> w = std::move(it->second);
  // Out of the map before any callback runs, so a nested close or lookup of the same handle finds
  // nothing.
  windows_.erase(it);
  w->closing_ = true;
  // Otherwise the app would keep a pending timer for a window that is gone.
  if (w->animation_timer_) {
    cancel_timer(w->animation_timer_);
    w->animation_timer_ = 0;
  }
  if (QtWindow* q = w->qt_window()) q->hide();
  // The window may be closing from inside its own event handler: free it afterwards.
  std::shared_ptr<Window> keep(std::move(w));
  // The empty closure only holds a reference, which frees the window when the queue is drained.
  // When the post fails the app is being destroyed, and the window is freed here.
  if (!post([keep] {})) keep.reset();
  // Copied so that callbacks may subscribe or unsubscribe. One dropped by an earlier callback
  // still runs this time.
  std::vector<std::function<void(WindowHandle)>> callbacks;
  for (auto& [sid, f] : registry_->window_closed) callbacks.push_back(f);
  for (auto& f : callbacks) f(h);
}

void App::close_all_windows() {
  for (auto h : windows()) close_window(h);
  // Drains the queue to free the windows just closed; other closures waiting there run as well.
  run_posted();
}

// A handle that names no open window leaves all windows inactive.
void App::set_active_window(WindowHandle h) {
  Window* target = window(h);
  for (auto& [id, w] : windows_)
    if (w.get() != target) w->set_active(false);
  if (target) target->set_active(true);
}

// By the time `f` runs, window() gives null for its handle, so it serves only as an identity.
Subscription App::on_window_closed(std::function<void(WindowHandle)> f) {
  auto id = registry_->next++;
  registry_->window_closed.emplace(id, std::move(f));
  return Subscription(registry_, id);
}

Result<std::vector<std::string>> App::register_font(std::span<const unsigned char> bytes) {
  return text_system_->register_font(bytes);
}

}  // namespace vantorel::ui
