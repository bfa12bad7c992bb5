/*
 * Holds the style values of the UI, a complete Style and a partial StyleRefinement, and the
 * chained methods that fill the partial one. The methods of Styled write optionals in the
 * refinement that Self hands out and return the same object, so calls chain and a later call wins
 * over an earlier one on the same field. build_refinement runs a closure on an empty StyleBuilder
 * and takes the refinement out of it. Refinements are merged with refine or written onto a Style
 * with apply_to, where fields that no refinement sets keep what the Style already held.
 */
#pragma once

#include "ui/color.h"
#include "ui/geometry.h"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vantorel::ui {

// A length in the layout: automatic, logical pixels, or a fraction of the containing size
// (`percent(1.0)` is 100 %).
struct Length {
  enum class Kind : unsigned char { automatic, px, fraction };
  // A default-constructed Length is automatic, not zero; a zero length has to be written as px(0).
  Kind kind = Kind::automatic;
  float value = 0;

  // The trailing underscore is there because `auto` is a keyword.
  static Length auto_() { return {}; }
  static Length pixels(float v) { return {Kind::px, v}; }
  static Length fraction_of(float f) { return {Kind::fraction, f}; }
  bool is_auto() const { return kind == Kind::automatic; }
  // Resolves against a containing size when one is known; a fraction of an unknown size is auto.
  std::optional<float> resolve(std::optional<float> base) const {
    if (kind == Kind::px) return value;
    // With a base of 200, a fraction of 0.5 gives 100. A base of 0 is still a known size and gives
    // 0; only a missing base falls through to nullopt, the same answer as for an automatic length.
    if (kind == Kind::fraction && base) return value * *base;
    return std::nullopt;
  }
  friend bool operator==(const Length&, const Length&) = default;
};
inline Length px(float v) { return Length::pixels(v); }
inline Length relative(float f) { return Length::fraction_of(f); }
// Takes hundredths where relative takes the fraction itself: percent(50) and relative(0.5) both
// store 0.5.
inline Length percent(float p) { return Length::fraction_of(p / 100.f); }

enum class FlexDirection : unsigned char { row, column };
enum class FlexWrap : unsigned char { no_wrap, wrap };
// Serves both align_items and align_self; the distribution of whole lines has its own enum,
// AlignContent.
enum class Align : unsigned char { start, center, end, stretch, baseline };
enum class Justify : unsigned char {
  start,
  center,
  end,
  space_between,
  space_around,
  space_evenly
};
enum class AlignContent : unsigned char {
  start,
  center,
  end,
  stretch,
  space_between,
  space_around
};
enum class Position : unsigned char { relative, absolute };
enum class Overflow : unsigned char { visible, hidden, scroll };
enum class BorderStyle : unsigned char { solid, dashed };
enum class TextAlign : unsigned char { left, center, right };
enum class WhiteSpace : unsigned char { normal, nowrap };
enum class CursorStyle : unsigned char {
  arrow,
  pointing_hand,
  closed_hand,
  open_hand,
  ibeam,
  resize_left_right,
  resize_up_down
};

struct BoxShadow {
  Hsla color;
  Point offset;
  float blur = 0;
  float spread = 0;
  friend bool operator==(const BoxShadow&, const BoxShadow&) = default;
};

struct GradientStop {
  Hsla color;
  float position = 0;  // 0..1 along the gradient line
  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// A solid colour or a linear gradient (CSS angle convention: 0 points up, 90 points right).
struct Fill {
  // The whole paint of a solid fill. In a gradient made by linear_gradient it repeats the first
  // stop's colour, and visible() does not look at it.
  Hsla color;
  bool gradient = false;
  // In degrees; meaningful only when `gradient` is true.
  float angle = 0;
  // Left empty by solid(). Equality compares the stops too, so a solid fill and a gradient never
  // compare equal, even in the same colour.
  std::vector<GradientStop> stops;

