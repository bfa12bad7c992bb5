#pragma once

#include "ui/element.h"
#include "ui/text_system.h"

#include <optional>

namespace vantorel::ui {

// The flexbox subset, in float logical pixels with border-box sizing. Reads each node's resolved
// style (frame.style) and writes frame.position, frame.size, frame.content_size and, for text,
// frame.text_layout.
class LayoutEngine {
 public:
  explicit LayoutEngine(TextSystem& text) : text_(text) {}

  void layout_root(ElementNode& root, Size viewport);

  struct Constraint {
    std::optional<float> width, height;  // definite border-box sizes decided by the parent
    float avail_w, avail_h;              // space the node may take when its size is not definite
    std::optional<float> parent_w, parent_h;  // the containing block, for percentages
  };
  Size measure(ElementNode& node, const Constraint& c, bool perform);

 private:
  struct FlexItem;
  struct FlexLine;
  struct FlexBox;
  // Where the first line or item goes and the extra space between neighbours.
  struct LineSpacing {
    float offset = 0;
    float spacing = 0;
  };

  // Measures a flex container's content, or (with `perform`) places its children as well.
  Size layout_flex(ElementNode& node, std::optional<float> inner_w, std::optional<float> inner_h,
                   float avail_w, float avail_h, bool perform);
  void collect_flex_items(FlexBox& box);
  static void break_flex_lines(FlexBox& box);
  static void resolve_flexible_lengths(FlexBox& box, FlexLine& line);
  void size_flex_cross(FlexBox& box);
  static LineSpacing align_flex_lines(FlexBox& box, float content_cross);
  static LineSpacing justify_flex_line(const FlexBox& box, const FlexLine& line);
  void lay_out_flex_line(FlexBox& box, FlexLine& line, float& max_baseline);
  void place_flex_lines(FlexBox& box, float content_cross);
  Size measure_text(ElementNode& node, std::optional<float> inner_w, float avail_w, bool perform);
  void layout_absolute(ElementNode& node, ElementNode& child, float cb_w, float cb_h);

  TextSystem& text_;
};

}  // namespace vantorel::ui
