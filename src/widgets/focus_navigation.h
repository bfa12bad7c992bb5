#pragma once

#include "ui/action.h"
#include "ui/element.h"

#include <memory>

// Keyboard focus navigation of the console-style windows: Tab and Shift+Tab move the focus along
// the tab stops, and the focused control shows a 2 px ACCENT ring. Rings show only once the user
// has started to navigate with the keyboard and hide at the next mouse press in the window, so a
// mouse user never sees one.
namespace vantorel::widgets {

VANTOREL_UNIT_ACTION(FocusNext, "console_view::FocusNext");
VANTOREL_UNIT_ACTION(FocusPrevious, "console_view::FocusPrevious");

// Whether focus rings are shown: one cell per window (the console window shares its cell with the
// login form drawn inside it; the settings window has its own), UI thread only. Never null in a
// window that shows rings; widgets that take an optional ring flag read null as "no tab stops".
using FocusRingFlag = std::shared_ptr<bool>;
inline FocusRingFlag make_focus_ring_flag() { return std::make_shared<bool>(false); }

// Registers both actions by name and binds "tab" to FocusNext and "shift-tab" to FocusPrevious for
// every window, in no key context. Call once when the first console-style window opens.
void bind_focus_keys(ui::App& app);

// Shows the rings (redrawing the window when they were hidden) and moves the window's focus to the
// next tab stop, or the previous one when `backwards`. Nothing moves in a window that refuses the
// focus. For views that handle the two actions themselves.
void move_focus(const FocusRingFlag& ring, bool backwards, ui::Window& window);

// The root of a window or of a view drawn inside one with its own handling of the two actions:
// Tab and Shift+Tab move the focus (`move_focus`) and go no further out, and a mouse press hides
// the rings (`hide_focus_ring_on_mouse_down`).
ui::Element with_focus_navigation(const FocusRingFlag& ring, ui::Element root);

// A press of any mouse button over `element` hides the rings (redrawing when they were shown). The
// press itself goes on to what is under the pointer.
ui::Element hide_focus_ring_on_mouse_down(const FocusRingFlag& ring, ui::Element element);

// Makes `element` a tab stop with `tab_index`. While the rings are shown (decided at this render)
// it gets a focus style: a 2 px ACCENT border on every side. The ring moves neither the content
// nor the neighbours: it takes its room from the element's padding where that is wide enough,
// else grows the box outwards where the element sizes itself to its content; an element sized by
// its parent keeps its box (so style focusable elements before handing them in). With a null flag
// the element is a tab stop that never shows a ring.
ui::Element focus_ring(const FocusRingFlag& ring, ui::Element element, int tab_index);

}  // namespace vantorel::widgets
