#pragma once

#include "ui/app.h"
#include "ui/geometry.h"
#include "ui/image.h"
#include "ui/style.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace vantorel::ui {

class Window;
class PaintContext;
struct TextLayoutResult;

enum class MouseButton : unsigned char { left, right, middle };
enum class DispatchPhase : unsigned char { capture, bubble };
enum class WindowControlArea : unsigned char { drag, close, minimize, maximize };

struct Modifiers {
  bool control = false, alt = false, shift = false, platform = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

struct MouseDownEvent {
  MouseButton button = MouseButton::left;
  Point position;
  Modifiers modifiers;
  int click_count = 1;
};

struct MouseUpEvent {
  MouseButton button = MouseButton::left;
  Point position;
  Modifiers modifiers;
  int click_count = 1;
};

struct MouseMoveEvent {
  Point position;
  std::optional<MouseButton> pressed_button;
  Modifiers modifiers;
};

// Wheel deltas in logical pixels, positive downwards / rightwards.
struct ScrollWheelEvent {
  Point position;
  Point delta;
  Modifiers modifiers;
};

struct ClickEvent {
  MouseDownEvent down;
  MouseUpEvent up;
  // Keyboard activation of a focused element counts as one click.
  bool keyboard = false;
  int click_count() const { return up.click_count; }
};

// What an element handler sees besides its event.
struct EventContext {
  Window& window;
  App& app;
  DispatchPhase phase = DispatchPhase::bubble;
  bool propagate = true;
  void stop_propagation() { propagate = false; }
};

template <class T>
App& Context<T>::ecx_app(EventContext& ecx) {
  return ecx.app;
}

template <class E>
using Handler = std::function<void(const E&, EventContext&)>;

// An external scroll offset: a view keeps it to read and set the offset of a scroll container.
struct ScrollHandle {
  struct State {
    float offset_y = 0;  // >= 0, downwards
    float max_offset_y = 0;
    Bounds viewport;
  };
  std::shared_ptr<State> state = std::make_shared<State>();
  float offset_y() const { return state->offset_y; }
  float max_offset_y() const { return state->max_offset_y; }
  void set_offset_y(float v) { state->offset_y = v; }
  Bounds viewport() const { return state->viewport; }
};

enum class ElementKind : unsigned char { div, text, svg, image, canvas, view };

using PaintFn = std::function<void(PaintContext&, const Bounds&)>;
using PrepaintFn = std::function<void(const Bounds&, Window&)>;

class Element;

// One node of the tree a view renders. Built fresh every render; the fields under "frame" are
// filled by the window while it lays the tree out and paints it.
struct ElementNode {
  ElementKind kind = ElementKind::div;
  std::string id;
  std::string group;
  StyleRefinement style;
  std::optional<StyleRefinement> hover_style, active_style, focus_style;
  std::string group_hover_name;
  std::optional<StyleRefinement> group_hover_style;
  std::string text;
  std::string svg_path;
  std::shared_ptr<const ImageData> image;
  ObjectFit fit = ObjectFit::contain;
  PaintFn paint;
  PrepaintFn prepaint;
  AnyView view;

  struct MouseDownListener {
    std::optional<MouseButton> button;
    DispatchPhase phase;
    Handler<MouseDownEvent> f;
  };
  struct MouseUpListener {
    std::optional<MouseButton> button;
    DispatchPhase phase;
    bool outside;
    Handler<MouseUpEvent> f;
  };
  std::vector<MouseDownListener> mouse_down;
  std::vector<MouseUpListener> mouse_up;
  std::vector<Handler<MouseMoveEvent>> mouse_move;
  std::vector<Handler<ScrollWheelEvent>> scroll_wheel;
  std::vector<Handler<ClickEvent>> click;
  std::optional<WindowControlArea> control_area;
  bool block_pointer = false;
  std::optional<ScrollHandle> scroll_handle;
  std::vector<Element> children;

  // ---- frame
  struct Frame {
    ElementNode* parent = nullptr;
    std::string
        key;  // id path ("a/b/c"), or the nearest id path plus positions for anonymous nodes
    Style style;
    Point position;  // of the border box, relative to the parent's border box
    Size size;
    Bounds bounds;  // window coordinates, scroll offsets applied
    Bounds clip;    // visible part after ancestors' clips
    Size content_size;
    float scroll_y = 0;
    float baseline = 0;  // from the border box top
    bool interactive = false;
    bool hovered = false;
    std::shared_ptr<const TextLayoutResult> text_layout;
  } frame;

  struct MeasureCacheEntry {
    float key[6];
    Size result;
  };
  std::vector<MeasureCacheEntry> measure_cache;
};

// An element of the tree: `div()`, `text(…)`, `svg(path)`, `img(image)`, `canvas(…)`,
// `probe(…)`, `view(entity)`. Chained style and handler methods return the element itself.
class Element : public Styled<Element> {
 public:
  Element() : node_(std::make_unique<ElementNode>()) {}
  explicit Element(ElementKind kind) : Element() { node_->kind = kind; }
  Element(Element&&) noexcept = default;
  Element& operator=(Element&&) noexcept = default;

