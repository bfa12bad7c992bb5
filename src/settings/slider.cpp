/*
 * Converts between slider positions and stored panel settings, and draws the control. A press
 * hands the setter to the controller's drag, the setter writes a rounded value to the prefs, and
 * the next render turns that value back into a ratio and a label. The knob therefore shows the
 * rounded value, not the raw pointer position. The setters round but do not clamp, so the ratio
 * must already be within 0..1 when it reaches them.
 */
#include "settings/slider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "widgets/colors.h"
#include "widgets/palette.h"

namespace vantorel::settings {

namespace {

// The knob lies wholly inside the track, so its left edge can travel 140 − 16 = 124 px.
constexpr float kTrackWidth = 140;
constexpr float kTrackHeight = 16;
constexpr float kKnob = 16;

}  // namespace

// std::round on a float rounds halves away from zero, as the steps need: a ratio of 0.05 on the
// width slider is 26.5 steps and must give 270, where rounding to even would give 260.
float set_side_width(console::Console& c, float r) {
  c.prefs.side_width = std::round((100.0f * r + 260.0f) / 10.0f) * 10.0f;
  return c.prefs.side_width;
}

float set_edge_height(console::Console& c, float r) {
  // Steps of 4 from 72 to 120. A ratio of 0.3 points at 86.4, which is 21.6 steps, rounds to 22
  // and gives 88.
  c.prefs.edge_height = std::round((48.0f * r + 72.0f) * 0.25f) * 4.0f;
  return c.prefs.edge_height;
}

float set_corner_scale(console::Console& c, float r) {
  // Steps of 0.05, reached by counting twentieths: a ratio of 0.3 points at 0.72, which is 14.4
  // twentieths, rounds to 14 and gives 0.70.
  c.prefs.corner_scale = std::round((0.4f * r + 0.6f) * 20.0f) / 20.0f;
  return c.prefs.corner_scale;
}

float set_corner_lanes(console::Console& c, float r) {
  // Steps of 20 from 160 to 560: a ratio of 0.33 points at 292, or 14.6 steps, and gives 300.
  c.prefs.corner_lanes = std::round((400.0f * r + 160.0f) / 20.0f) * 20.0f;
  return c.prefs.corner_lanes;
}

float set_opacity(console::Console& c, float r) {
  // Steps of one hundredth, so the percentage label shows the stored value without hiding a
  // fraction.
  c.prefs.opacity = std::round((0.4f * r + 0.6f) * 100.0f) / 100.0f;
  return c.prefs.opacity;
}

const SliderSpec& slider_spec(std::string_view id) {
  for (const SliderSpec& s : kSliders)
    if (s.id == id) return s;
  // An unknown id ends the program, so callers get a valid reference and have nothing to check.
  // The reference points into kSliders and stays valid for the whole run.
  std::abort();
}

float slider_ratio(const SliderSpec& spec, const prefs::Prefs& prefs) {
  // The inverse of the setter's mapping: a side width of 310 gives (310 − 260) / 100 = 0.5.
  return (prefs.*spec.field - spec.min) / spec.span;
}

std::string slider_label(const SliderSpec& spec, const prefs::Prefs& prefs) {
  const float v = prefs.*spec.field;
  // Rounded, not cut: 0.7f is 0.69999998 and must read 70%.
  if (spec.percent) return std::to_string(std::lround(100.0f * v)) + "%";
  return std::to_string(std::lround(v));
}

float knob_left(float ratio) {
  // The finite check has to come first, because std::clamp passes NaN through. An infinite ratio
  // also becomes 0, not the nearer end. A ratio of 0.5 puts the edge at 62.
  const float c = std::isfinite(ratio) ? std::clamp(ratio, 0.0f, 1.0f) : 0.0f;
  return c * (kTrackWidth - kKnob);
}

ui::Element slider(console::Console& c, std::string id, float ratio, std::string label,
                   console::SliderSetter setter, ui::Context<console::Console>& cx) {
  using namespace widgets;
  // The cell is shared with the controller: the probe below fills it after this function has
  // returned, and the drag reads it.
  std::shared_ptr<ui::Bounds> cell = c.slider_track(id);
  // The fill ends at 140 × ratio and the knob covers 16 px from 124 × ratio, so the fill's end is
  // hidden under the knob at every position: at 0.5 it ends at 70, under a knob from 62 to 78.
  const float clamped = std::isfinite(ratio) ? std::clamp(ratio, 0.0f, 1.0f) : 0.0f;
  const ui::Hsla shadow = hex_color(SHADOW).opacity(0.1f);

  ui::Element track =
      ui::div()
          .id(id)
          .w(kTrackWidth)
          .h(kTrackHeight)
          .flex_none()
          .relative()
          .flex_row()
          .items_center()
          .cursor_pointer()
          .on_mouse_down(ui::MouseButton::left,
                         cx.listener([id, setter = std::move(setter)](
                                         console::Console& con, const ui::MouseDownEvent& e,
                                         ui::EventContext&, ui::Context<console::Console>& ccx) {
                           con.begin_slider_drag(id, setter, e.position, ccx);
                         }))
          .child(
              ui::div()
                  .w_full()
                  .h(4)
                  .rounded(2)
                  .bg(hex_color(SLIDER_TRACK))
                  .child(ui::div().w(clamped * kTrackWidth).h_full().rounded(2).bg(hex_color(INK))))
          .child(ui::div()
                     .absolute()
                     .top(0)
                     .left(knob_left(clamped))
                     .w(kKnob)
                     .h(kKnob)
                     .rounded_full()
                     .bg(hex_color(SURFACE))
                     .border_1()
                     .border_color(hex_color(SHADOW).opacity(0.15f))
                     .shadow({{shadow, {0, 1}, 3, 0}, {shadow, {0, 1}, 2, -1}}))
          // Bounds in window pixels, scroll offset applied, for the next frame's drag.
          .child(ui::probe([cell](const ui::Bounds& b, ui::Window&) { *cell = b; })
                     .absolute()
                     .inset_0());

  // The label's fixed width keeps the track in place while the text changes length, for example
  // from 95% to 100%.
  return ui::div()
      .flex_row()
      .items_center()
      .gap(10)
      .flex_none()
      .child(std::move(track))
      .child(ui::div()
                 .id(id + "-value")
                 .w(50)
                 .flex_none()
                 .flex_row()
                 .justify_end()
                 .text_right()
                 .font_family(std::string(FONT_FAMILY_DIGITS))
                 .text_size(FONT_SIZE_BODY)
                 .text_color(hex_color(TEXT_SECONDARY))
                 .child(std::move(label)));
}

ui::Element slider_for(console::Console& c, const SliderSpec& spec,
                       ui::Context<console::Console>& cx) {
  // Ratio and label come from the same prefs in the same call, so the knob and the number agree.
  return slider(c, std::string(spec.id), slider_ratio(spec, c.prefs), slider_label(spec, c.prefs),
                spec.setter, cx);
}

}  // namespace vantorel::settings
