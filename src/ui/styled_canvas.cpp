#include "ui/styled_canvas.h"

namespace vantorel::ui {

Element styled_canvas(StyledPrepaintFn prepaint, PaintFn paint) {
  Element e = canvas(nullptr, std::move(paint));
  // The node stays where it is while its element moves through the tree (elements own their
  // node through a pointer), and the closure lives inside that node, so the pointer cannot
  // outlive it.
  ElementNode* node = &e.node();
  node->prepaint = [node, f = std::move(prepaint)](const Bounds& bounds, Window& window) {
    f(bounds, node->frame.style, window);
  };
  return e;
}

}  // namespace vantorel::ui
