/*
 * Draws a segmented control as a track that holds an absolutely placed thumb and equal segments,
 * rebuilt from the option list on each call. `animate_to` gives the thumb's position counted in
 * segments, and both the thumb's offset and the label colours derive from that one number, so they
 * move together. The animation is found again on the next call by its key, not through anything
 * held here. The builders at the end turn labels and a selection's rule into options for the
 * header's template.
 */
#include "widgets/segmented_control.h"

#include "protocol/selection.h"
#include "widgets/animations.h"
#include "widgets/colors.h"
#include "widgets/palette.h"

#include <algorithm>
#include <cmath>

namespace vantorel::widgets {

namespace {

const AnimationSpec kThumbSpec{ease_emphasized, 240, 0};

}  // namespace

ui::Element segmented_control(std::string_view id, std::vector<Segment> segments, int tab_base,
                              const FocusRingFlag& ring) {
  // With the count in the key, a list of another length gets an animation of its own instead of
  // sliding from a position measured in the old segments.
  const std::string key = "seg:" + std::string(id) + ":" + std::to_string(segments.size());
  const float n = static_cast<float>(std::max<std::size_t>(segments.size(), 1));
  auto selected =
      std::find_if(segments.begin(), segments.end(), [](const Segment& s) { return s.selected; });
  std::optional<float> thumb;
  if (selected != segments.end()) {
    thumb =
        animate_to(key, std::nullopt, static_cast<float>(selected - segments.begin()), kThumbSpec);
  } else {
    forget_animation(key);
  }

  ui::Element track = ui::div().relative().flex_1().flex_row().h(28);
  // The thumb goes in before the segments so that their labels are drawn over it, and being
  // absolute it takes no share of the row. With 3 segments and a thumb at 1.5, its left edge is at
  // 1.5 / 3 = 50% of the track and its width is a third.
  if (thumb) {
    track = std::move(track).child(ui::div()
                                       .absolute()
                                       .top(0.f)
                                       .h_full()
                                       .left(ui::relative(*thumb / n))
                                       .w(ui::relative(1 / n))
                                       .rounded(RADIUS_CHIP)
                                       .bg(hex_color(SURFACE))
                                       .border_1()
                                       .border_color(hex_color(THUMB_EDGE).opacity(0.08f)));
  }
  const ui::Hsla far = hex_color(TEXT_SECONDARY), near = hex_color(INK);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    Segment& s = segments[i];
    // 1 under the thumb, falling to 0 one segment away. With the thumb at 0.5, segments 0 and 1
    // both get 0.5, and segment 2 gets 1 - 1.5, clamped to 0.
    const float t = thumb ? std::clamp(1 - std::fabs(*thumb - static_cast<float>(i)), 0.f, 1.f) : 0;
    ui::Element segment = ui::div()
                              .id(id, static_cast<long long>(i))
                              .flex_1()
                              .h_full()
                              .flex_row()
                              .center()
                              .text_size(FONT_SIZE_BODY)
                              .cursor_pointer()
                              .text_color(mix_color(far, near, t))
                              .when(s.selected, [](ui::Element e) {
                                return std::move(e).font_weight(FONT_WEIGHT_SEMIBOLD);
                              });
    if (ring) segment = focus_ring(ring, std::move(segment), tab_base + static_cast<int>(i));
    segment = std::move(segment).child(std::move(s.label));
    if (s.on_click) segment = std::move(segment).on_click(std::move(s.on_click));
    track = std::move(track).child(std::move(segment));
  }
  // The padding of 2 above and below the 28 px track gives the control its height of 32.
  return ui::div()
      .flex_row()
      .p(2)
      .rounded(RADIUS_CONTROL)
      .bg(hex_color(FILL_SUBTLE))
      .w_full()
      .child(std::move(track));
}

namespace {

// One body for both overloads, whose labels are `std::string_view` or `std::string`. Equal labels
// would be marked selected together, so a list should hold a label once.
template <class Labels>
std::vector<SegmentOption<std::string>> options_of(const Labels& labels,
                                                   const protocol::Selection& selection) {
  std::vector<SegmentOption<std::string>> out;
  out.reserve(std::size(labels));
  for (const auto& label : labels)
    out.push_back({std::string(label), std::string(label), selection.rule == label});
  return out;
}

}  // namespace

std::vector<SegmentOption<std::string>> text_segment_options(
    std::span<const std::string_view> labels, const protocol::Selection& selection) {
  return options_of(labels, selection);
}

std::vector<SegmentOption<std::string>> text_segment_options(const std::vector<std::string>& labels,
                                                             const protocol::Selection& selection) {
  return options_of(labels, selection);
}

}  // namespace vantorel::widgets