  // A fully transparent colour is a valid fill, for which visible() returns false; Style starts
  // out with such a background.
  static Fill solid(Hsla c) { return {c, false, 0, {}}; }
  bool visible() const;
  friend bool operator==(const Fill&, const Fill&) = default;
};
Fill linear_gradient(float angle_degrees, GradientStop from, GradientStop to);
// The position is stored as given, so keeping it within 0..1 is up to the caller.
inline GradientStop linear_color_stop(Hsla color, float position) { return {color, position}; }

// Relative (a multiple of the font size) or absolute line height.
struct LineHeight {
  // Decides how `value` is read: as a multiple of the font size when true, as logical pixels when
  // false.
  bool relative = true;
  // Gives a line of 17 px at font size 12 and about 22.7 px at the default size of 16.
  float value = 17.f / 12.f;
  // LineHeight{true, 1.5} at font size 16 resolves to 24; LineHeight{false, 20} stays 20 at every
  // font size.
  float resolve(float font_size) const { return relative ? value * font_size : value; }
  friend bool operator==(const LineHeight&, const LineHeight&) = default;
};

// The text properties that children inherit when they leave them unset.
struct TextStyle {
  Hsla color = black();
  float font_size = 16;
  int font_weight = 400;
  std::string font_family;
  LineHeight line_height;
  TextAlign align = TextAlign::left;
  WhiteSpace white_space = WhiteSpace::normal;
  bool ligatures = true;
  bool italic = false;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// Every style property, resolved for one element in one frame.
struct Style {
  FlexDirection direction = FlexDirection::row;
  FlexWrap wrap = FlexWrap::no_wrap;
  float gap_x = 0, gap_y = 0;
  // By default an item does not take up spare room but may give way when room is short, as in CSS.
  float grow = 0, shrink = 1;
  Length basis;
  Length width, height, min_width, min_height, max_width, max_height;
  // Padding and margin spell out zero because a default Length would make them automatic.
  Edges<Length> padding{px(0), px(0), px(0), px(0)};
  Edges<Length> margin{px(0), px(0), px(0), px(0)};
  Align align_items = Align::stretch;
  // Optional even in the resolved style, so that having no alignment of its own stays distinct
  // from each Align value.
  std::optional<Align> align_self;
  AlignContent align_content = AlignContent::stretch;
  Justify justify = Justify::start;
  Position position = Position::relative;
  // Unlike padding and margin, the insets start as automatic, so an edge set to 0 differs from one
  // that was never placed.
  Edges<Length> inset;
  Overflow overflow_x = Overflow::visible, overflow_y = Overflow::visible;

  Fill background = Fill::solid(transparent_black());
  Edges<float> border_widths;
  Hsla border_color = transparent_black();
  BorderStyle border_style = BorderStyle::solid;
  Corners<float> radii;
  std::vector<BoxShadow> shadows;
  float opacity = 1;
  // Unset means the element names no cursor, which is not the same as asking for the arrow.
  std::optional<CursorStyle> cursor;

  TextStyle text;
};

// A partial style: every field may be unset. The base style of an element and its refinements
// (hover, pressed, focus, group hover) are all of this type; a refinement overlays only the fields
// it sets.
struct StyleRefinement {
  // Unset and set to the default are different things here: a refinement that sets `row` turns a
  // column back into a row, while an unset direction leaves the column.
  std::optional<FlexDirection> direction;
  std::optional<FlexWrap> wrap;
  std::optional<float> gap_x, gap_y, grow, shrink;
  std::optional<Length> basis, width, height, min_width, min_height, max_width, max_height;
  // The optionals sit inside the edges, so each side overlays by itself: a refinement with only
  // padding.left set leaves the other three sides as they were.
  Edges<std::optional<Length>> padding, margin, inset;
  std::optional<Align> align_items, align_self;
  std::optional<AlignContent> align_content;
  std::optional<Justify> justify;
  std::optional<Position> position;
  std::optional<Overflow> overflow_x, overflow_y;

  // Overlaid as one value: a new background replaces colour, angle and stops together and never
  // mixes with the old gradient.
  std::optional<Fill> background;
  Edges<std::optional<float>> border_widths;
  std::optional<Hsla> border_color;
  std::optional<BorderStyle> border_style;
  // Each corner is set or unset by itself, like the edges above.
  Corners<std::optional<float>> radii;
  // An empty list that is set means "no shadows" and clears earlier ones; an unset list keeps
  // them.
  std::optional<std::vector<BoxShadow>> shadows;
  std::optional<float> opacity;
  std::optional<CursorStyle> cursor;

  // The text fields lie flat here, some under longer names than in TextStyle: text_color becomes
  // text.color and text_align becomes text.align.
  std::optional<Hsla> text_color;
  std::optional<float> font_size;
  std::optional<int> font_weight;
  std::optional<std::string> font_family;
  std::optional<LineHeight> line_height;
  std::optional<TextAlign> text_align;
  std::optional<WhiteSpace> white_space;
  std::optional<bool> ligatures;
  std::optional<bool> italic;

