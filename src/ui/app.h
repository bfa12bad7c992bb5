#pragma once

#include "base/error.h"
#include "ui/action.h"
#include "ui/assets.h"
#include "ui/clipboard.h"
#include "ui/clock.h"
#include "ui/focus.h"
#include "ui/keymap.h"
#include "ui/path_prompt.h"
#include "ui/task.h"
#include "ui/window_options.h"

#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace vantorel::ui {

class App;
class Element;
class TextSystem;
class Window;
template <class T>
class Entity;
template <class T>
class WeakEntity;
template <class T>
class Context;

using EntityId = std::uint64_t;
using TimerId = std::uint64_t;

namespace detail {
struct PostQueue;
struct SubscriptionRegistry;
struct EntitySlotBase;
}  // namespace detail

// An owned subscription (observe, subscribe, window-closed, quit hook): it ends when dropped.
class Subscription {
 public:
  Subscription() = default;
  Subscription(std::weak_ptr<detail::SubscriptionRegistry> registry, std::uint64_t id)
      : registry_(std::move(registry)), id_(id) {}
  Subscription(Subscription&& o) noexcept : registry_(std::move(o.registry_)), id_(o.id_) {
    o.id_ = 0;
  }
  Subscription& operator=(Subscription&& o) noexcept;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }
  // Keeps the subscription for the app's lifetime.
  void detach() { id_ = 0; }
  void reset();

 private:
  std::weak_ptr<detail::SubscriptionRegistry> registry_;
  std::uint64_t id_ = 0;
};

// Sends closures to the UI thread from any thread; outlives the app harmlessly (posts after the
// app is gone are dropped and report false).
class Poster {
 public:
  explicit Poster(std::shared_ptr<detail::PostQueue> q) : queue_(std::move(q)) {}
  bool post(std::function<void()> f) const;

 private:
  std::shared_ptr<detail::PostQueue> queue_;
};

// A view with its type erased: what a window renders at its root.
struct AnyView {
  EntityId id = 0;
  std::function<Element(Window&)> render;
  std::shared_ptr<void> keep_alive;
};

struct AppOptions {
  // The clock of timers, click counting, animation frames and animations; the system clock
  // when null.
  std::shared_ptr<Clock> clock;
  // No Qt windows: windows are surfaces of a given size drawn on request (tests, benchmarks).
  bool headless = false;
  // The system clipboard when null (a clipboard of the process's own when headless).
  std::shared_ptr<Clipboard> clipboard;
  // The desktop's file dialog when null (headless: every prompt fails).
  std::shared_ptr<PathPrompt> path_prompt;
  // Whether animations run; the user's setting (user_wants_animations) when unset.
  std::optional<bool> animations;
};

