/*
 * Walks a window's element tree depth first and writes one indented line per element, so that two
 * renders can be compared as plain text. The window's frame is prepared first, because the walk
 * reads bounds, resolved style, hover and focus from each node's frame. The recursion then writes
 * into one shared stream, with small helpers turning numbers, colours and enum values into stable
 * text. Attributes such as full opacity or weight 400 are left out, so a line grows only with what
 * a widget sets.
 */
#pragma once

// Test support: an element-tree dump that shows what the console widgets style (borders, radii,
// shadows, cursors, font families, tab stops and window-control areas besides boxes, colours and
// text), for golden files that catch a wrong look, not only a wrong layout.

#include "ui/window.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

namespace vantorel::widgets::testing {

inline std::string num(float v) {
  // Without this, -0.001 would print as "-0.00" and be stripped to "-0", making a golden file
  // depend on rounding noise.
  if (std::fabs(v) < 0.005f) v = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
  // The two fixed decimals put a point in the text, which stops the stripping: "100.00" becomes
  // "100." and then "100", while "2.50" becomes "2.5".
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

inline std::string hex(const ui::Hsla& c) {
  char buf[12];
  return ui::format_hex(c, buf);
}

inline const char* cursor_name(ui::CursorStyle c) {
  switch (c) {
    case ui::CursorStyle::arrow:
      return "arrow";
    case ui::CursorStyle::pointing_hand:
      return "hand";
    case ui::CursorStyle::closed_hand:
      return "closed-hand";
    case ui::CursorStyle::open_hand:
      return "open-hand";
    case ui::CursorStyle::ibeam:
      return "ibeam";
    case ui::CursorStyle::resize_left_right:
      return "resize-x";
    case ui::CursorStyle::resize_up_down:
      return "resize-y";
  }
  // There is no default label, so compiler warnings can point out an enumerator missing above;
  // until it is added it dumps as "?".
  return "?";
}

inline const char* area_name(ui::WindowControlArea a) {
  switch (a) {
    case ui::WindowControlArea::drag:
      return "drag";
    case ui::WindowControlArea::close:
      return "close";
    case ui::WindowControlArea::minimize:
      return "minimize";
    case ui::WindowControlArea::maximize:
      return "maximize";
  }
  return "?";
}

inline void dump_style_node(ui::Window& w, const ui::ElementNode& n, int depth,
                            std::ostringstream& out) {
  // Indexed by the numeric value of the node's kind, so the order and length must follow
  // ui::ElementKind.
  static const char* kinds[] = {"div", "text", "svg", "img", "canvas", "view"};
  const ui::Style& s = n.frame.style;
  const ui::Bounds& b = n.frame.bounds;
  out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << kinds[static_cast<int>(n.kind)];
  if (!n.id.empty()) out << " #" << n.id;
  out << " [" << num(b.origin.x) << "," << num(b.origin.y) << " " << num(b.size.width) << "x"
      << num(b.size.height) << "]";
  if (s.background.visible())
    out << " bg=" << (s.background.gradient ? "gradient" : hex(s.background.color));
  const auto& bw = s.border_widths;
  // The colour is written only along with a width, so a colour change on a zero-width border
  // doesn't show. Equal sides give "border=2", a bottom line alone "border=0,0,1,0".
  if (bw.top > 0 || bw.right > 0 || bw.bottom > 0 || bw.left > 0) {
    out << " border=";
    if (bw.top == bw.right && bw.top == bw.bottom && bw.top == bw.left)
      out << num(bw.top);
    else
      out << num(bw.top) << "," << num(bw.right) << "," << num(bw.bottom) << "," << num(bw.left);
    out << " " << hex(s.border_color);
  }
  const auto& r = s.radii;
  if (r.top_left > 0 || r.top_right > 0 || r.bottom_right > 0 || r.bottom_left > 0) {
    out << " r=";
    if (r.top_left == r.top_right && r.top_left == r.bottom_right && r.top_left == r.bottom_left)
      out << num(r.top_left);
    else
      out << num(r.top_left) << "," << num(r.top_right) << "," << num(r.bottom_right) << ","
          << num(r.bottom_left);
  }
  for (const ui::BoxShadow& sh : s.shadows)
    out << " shadow=(" << num(sh.offset.x) << "," << num(sh.offset.y) << " b" << num(sh.blur)
        << " s" << num(sh.spread) << " " << hex(sh.color) << ")";
  if (s.opacity != 1) out << " opacity=" << num(s.opacity);
  if (n.kind == ui::ElementKind::text) {
    out << " \"" << n.text << "\" color=" << hex(s.text.color) << " size=" << num(s.text.font_size);
    if (s.text.font_weight != 400) out << " weight=" << s.text.font_weight;
    if (!s.text.font_family.empty()) out << " family=\"" << s.text.font_family << "\"";
  }
  if (n.kind == ui::ElementKind::svg)
    out << " path=" << n.svg_path << " tint=" << hex(s.text.color);
  if (s.cursor) out << " cursor=" << cursor_name(*s.cursor);
  if (!n.group.empty()) out << " group=" << n.group;
  if (n.control_area) out << " area=" << area_name(*n.control_area);
  // An index alone is not enough: a node with a tab index but an unset or false tab stop gets no
  // mark.
  if (n.tab_index && n.tab_stop.value_or(false)) out << " tab=" << *n.tab_index;
  if (n.frame.hovered) out << " hovered";
  if (!n.id.empty() && w.is_pressed(n.frame.key)) out << " pressed";
  if (n.frame.focus && w.is_focused(n.frame.focus->id())) out << " focused";
  out << "\n";
  for (const ui::Element& c : n.children) dump_style_node(w, c.node(), depth + 1, out);
}

// Prepares the window's frame and dumps its tree.
inline std::string style_dump(ui::Window& w) {
  w.prepare_frame();
  std::ostringstream out;
  // A window without a root gives an empty string.
  if (ui::ElementNode* root = w.root_node()) dump_style_node(w, *root, 0, out);
  return out.str();
}

}  // namespace vantorel::widgets::testing