  // Overlays the set fields on `style`; the text fields land in style.text.
  void apply_to(Style& style) const;
  // Overlays the set fields of `other` on this refinement.
  void refine(const StyleRefinement& other);
};

// The chained style methods, shared by elements and by style refinements (so that a hover closure
// reads like the element's own styling). `Self::style_refinement()` names the refinement written.
template <class Self>
class Styled {
 public:
  // Sizes.
  Self&& w(float v) { return set(s().width, ui::px(v)); }
  Self&& w(Length v) { return set(s().width, v); }
  // The ui:: qualifier is needed throughout this class: plain `px` would find the member that sets
  // the left and right padding, and plain `relative` the member that sets the position.
  Self&& h(float v) { return set(s().height, ui::px(v)); }
  Self&& h(Length v) { return set(s().height, v); }
  Self&& size(float v) { return w(v).h(v); }
  Self&& w_full() { return w(ui::relative(1)); }
  Self&& h_full() { return h(ui::relative(1)); }
  Self&& size_full() { return w_full().h_full(); }
  Self&& min_w(float v) { return set(s().min_width, ui::px(v)); }
  Self&& min_w(Length v) { return set(s().min_width, v); }
  Self&& min_h(float v) { return set(s().min_height, ui::px(v)); }
  Self&& min_h(Length v) { return set(s().min_height, v); }
  Self&& max_w(float v) { return set(s().max_width, ui::px(v)); }
  Self&& max_w(Length v) { return set(s().max_width, v); }
  Self&& max_h(float v) { return set(s().max_height, ui::px(v)); }
  Self&& max_h(Length v) { return set(s().max_height, v); }
  // Sets an explicit 0 px, which is not the same as leaving the minimum at its automatic default.
  Self&& min_w_0() { return min_w(0.f); }
  Self&& min_h_0() { return min_h(0.f); }

  // Flex container.
  Self&& flex() { return self(); }
  // Row is already the default of Style, so this matters for overriding a column set earlier or by
  // the refinement underneath.
  Self&& flex_row() { return set(s().direction, FlexDirection::row); }
  Self&& flex_col() { return set(s().direction, FlexDirection::column); }
  Self&& flex_wrap() { return set(s().wrap, FlexWrap::wrap); }
  Self&& gap(float v) { return gap_x(v).gap_y(v); }
  Self&& gap_x(float v) { return set(s().gap_x, v); }
  Self&& gap_y(float v) { return set(s().gap_y, v); }
  Self&& items_start() { return set(s().align_items, Align::start); }
  Self&& items_center() { return set(s().align_items, Align::center); }
  Self&& items_end() { return set(s().align_items, Align::end); }
  Self&& items_stretch() { return set(s().align_items, Align::stretch); }
  Self&& items_baseline() { return set(s().align_items, Align::baseline); }
  Self&& self_start() { return set(s().align_self, Align::start); }
  Self&& self_center() { return set(s().align_self, Align::center); }
  Self&& self_end() { return set(s().align_self, Align::end); }
  Self&& self_stretch() { return set(s().align_self, Align::stretch); }
  Self&& content_start() { return set(s().align_content, AlignContent::start); }
  Self&& content_center() { return set(s().align_content, AlignContent::center); }
  Self&& content_end() { return set(s().align_content, AlignContent::end); }
  Self&& content_between() { return set(s().align_content, AlignContent::space_between); }
  Self&& justify_start() { return set(s().justify, Justify::start); }
  Self&& justify_center() { return set(s().justify, Justify::center); }
  Self&& justify_end() { return set(s().justify, Justify::end); }
  Self&& justify_between() { return set(s().justify, Justify::space_between); }
  Self&& justify_around() { return set(s().justify, Justify::space_around); }
  // Items centred on both axes.
  Self&& center() { return items_center().justify_center(); }

  // Flex item.
  Self&& flex_1() { return set(s().grow, 1.f).shrink(1).basis(ui::relative(0)); }
  // Sets the same grow and shrink as flex_1; only the basis differs, automatic here and a zero
  // fraction there.
  Self&& flex_auto() { return set(s().grow, 1.f).shrink(1).basis(Length::auto_()); }
  // Leaves the basis alone, so one set earlier in the chain still holds.
  Self&& flex_none() { return set(s().grow, 0.f).shrink(0); }
  Self&& flex_grow(float v = 1) { return set(s().grow, v); }
  Self&& flex_shrink(float v = 1) { return shrink(v); }
  Self&& flex_shrink_0() { return shrink(0); }
  Self&& shrink(float v) { return set(s().shrink, v); }
  Self&& basis(float v) { return set(s().basis, ui::px(v)); }
  Self&& basis(Length v) { return set(s().basis, v); }
  Self&& flex_basis(Length v) { return basis(v); }