// The application: one per process at a time, used on the UI thread only (except `post`).
class App {
 public:
  explicit App(AppOptions options = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // ---- running
  // Calls `start` on the UI thread, then runs the event loop until `quit` completes.
  int run(std::function<void(App&)> start);
  // Runs every quit hook, waits for their tasks (at most `quit_timeout`) while events keep being
  // handled, then closes every window, releases the entities and ends the event loop.
  void quit();
  void on_quit(std::function<Task(App&)> hook) { quit_hooks_.push_back(std::move(hook)); }
  Duration quit_timeout = std::chrono::seconds(5);
  bool quitting() const { return quitting_; }
  bool headless() const { return options_.headless; }

  // ---- threads
  // Thread-safe: queue a closure onto the UI thread.
  bool post(std::function<void()> f) const { return poster().post(std::move(f)); }
  Poster poster() const;
  bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

  // ---- time
  const Clock& clock() const { return *options_.clock; }
  Instant now() const { return options_.clock->now(); }
  TimerId set_timeout(Duration delay, std::function<void()> f);
  void cancel_timer(TimerId id);
  // `co_await app.timer(ms)` inside a foreground task.
  auto timer(Duration delay);
  // Suspends a task until `start`'s completion callback is called, from any thread; resumes on
  // the UI thread with the value. For runtime jobs and channel receives.
  template <class T>
  auto wait_for(std::function<void(std::function<void(T)>)> start);
  // Spawns a foreground task from a coroutine-returning callable.
  template <class F>
  Task spawn(F&& f) {
    return f(*this);
  }

  // Runs `f` once the current update and its effects are over (at once when none runs).
  void defer(std::function<void()> f);

  // ---- keys, actions and focus
  // Makes action A buildable by its name (key maps written as data, configuration).
  template <class A>
  Result<void> register_action() {
    return actions_.add<A>();
  }
  const ActionRegistry& actions() const { return actions_; }
  // Adds bindings to the application's key map. Bindings whose keystroke does not parse are
  // left out and reported in the error.
  Result<void> bind_keys(std::vector<KeyBinding> bindings) {
    return keymap_.add(std::move(bindings));
  }
  // A binding from data: the action by its registered name, built from `data`.
  Result<void> bind_key(std::string_view keystroke, std::string_view action_name,
                        const json::Value& data = {}, std::string context = {});
  Keymap& keymap() { return keymap_; }
  FocusHandle focus_handle() const { return FocusHandle(); }

  // ---- services
  Clipboard& clipboard() { return *options_.clipboard; }
  // `co_await app.prompt_for_paths(options)` gives a PathPromptAnswer.
  auto prompt_for_paths(PathPromptOptions options);
  PathPrompt& path_prompt() { return *options_.path_prompt; }
  // Whether values animate; when false, views show every animated value at its target.
  bool animations_enabled() const;

  // ---- entities
  template <class T, class F>
  Entity<T> new_entity(F&& build);
  template <class T>
  Entity<T> new_entity_value(T value);
  // Marks the entity changed: its observers run and every window that rendered it redraws.
  void notify(EntityId id);
  std::size_t entity_count() const { return entities_.size(); }

  // ---- windows
  // `build_root(Window&, App&)` returns the root view's entity.
  template <class F>
  Result<WindowHandle> open_window(const WindowOptions& options, F&& build_root);
  Window* window(WindowHandle h) const;
  std::vector<WindowHandle> windows() const;
  // Closes the window; a handle that is already gone is ignored.
  void close_window(WindowHandle h);
  Subscription on_window_closed(std::function<void(WindowHandle)> f);
  // Headless windows: makes `h` the active window (the others become inactive). Qt windows
  // learn their activation from the window manager instead.
  void set_active_window(WindowHandle h);

  // ---- fonts and assets
  // Registers a font from its file bytes; returns the family names it provides.
  Result<std::vector<std::string>> register_font(std::span<const unsigned char> bytes);
  void set_asset_source(std::shared_ptr<const AssetSource> source) { assets_ = std::move(source); }
  const AssetSource* asset_source() const { return assets_.get(); }
  TextSystem& text_system() { return *text_system_; }

  // ---- pumping (the event loop calls these; the headless test app calls them directly)
  std::size_t run_posted();
  std::size_t fire_due_timers();
  std::optional<Instant> next_timer_deadline() const;
  // Runs the pending observers, event subscribers and window invalidations.
  void flush_effects();
  bool has_pending_work() const;
  // Headless mode: renders, lays out and prepares every window that is dirty.
  std::size_t draw_dirty_windows();

  // ---- internals used by the entity and element templates
  detail::SubscriptionRegistry& registry() { return *registry_; }
  std::weak_ptr<detail::SubscriptionRegistry> registry_weak() const { return registry_; }
  void emit_event(EntityId emitter, std::type_index type, std::shared_ptr<const void> event);
  Subscription observe_raw(EntityId target, std::function<void()> f);
  Subscription subscribe_raw(EntityId emitter, std::type_index type,
                             std::function<void(const void*)> f);
  EntityId register_entity(detail::EntitySlotBase* slot);
  void release_entity(EntityId id);
  void begin_update() { ++update_depth_; }
  void end_update();
  // Coroutines suspended on the app (timers, completions), destroyed if the app goes first.
  std::uint64_t park(std::coroutine_handle<> h);
  void resume_parked(std::uint64_t ticket);
  void schedule_frame(Window& w);

 private:
  struct TimerEntry {
    Instant deadline;
    std::function<void()> fire;
  };
  void arm_qt_timer();
  void close_all_windows();
  WindowHandle add_window(std::unique_ptr<Window> w);
  Result<WindowHandle> open_window_erased(const WindowOptions& options,
                                          std::function<AnyView(Window&)> build_root);

  AppOptions options_;
  std::thread::id ui_thread_;
  std::shared_ptr<detail::PostQueue> posts_;
  std::shared_ptr<detail::SubscriptionRegistry> registry_;
  std::unique_ptr<TextSystem> text_system_;
  std::shared_ptr<const AssetSource> assets_;
  std::unordered_map<EntityId, detail::EntitySlotBase*> entities_;
  EntityId next_entity_ = 1;
  std::vector<EntityId> pending_notify_;
  struct PendingEvent {
    EntityId emitter;
    std::type_index type;
    std::shared_ptr<const void> event;
  };
  std::vector<PendingEvent> pending_events_;
  std::vector<std::function<void()>> deferred_;
  int update_depth_ = 0;
  bool flushing_ = false;
  std::multimap<Instant, std::pair<TimerId, std::function<void()>>> timers_;
  std::unordered_map<TimerId, Instant> timer_index_;
  TimerId next_timer_ = 1;
  std::unordered_map<std::uint64_t, std::coroutine_handle<>> parked_;
  std::uint64_t next_ticket_ = 1;
  std::map<WindowId, std::unique_ptr<Window>> windows_;
  WindowId next_window_ = 1;
  std::vector<std::function<Task(App&)>> quit_hooks_;
  bool quitting_ = false;
  // The quit has run its hooks and closed the windows.
  bool quit_finished_ = false;
  ActionRegistry actions_;
  Keymap keymap_;
  struct QtBridge;
  std::unique_ptr<QtBridge> qt_;
};

// ---- awaitables

struct TimerAwaiter {
  App* app;
  Duration delay;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    auto ticket = app->park(h);
    App* a = app;
    app->set_timeout(delay, [a, ticket] { a->resume_parked(ticket); });
  }
  void await_resume() const noexcept {}
};

inline auto App::timer(Duration delay) { return TimerAwaiter{this, delay}; }

template <class T>
struct CompletionAwaiter {
  App* app;
  std::function<void(std::function<void(T)>)> start;
  std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    auto ticket = app->park(h);
    Poster poster = app->poster();
    App* a = app;
    auto slot = result;
    start([poster, a, ticket, slot](T value) {
      poster.post([a, ticket, slot, v = std::move(value)]() mutable {
        *slot = std::move(v);
        a->resume_parked(ticket);
      });
    });
  }
  T await_resume() { return std::move(**result); }
};

template <class T>
auto App::wait_for(std::function<void(std::function<void(T)>)> start) {
  return CompletionAwaiter<T>{this, std::move(start)};
}

inline auto App::prompt_for_paths(PathPromptOptions options) {
  return CompletionAwaiter<PathPromptAnswer>{
      this, [this, options = std::move(options)](std::function<void(PathPromptAnswer)> done) {
        path_prompt().prompt_for_paths(options, std::move(done));
      }};
}

}  // namespace vantorel::ui

#include "ui/entity.h"
