#pragma once

#include "ui/element.h"
#include "ui/entity.h"
#include "widgets/focus_navigation.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantorel::protocol {
struct Selection;
}

namespace vantorel::widgets {

// One option of a segmented control: its label, the value a click on it hands to the control's
// handler, and whether it shows the current value. The caller builds the list on every render and
// marks at most one option (the first marked one counts).
template <class V>
struct SegmentOption {
  std::string label;
  V value;
  bool selected = false;
};

// What the control draws for one option, with the handler of a click on it.
struct Segment {
  std::string label;
  bool selected = false;
  ui::Handler<ui::ClickEvent> on_click;
};

// A grey track (32 high with its padding, corner radius 8, the full width of its parent) of equal
// segments, with a white thumb under the selected one. The thumb slides to a new selection over
// 240 ms (`ease_emphasized`, animation key "seg:<id>:<number of options>"); the labels fade from
// TEXT_SECONDARY to INK by their distance from the thumb and the selected label is semibold at
// once. With no option selected there is no thumb and the key is forgotten, so the next selection
// shows the thumb in place. The segments get the ids `id` + position and, when `ring` is given,
// become tab stops `tab_base` + position (`focus_ring`).
ui::Element segmented_control(std::string_view id, std::vector<Segment> segments, int tab_base,
                              const FocusRingFlag& ring);

// The control for a view T: a click on an option runs `handler(T&, const V& value, Context<T>&)`
// as an update of the view that `cx` belongs to (nothing happens once the view is gone).
template <class V, class T, class Handler>
ui::Element segmented_control(std::string_view id, std::vector<SegmentOption<V>> options,
                              int tab_base, const FocusRingFlag& ring, ui::Context<T>& cx,
                              Handler handler) {
  std::vector<Segment> segments;
  segments.reserve(options.size());
  for (SegmentOption<V>& o : options) {
    segments.push_back({std::move(o.label), o.selected,
                        cx.listener([handler, value = std::move(o.value)](
                                        T& view, const ui::ClickEvent&, ui::EventContext&,
                                        ui::Context<T>& vcx) mutable {
                          handler(view, std::as_const(value), vcx);
                        })});
  }
  return segmented_control(id, std::move(segments), tab_base, ring);
}

// The options of a text-valued control (the rule): one per label, its value a copy of the label,
// selected when the label equals the selection's rule byte for byte.
std::vector<SegmentOption<std::string>> text_segment_options(
    std::span<const std::string_view> labels, const protocol::Selection& selection);
std::vector<SegmentOption<std::string>> text_segment_options(const std::vector<std::string>& labels,
                                                             const protocol::Selection& selection);

}  // namespace vantorel::widgets
