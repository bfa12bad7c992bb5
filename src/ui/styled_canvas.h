#pragma once

#include "ui/element.h"
#include "ui/style.h"

#include <functional>

namespace vantorel::ui {

// `prepaint(bounds, style, window)`: a canvas's prepaint that also sees the element's resolved
// style, so that what it draws follows the text style it inherits (a text field shapes its
// content in the font, size and colour of the row around it).
using StyledPrepaintFn = std::function<void(const Bounds&, const Style&, Window&)>;

// A canvas whose prepaint receives the element's resolved style.
Element styled_canvas(StyledPrepaintFn prepaint, PaintFn paint);

}  // namespace vantorel::ui
