#pragma once

#include "ui/app.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <utility>

namespace vantorel::ui {

namespace detail {

struct EntitySlotBase {
  EntityId id = 0;
  App* app = nullptr;
  bool updating = false;
  virtual ~EntitySlotBase() = default;
};

template <class T>
struct EntitySlot final : EntitySlotBase {
  std::optional<T> value;
  ~EntitySlot() override {
    // The value goes first so that what it owns (subscriptions, tasks' state) ends while the app
    // still knows the entity.
    value.reset();
    if (app) app->release_entity(id);
  }
};

[[noreturn]] inline void reentrant_update(EntityId id) {
  std::fprintf(stderr, "ui: entity %llu updated while already being updated\n",
               static_cast<unsigned long long>(id));
  std::abort();
}

// Entities belong to the UI thread; another thread reaches them only through `App::post`. A
// touch from elsewhere is a data race that may stay silent for a long time, so it ends the
// program at once with a message naming the entity.
[[noreturn]] inline void off_ui_thread(const char* what, EntityId id) {
  std::fprintf(stderr, "ui: entity %llu %s off the UI thread (use App::post)\n",
               static_cast<unsigned long long>(id), what);
  std::abort();
}
inline void require_ui_thread(const App& app, const char* what, EntityId id) {
  if (!app.on_ui_thread()) off_ui_thread(what, id);
}

}  // namespace detail

// A strong handle to state owned by the app's entity store. Copies share the same state; the
// state is released when the last strong handle goes.
template <class T>
class Entity {
 public:
  Entity() = default;
  explicit Entity(std::shared_ptr<detail::EntitySlot<T>> slot) : slot_(std::move(slot)) {}

  EntityId id() const { return slot_ ? slot_->id : 0; }
  explicit operator bool() const { return static_cast<bool>(slot_); }
  const T& read(const App& app) const {
    detail::require_ui_thread(app, "read", slot_->id);
    return *slot_->value;
  }
  WeakEntity<T> downgrade() const;

  // The only way to change the state: `f(T&, Context<T>&)`. Updating another entity inside is
  // allowed; updating the same one again inside is a programming error.
  template <class F>
  decltype(auto) update(App& app, F&& f) const;

  friend bool operator==(const Entity& a, const Entity& b) { return a.slot_ == b.slot_; }
  const std::shared_ptr<detail::EntitySlot<T>>& slot() const { return slot_; }

 private:
  std::shared_ptr<detail::EntitySlot<T>> slot_;
};

// A handle that does not keep the state alive: what background work holds. `update` and
// `upgrade` report an entity that is gone instead of failing.
template <class T>
class WeakEntity {
 public:
  WeakEntity() = default;
  explicit WeakEntity(std::weak_ptr<detail::EntitySlot<T>> slot, EntityId id)
      : slot_(std::move(slot)), id_(id) {}

  EntityId id() const { return id_; }
  std::optional<Entity<T>> upgrade() const {
    if (auto s = slot_.lock(); s && s->value) return Entity<T>(std::move(s));
    return std::nullopt;
  }
  // True when the entity was still there and `f` ran.
  template <class F>
  bool update(App& app, F&& f) const {
    auto strong = upgrade();
    if (!strong) return false;
    strong->update(app, std::forward<F>(f));
    return true;
  }
  bool alive() const { return !slot_.expired(); }

 private:
  std::weak_ptr<detail::EntitySlot<T>> slot_;
  EntityId id_ = 0;
};

template <class T>
WeakEntity<T> Entity<T>::downgrade() const {
  return WeakEntity<T>(slot_, id());
}

struct EventContext;

// What an entity's update (and its render) sees besides its state.
template <class T>
class Context {
 public:
  Context(App& app, std::shared_ptr<detail::EntitySlot<T>> slot)
      : app_(app), slot_(std::move(slot)) {}

  App& app() { return app_; }
  EntityId entity_id() const { return slot_->id; }
  Entity<T> entity() const { return Entity<T>(slot_); }
  WeakEntity<T> weak_entity() const { return Entity<T>(slot_).downgrade(); }

  void notify() { app_.notify(slot_->id); }
  FocusHandle focus_handle() const { return FocusHandle(); }

  // Sends a typed event to this entity's subscribers (after the current update ends).
  template <class E>
  void emit(E event) {
    app_.emit_event(slot_->id, std::type_index(typeid(E)),
                    std::make_shared<const E>(std::move(event)));
  }

  // `f(T&, Entity<U>, Context<T>&)` runs whenever `other` notifies.
  template <class U, class F>
  Subscription observe(const Entity<U>& other, F&& f) {
    auto self = weak_entity();
    auto weak_other = other.downgrade();
    App* app = &app_;
    return app_.observe_raw(other.id(), [self, weak_other, app, f = std::forward<F>(f)]() mutable {
      auto o = weak_other.upgrade();
      if (!o) return;
      self.update(*app, [&](T& state, Context<T>& cx) { f(state, *o, cx); });
    });
  }

  // `f(T&, Entity<U>, const E&, Context<T>&)` runs for each event of type E that `other` emits.
  template <class E, class U, class F>
  Subscription subscribe(const Entity<U>& other, F&& f) {
    auto self = weak_entity();
    auto weak_other = other.downgrade();
    App* app = &app_;
    return app_.subscribe_raw(
        other.id(), std::type_index(typeid(E)),
        [self, weak_other, app, f = std::forward<F>(f)](const void* e) mutable {
          auto o = weak_other.upgrade();
          if (!o) return;
          self.update(
              *app, [&](T& state, Context<T>& cx) { f(state, *o, *static_cast<const E*>(e), cx); });
        });
  }

  // Starts a foreground task: `f(WeakEntity<T>, App&)` returns a Task.
  template <class F>
  Task spawn(F&& f) {
    return f(weak_entity(), app_);
  }

  // Wraps an element handler so that it updates this entity:
  // `f(T&, const Event&, EventContext&, Context<T>&)`.
  template <class F>
  auto listener(F&& f) {
    auto self = weak_entity();
    return [self, f = std::forward<F>(f)](const auto& event, EventContext& ecx) mutable {
      self.update(ecx_app(ecx), [&](T& state, Context<T>& cx) { f(state, event, ecx, cx); });
    };
  }

 private:
  static App& ecx_app(EventContext& ecx);
  App& app_;
  std::shared_ptr<detail::EntitySlot<T>> slot_;
};

template <class T>
template <class F>
decltype(auto) Entity<T>::update(App& app, F&& f) const {
  detail::require_ui_thread(app, "updated", slot_->id);
  if (slot_->updating) detail::reentrant_update(slot_->id);
  slot_->updating = true;
  app.begin_update();
  struct Guard {
    detail::EntitySlot<T>* slot;
    App& app;
    ~Guard() {
      slot->updating = false;
      app.end_update();
    }
  } guard{slot_.get(), app};
  Context<T> cx(app, slot_);
  return f(*slot_->value, cx);
}

template <class T, class F>
Entity<T> App::new_entity(F&& build) {
  detail::require_ui_thread(*this, "created", next_entity_);
  auto slot = std::make_shared<detail::EntitySlot<T>>();
  slot->app = this;
  slot->id = register_entity(slot.get());
  Context<T> cx(*this, slot);
  begin_update();
  slot->value.emplace(build(cx));
  end_update();
  return Entity<T>(std::move(slot));
}

template <class T>
Entity<T> App::new_entity_value(T value) {
  return new_entity<T>([&](Context<T>&) { return std::move(value); });
}

}  // namespace vantorel::ui
