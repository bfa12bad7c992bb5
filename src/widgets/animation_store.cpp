/*
 * Computes animated values on demand from a start instant, so no timer or per-frame update is
 * involved. `animate_to` creates or retargets a key's entry, later calls evaluate it at the given
 * instant, and `animate_on_change` builds on it with a run from 0 to 1. Both store under the same
 * keys, so one key should serve only one of them.
 */
#include "widgets/animation_store.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vantorel::widgets {

namespace {

// An instant at or before the start counts as zero, never as negative time.
float elapsed_ms(ui::Instant start, ui::Instant now) {
  if (now <= start) return 0;
  auto elapsed = now - start;
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
  return (static_cast<float>(seconds.count()) + static_cast<float>(nanos.count()) / 1e9f) * 1000;
}

}  // namespace

float Animation::progress_at(ui::Instant now) const {
  float local = elapsed_ms(start, now) / time_scale - spec.delay_ms;
  // Avoids dividing by zero: without a duration the progress jumps from 0 to 1 when the delay
  // ends.
  if (spec.duration_ms <= 0) return local >= 0 ? 1 : 0;
  return std::clamp(local / spec.duration_ms, 0.f, 1.f);
}

float Animation::value_at(ui::Instant now) const {
  float progress = progress_at(now);
  // Returns the target itself, so rounding or the easing curve cannot leave the end value slightly
  // off.
  if (progress >= 1) return to;
  return from + (to - from) * spec.easing(progress);
}

bool Animation::moving_at(ui::Instant now) const {
  if (from == to) return false;
  if (spec.duration_ms <= 0) return elapsed_ms(start, now) / time_scale - spec.delay_ms < 0;
  return progress_at(now) < 1;
}

float AnimationStore::animate_to(std::string_view key, std::optional<float> initial, float target,
                                 const AnimationSpec& spec, ui::Instant now) {
  auto it = animations_.find(key);
  if (!std::isfinite(target)) {
    if (it == animations_.end()) return target;
    return it->second.value_at(now);
  }
  if (it != animations_.end()) {
    Animation& a = it->second;
    // The start instant is left alone, so asking on every frame does not restart the run.
    if (a.to == target) return a.value_at(now);
    // Read before the entry is overwritten. A run from 0 to 100 that stands at 40 and is sent to
    // 10 continues from 40.
    float current = enabled_ ? a.value_at(now) : target;
    a = Animation{now, spec, current, target, time_scale_};
    return current;
  }
  // Equal start and target make an entry that never moves.
  float from = initial && enabled_ && std::isfinite(*initial) ? *initial : target;
  animations_.emplace(std::string(key), Animation{now, spec, from, target, time_scale_});
  return from;
}

float AnimationStore::animate_on_change(std::string_view key, std::string_view value,
                                        const AnimationSpec& spec, ui::Instant now) {
  bool changed = false;
  if (auto it = last_values_.find(key); it != last_values_.end()) {
    changed = it->second != value;
    if (changed) it->second.assign(value);
  } else {
    last_values_.emplace(std::string(key), std::string(value));
  }
  if (changed) {
    // The old entry also has target 1, so without this removal `animate_to` would see an unchanged
    // target and not restart.
    forget_animation(key);
    return animate_to(key, 0.f, 1.f, spec, now);
  }
  // On the first call this creates an entry resting at 1; later it reports the progress of the
  // current run.
  return animate_to(key, std::nullopt, 1.f, spec, now);
}

std::optional<float> AnimationStore::animated_value(std::string_view key, ui::Instant now) const {
  auto it = animations_.find(key);
  if (it == animations_.end()) return std::nullopt;
  return it->second.value_at(now);
}

bool AnimationStore::animations_running(ui::Instant now) const {
  return std::any_of(animations_.begin(), animations_.end(),
                     [now](const auto& entry) { return entry.second.moving_at(now); });
}

void AnimationStore::forget_animation(std::string_view key) {
  if (auto it = animations_.find(key); it != animations_.end()) animations_.erase(it);
}

void AnimationStore::set_time_scale(float scale) {
  if (std::isfinite(scale) && scale > 0) time_scale_ = scale;
}

}  // namespace vantorel::widgets