  // Padding and margin.
  Self&& p(float v) { return px(v).py(v); }
  // Goes through the single-side setters, so order counts: p(8).pt(2) ends with 2 on top and 8
  // elsewhere, while pt(2).p(8) ends with 8 on all four sides.
  Self&& px(float v) { return pl(v).pr(v); }
  Self&& py(float v) { return pt(v).pb(v); }
  Self&& pt(float v) { return set(s().padding.top, ui::px(v)); }
  Self&& pr(float v) { return set(s().padding.right, ui::px(v)); }
  Self&& pb(float v) { return set(s().padding.bottom, ui::px(v)); }
  Self&& pl(float v) { return set(s().padding.left, ui::px(v)); }
  Self&& m(float v) { return mx(v).my(v); }
  Self&& mx(float v) { return ml(v).mr(v); }
  Self&& my(float v) { return mt(v).mb(v); }
  Self&& mt(float v) { return set(s().margin.top, ui::px(v)); }
  Self&& mr(float v) { return set(s().margin.right, ui::px(v)); }
  Self&& mb(float v) { return set(s().margin.bottom, ui::px(v)); }
  Self&& ml(float v) { return set(s().margin.left, ui::px(v)); }

  // Positioning.
  Self&& relative() { return set(s().position, Position::relative); }
  Self&& absolute() { return set(s().position, Position::absolute); }
  Self&& top(float v) { return set(s().inset.top, ui::px(v)); }
  Self&& top(Length v) { return set(s().inset.top, v); }
  Self&& right(float v) { return set(s().inset.right, ui::px(v)); }
  Self&& right(Length v) { return set(s().inset.right, v); }
  Self&& bottom(float v) { return set(s().inset.bottom, ui::px(v)); }
  Self&& bottom(Length v) { return set(s().inset.bottom, v); }
  Self&& left(float v) { return set(s().inset.left, ui::px(v)); }
  Self&& left(Length v) { return set(s().inset.left, v); }
  // Sets the four edges only. The position mode is untouched, so absolute() has to be called as
  // well where that is wanted.
  Self&& inset_0() { return top(0.f).right(0.f).bottom(0.f).left(0.f); }

  // Overflow.
  Self&& overflow_hidden() { return set(s().overflow_x, Overflow::hidden).overflow_y_hidden(); }
  Self&& overflow_x_hidden() { return set(s().overflow_x, Overflow::hidden); }
  Self&& overflow_y_hidden() { return set(s().overflow_y, Overflow::hidden); }
  // Touches the vertical axis only; overflow_x keeps its value, which is `visible` unless
  // something else set it.
  Self&& overflow_y_scroll() { return set(s().overflow_y, Overflow::scroll); }

  // Background, border, corners, shadow, opacity, cursor.
  Self&& bg(Hsla c) { return set(s().background, Fill::solid(c)); }
  // Takes the fill by value and moves it in, so a temporary gradient hands over its list of stops
  // without a copy.
  Self&& bg(Fill f) { return set(s().background, std::move(f)); }
  Self&& border(float v) { return border_t(v).border_r(v).border_b(v).border_l(v); }
  Self&& border_1() { return border(1); }
  Self&& border_2() { return border(2); }
  Self&& border_t(float v) { return set(s().border_widths.top, v); }
  Self&& border_r(float v) { return set(s().border_widths.right, v); }
  Self&& border_b(float v) { return set(s().border_widths.bottom, v); }
  Self&& border_l(float v) { return set(s().border_widths.left, v); }
  Self&& border_t_1() { return border_t(1); }
  Self&& border_b_1() { return border_b(1); }
  Self&& border_l_1() { return border_l(1); }
  Self&& border_r_1() { return border_r(1); }
  Self&& border_b_2() { return border_b(2); }
  Self&& border_color(Hsla c) { return set(s().border_color, c); }
  Self&& border_dashed() { return set(s().border_style, BorderStyle::dashed); }
  // Writes all four corners, so a call for a single corner has to come after it:
  // rounded(8).rounded_tl(0) leaves just the top left one square.
  Self&& rounded(float r) { return rounded_t(r).rounded_b(r); }
  Self&& rounded_full() { return rounded(9999); }
  Self&& rounded_t(float r) { return rounded_tl(r).rounded_tr(r); }
  Self&& rounded_b(float r) { return rounded_bl(r).rounded_br(r); }
  Self&& rounded_l(float r) { return rounded_tl(r).rounded_bl(r); }
  Self&& rounded_r(float r) { return rounded_tr(r).rounded_br(r); }
  Self&& rounded_tl(float r) { return set(s().radii.top_left, r); }
  Self&& rounded_tr(float r) { return set(s().radii.top_right, r); }
  Self&& rounded_br(float r) { return set(s().radii.bottom_right, r); }
  Self&& rounded_bl(float r) { return set(s().radii.bottom_left, r); }
  // Replaces shadows set earlier in the chain; several shadows have to be passed in one vector.
  Self&& shadow(std::vector<BoxShadow> shadows) { return set(s().shadows, std::move(shadows)); }
  Self&& opacity(float v) { return set(s().opacity, v); }
  Self&& cursor(CursorStyle c) { return set(s().cursor, c); }
  Self&& cursor_pointer() { return cursor(CursorStyle::pointing_hand); }
  Self&& cursor_default() { return cursor(CursorStyle::arrow); }