  StyleRefinement& style_refinement() { return node_->style; }
  ElementNode& node() { return *node_; }
  const ElementNode& node() const { return *node_; }

  // Identity.
  Element&& id(std::string v) {
    node_->id = std::move(v);
    return self();
  }
  Element&& id(std::string_view name, long long index) {
    node_->id = std::string(name) + std::to_string(index);
    return self();
  }
  // Names this element as a hover group for `group_hover` refinements of its descendants.
  Element&& group(std::string name) {
    node_->group = std::move(name);
    return self();
  }

  // Refinements: each replaces the previous refinement of its kind.
  template <class F>
  Element&& hover(F&& f) {
    node_->hover_style = build_refinement(std::forward<F>(f));
    return self();
  }
  template <class F>
  Element&& active(F&& f) {
    node_->active_style = build_refinement(std::forward<F>(f));
    return self();
  }
  template <class F>
  Element&& focus_style(F&& f) {
    node_->focus_style = build_refinement(std::forward<F>(f));
    return self();
  }
  template <class F>
  Element&& group_hover(std::string group_name, F&& f) {
    node_->group_hover_name = std::move(group_name);
    node_->group_hover_style = build_refinement(std::forward<F>(f));
    return self();
  }
  Element&& hover_refinement(std::optional<StyleRefinement> r) {
    node_->hover_style = std::move(r);
    return self();
  }

  // Handlers.
  Element&& on_click(Handler<ClickEvent> f) {
    node_->click.push_back(std::move(f));
    return self();
  }
  Element&& on_mouse_down(MouseButton b, Handler<MouseDownEvent> f,
                          DispatchPhase phase = DispatchPhase::bubble) {
    node_->mouse_down.push_back({b, phase, std::move(f)});
    return self();
  }
  Element&& on_any_mouse_down(Handler<MouseDownEvent> f,
                              DispatchPhase phase = DispatchPhase::bubble) {
    node_->mouse_down.push_back({std::nullopt, phase, std::move(f)});
    return self();
  }
  Element&& capture_any_mouse_down(Handler<MouseDownEvent> f) {
    return on_any_mouse_down(std::move(f), DispatchPhase::capture);
  }
  // A release over the element.
  Element&& on_mouse_up(MouseButton b, Handler<MouseUpEvent> f) {
    node_->mouse_up.push_back({b, DispatchPhase::bubble, false, std::move(f)});
    return self();
  }
  // A release anywhere else, in or outside the window (the press grabbed the pointer).
  Element&& on_mouse_up_out(MouseButton b, Handler<MouseUpEvent> f) {
    node_->mouse_up.push_back({b, DispatchPhase::bubble, true, std::move(f)});
    return self();
  }
  // Moves over the element, and every move while a press that began on it is held.
  Element&& on_mouse_move(Handler<MouseMoveEvent> f) {
    node_->mouse_move.push_back(std::move(f));
    return self();
  }
  Element&& on_scroll_wheel(Handler<ScrollWheelEvent> f) {
    node_->scroll_wheel.push_back(std::move(f));
    return self();
  }
  // Takes pointer hits so that nothing beneath sees them (backdrops).
  Element&& block_pointer() {
    node_->block_pointer = true;
    return self();
  }
  Element&& window_control_area(WindowControlArea area) {
    node_->control_area = area;
    return self();
  }
  Element&& track_scroll(const ScrollHandle& handle) {
    node_->scroll_handle = handle;
    return self();
  }
  Element&& object_fit(ObjectFit f) {
    node_->fit = f;
    return self();
  }

  // Children.
  Element&& child(Element e) {
    node_->children.push_back(std::move(e));
    return self();
  }
  Element&& child(std::string text);
  Element&& child(const char* text) { return child(std::string(text)); }
  Element&& children(std::vector<Element> list) {
    for (auto& e : list) node_->children.push_back(std::move(e));
    return self();
  }
  template <class Range>
  Element&& children(Range&& range) {
    for (auto&& e : range) node_->children.push_back(std::move(e));
    return self();
  }

  // Conditional styling: `.when(cond, [](Element e) { return e.bg(..); })`.
  template <class F>
  Element&& when(bool condition, F&& f) {
    if (condition) *this = f(std::move(*this));
    return self();
  }
  template <class T, class F>
  Element&& when_some(const std::optional<T>& v, F&& f) {
    if (v) *this = f(std::move(*this), *v);
    return self();
  }

 private:
  Element&& self() { return std::move(*this); }
  std::unique_ptr<ElementNode> node_;
};

Element div();
Element text(std::string content);
// An icon from the asset source, painted in the element's text colour.
Element svg(std::string path);
Element img(std::shared_ptr<const ImageData> image);
inline Element img(std::shared_ptr<const BgraImage> image) {
  return img(from_bgra(std::move(image)));
}
// `prepaint(bounds, window)` runs after layout, before paint; `paint` draws.
Element canvas(PrepaintFn prepaint, PaintFn paint);
// Reports the laid-out bounds (window coordinates) once per frame; paints nothing.
Element probe(PrepaintFn on_bounds);

// `view(entity)` (embedding another view) is declared in ui/window.h.

}  // namespace vantorel::ui
