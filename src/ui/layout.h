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
  Size layout_flex(ElementNode& node, std::optional<float> inner_w, std::optional<float> inner_h,
                   float avail_w, float avail_h, bool perform);
  Size measure_text(ElementNode& node, std::optional<float> inner_w, float avail_w, bool perform);
  void layout_absolute(ElementNode& node, ElementNode& child, float cb_w, float cb_h);

  TextSystem& text_;
};

}  // namespace vantorel::ui
