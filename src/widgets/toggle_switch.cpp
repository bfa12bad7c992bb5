#include "widgets/toggle_switch.h"

#include "widgets/animations.h"
#include "widgets/colors.h"
#include "widgets/palette.h"

namespace vantorel::widgets {

namespace {

const AnimationSpec kKnobSpec{ease_standard, 140, 0};

}  // namespace

ui::Element toggle_switch(std::string id, bool on) {
  const float t = animate_to("switch:" + id, std::nullopt, on ? 1.f : 0.f, kKnobSpec);
  const ui::Hsla shadow = hex_color(SHADOW).opacity(0.1f);
  // The knob sits 2 px inside the track's edge. That edge is an invisible 2 px border, so a focus
  // ring drawn there leaves the knob where it is.
  return ui::div()
      .id(std::move(id))
      .relative()
      .w(34)
      .h(20)
      .flex_none()
      .rounded(RADIUS_PILL)
      .bg(mix_color(hex_color(SWITCH_OFF), hex_color(INK), t))
      .border(FOCUS_RING_WIDTH)
      .border_color(ui::transparent_black())
      .cursor_pointer()
      .child(ui::div()
                 .absolute()
                 .top(0.f)
                 .left(14 * t)
                 .size(16)
                 .rounded(RADIUS_PILL)
                 .bg(hex_color(SURFACE))
                 .shadow({{shadow, {0, 1}, 3, 0}, {shadow, {0, 1}, 2, -1}}));
}

}  // namespace vantorel::widgets