  // Text (inherited by descendants that leave them unset).
  Self&& text_color(Hsla c) { return set(s().text_color, c); }
  Self&& text_size(float v) { return set(s().font_size, v); }
  // Changes the font size alone. A relative line height follows along, while one set with
  // line_height_px stays put.
  Self&& text_xs() { return text_size(12); }
  Self&& text_sm() { return text_size(14); }
  Self&& font_weight(int w) { return set(s().font_weight, w); }
  Self&& font_family(std::string f) { return set(s().font_family, std::move(f)); }
  // The argument is a multiple of the font size, not pixels: line_height(1.5) at size 14 resolves
  // to 21. Pixels go through line_height_px.
  Self&& line_height(float relative_value) {
    return set(s().line_height, LineHeight{true, relative_value});
  }
  Self&& line_height_px(float v) { return set(s().line_height, LineHeight{false, v}); }
  Self&& text_center() { return set(s().text_align, TextAlign::center); }
  Self&& text_right() { return set(s().text_align, TextAlign::right); }
  Self&& text_left() { return set(s().text_align, TextAlign::left); }
  Self&& whitespace_nowrap() { return set(s().white_space, WhiteSpace::nowrap); }
  Self&& ligatures(bool on) { return set(s().ligatures, on); }
  // Can only switch italics on; to undo it in an overlay, set the refinement's `italic` field to
  // false directly.
  Self&& italic() { return set(s().italic, true); }

 private:
  // The cast is valid only when Self derives from Styled<Self>, and style_refinement() has to be
  // accessible from this base. It must return a reference to the stored refinement, since the
  // setters write through it.
  StyleRefinement& s() { return static_cast<Self&>(*this).style_refinement(); }
  // Only casts; nothing is moved yet. The rvalue reference lets the end of a chain initialise a
  // new object by move, which leaves the object that was chained on moved from. The reference is
  // good only as long as that object lives.
  Self&& self() { return static_cast<Self&&>(*this); }
  // `field` is an optional in the refinement, so assigning a plain value also marks it as set. A
  // value passed as an rvalue is moved in, which spares copies of strings, fills and shadow lists.
  template <class F, class V>
  Self&& set(F& field, V&& v) {
    field = std::forward<V>(v);
    return self();
  }
};

// A refinement with the style methods, as hover and similar closures receive it.
class StyleBuilder : public Styled<StyleBuilder> {
 public:
  // Public because the Styled base calls it from outside this class.
  StyleRefinement& style_refinement() { return refinement; }
  StyleRefinement refinement;
};

// Runs a refinement closure, accepting either form: `[](StyleBuilder& s) { s.bg(..); }` or
// `[](StyleBuilder s) { return s.bg(..); }`.
template <class F>
StyleRefinement build_refinement(F&& f) {
  // Starts with each field unset, so the result holds just what the closure set.
  StyleBuilder b;
  // Tells the two forms apart at compile time: a parameter of type StyleBuilder& cannot bind to an
  // rvalue, so such a closure takes the last branch, while a by-value parameter accepts one.
  if constexpr (std::is_invocable_v<F, StyleBuilder&&>) {
    using R = std::decay_t<std::invoke_result_t<F, StyleBuilder&&>>;
    // The type is decayed first so that a closure returning StyleBuilder&& is recognised as well
    // as one returning by value.
    if constexpr (std::is_same_v<R, StyleBuilder>) {
      // A by-value closure works on its own object, so the result has to come from what it
      // returns; `b` is moved from after this call.
      StyleBuilder out = f(std::move(b));
      // A member of a local is not moved implicitly on return; without std::move the refinement
      // would be copied.
      return std::move(out.refinement);
    } else {
      // Handles closures that accept an rvalue but return something else, such as `[](auto&& s) {
      // s.bg(..); }`. Passing `b` as an lvalue makes `s` refer to it, so the changes are in `b`
      // afterwards.
      f(b);
      return std::move(b.refinement);
    }
  } else {
    // The closure writes straight into `b`, and whatever it returns is ignored.
    f(b);
    return std::move(b.refinement);
  }
}

}  // namespace vantorel::ui
