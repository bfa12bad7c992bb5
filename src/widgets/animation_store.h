#pragma once

#include "ui/clock.h"
#include "widgets/easing.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vantorel::widgets {

// How a value moves: eased over `duration_ms`, after waiting `delay_ms`.
struct AnimationSpec {
  Easing easing = ease_standard;
  float duration_ms = 0;
  float delay_ms = 0;
};

// One key's animation.
struct Animation {
  ui::Instant start;  // when it started or was last retargeted
  AnimationSpec spec;
  float from = 0;
  float to = 0;
  float time_scale = 1;  // the store's, when it started; elapsed time is divided by it

  // Linear progress 0..1 at `now` (before easing).
  float progress_at(ui::Instant now) const;
  // The value at `now`; exactly `to` once the progress has reached 1.
  float value_at(ui::Instant now) const;
  // Whether the value still moves at `now`: during the delay and until the progress is 1. An
  // animation whose start and target are equal never moves.
  bool moving_at(ui::Instant now) const;
};

// Animated values by text key, for views that are rebuilt on every render and so cannot keep an
// animation object between frames: a render asks for the key's value now, and when
// `animations_running` says something still moves, the window asks for another frame.
// Every operation takes the instant to use, read once by its caller.
//
// Entries stay until `forget_animation`: a finished animation keeps answering its target.
// Targets that are not finite numbers (NaN, infinities, e.g. from a zero-sized track) are refused:
// an existing key keeps moving to its last good target, a new key is not created and the call
// answers the given target. Taking them would restart the key on every frame (NaN never equals
// itself) and keep the windows redrawing forever.
class AnimationStore {
 public:
  explicit AnimationStore(bool enabled = true) : enabled_(enabled) {}

  // The key's value now, moving towards `target`. A new key starts at `initial` when given (and
  // animations are on), else at the target at once: an element that comes into view shows its
  // final state. A new target continues from the current value with the full duration of `spec`;
  // the same target with another spec restarts nothing.
  float animate_to(std::string_view key, std::optional<float> initial, float target,
                   const AnimationSpec& spec, ui::Instant now);
  // Progress 0..1 of a run that restarts from 0 whenever `value` differs from the text seen on
  // the key's previous call; 1 on the first call ever and once a run has finished.
  float animate_on_change(std::string_view key, std::string_view value, const AnimationSpec& spec,
                          ui::Instant now);
  // The key's value now, or nothing when it has no animation. Creates nothing.
  std::optional<float> animated_value(std::string_view key, ui::Instant now) const;
  // True while any animation still moves.
  bool animations_running(ui::Instant now) const;
  // Removes the key's animation (not its last `animate_on_change` text); the next `animate_to`
  // starts afresh.
  void forget_animation(std::string_view key);

  // When off, every value is its target at once and nothing runs.
  bool enabled() const { return enabled_; }
  void set_enabled(bool on) { enabled_ = on; }
  // Slows (above 1) or speeds up every animation started from now on; the delay is not scaled.
  // Values that are not positive and finite are ignored.
  float time_scale() const { return time_scale_; }
  void set_time_scale(float scale);

  std::size_t size() const { return animations_.size(); }

 private:
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
      return std::hash<std::string_view>{}(key);
    }
  };
  template <class V>
  using KeyMap = std::unordered_map<std::string, V, KeyHash, std::equal_to<>>;

  KeyMap<Animation> animations_;
  KeyMap<std::string> last_values_;
  float time_scale_ = 1;
  bool enabled_ = true;
};

}  // namespace vantorel::widgets
