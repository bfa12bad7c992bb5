/*
 * Gives each thread one store and passes every free animation function on to it, together with an
 * instant read from the clock in force. The store and the clock pointer are both thread-local, so
 * a scope or a switch set on one thread leaves the others alone. Destructors put back what their
 * constructors saved, so nested scopes must end in the reverse order of their creation.
 */
#include "widgets/animations.h"

#include "ui/app.h"
#include "ui/window.h"

#include <chrono>
#include <cstdlib>
#include <string>

namespace vantorel::widgets {

namespace {

// Compares exact text: "OFF" or "no" leaves animations on.
bool animations_enabled_by_environment() {
  const char* value = std::getenv("VANTOREL_ANIMATIONS");
  if (!value) return true;
  std::string v(value);
  return v != "0" && v != "off" && v != "false";
}

// Not owned. Null selects the steady clock.
thread_local const ui::Clock* thread_clock = nullptr;

}  // namespace

AnimationStore& animation_store() {
  thread_local AnimationStore store(animations_enabled_by_environment());
  return store;
}

ui::Instant animation_now() {
  return thread_clock ? thread_clock->now() : std::chrono::steady_clock::now();
}

AnimationClockScope::AnimationClockScope(const ui::Clock& clock) : previous_(thread_clock) {
  thread_clock = &clock;
}

AnimationClockScope::~AnimationClockScope() { thread_clock = previous_; }

AppAnimations::AppAnimations(const ui::App& app)
    : clock_(app.clock()), previous_enabled_(animation_store().enabled()) {
  // The old switch was already saved in the initializer list; saving it after this call would lose
  // it.
  animation_store().set_enabled(app.animations_enabled());
}

AppAnimations::~AppAnimations() { animation_store().set_enabled(previous_enabled_); }

bool request_frame_while_animating(ui::Window& window) {
  if (!animations_running()) return false;
  window.request_animation_frame();
  return true;
}

float animate_to(std::string_view key, std::optional<float> initial, float target,
                 const AnimationSpec& spec) {
  return animation_store().animate_to(key, initial, target, spec, animation_now());
}

float animate_on_change(std::string_view key, std::string_view value, const AnimationSpec& spec) {
  return animation_store().animate_on_change(key, value, spec, animation_now());
}

std::optional<float> animated_value(std::string_view key) {
  return animation_store().animated_value(key, animation_now());
}

bool animations_running() { return animation_store().animations_running(animation_now()); }

void forget_animation(std::string_view key) { animation_store().forget_animation(key); }

}  // namespace vantorel::widgets
