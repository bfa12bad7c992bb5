#pragma once

#include "ui/action.h"
#include "ui/app.h"
#include "ui/focus.h"
#include "ui/geometry.h"
#include "ui/image.h"
#include "ui/keystroke.h"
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

// A key press in the focused element's window. `text` is what the key types (empty for keys
// that type nothing); `is_held` marks the repeats of a key held down.
struct KeyDownEvent {
  Keystroke keystroke;
  std::string text;
  bool is_held = false;
};

struct KeyUpEvent {
  Keystroke keystroke;
};

// What an element handler sees besides its event.
struct EventContext {
  Window& window;
  App& app;
  DispatchPhase phase = DispatchPhase::bubble;
  bool propagating = true;
  void stop_propagation() { propagating = false; }
  // Lets the event go on to the next handler. An action handler in the bubble phase ends the
  // dispatch unless it calls this.
  void propagate() { propagating = true; }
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
  struct KeyDownListener {
    DispatchPhase phase;
    Handler<KeyDownEvent> f;
  };
  struct KeyUpListener {
    DispatchPhase phase;
    Handler<KeyUpEvent> f;
  };
  struct ActionListener {
    std::type_index type;
    DispatchPhase phase;
    std::function<void(const Action&, EventContext&)> f;
  };
  std::vector<KeyDownListener> key_down;
  std::vector<KeyUpListener> key_up;
  std::vector<ActionListener> actions;
  std::string key_context;
  // Focus: a tracked handle, or (focusable without one) a handle the window keeps for the
  // element's id path. The element's own tab index and tab-stop flag override the handle's.
  std::optional<FocusHandle> focus;
  bool focusable = false;
  std::optional<int> tab_index;
  std::optional<bool> tab_stop;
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
    // The handle this element takes the focus with in this frame, with its tab order values,
    // and its position in the tree (for tab order among equal indexes).
    std::optional<FocusHandle> focus;
    std::size_t order = 0;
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
  // Keys, actions and focus. Key handlers and actions run along the focus path: capture from
  // the root inwards, then bubble from the focused element outwards.
  Element&& on_key_down(Handler<KeyDownEvent> f) {
    node_->key_down.push_back({DispatchPhase::bubble, std::move(f)});
    return self();
  }
  Element&& capture_key_down(Handler<KeyDownEvent> f) {
    node_->key_down.push_back({DispatchPhase::capture, std::move(f)});
    return self();
  }
  Element&& on_key_up(Handler<KeyUpEvent> f) {
    node_->key_up.push_back({DispatchPhase::bubble, std::move(f)});
    return self();
  }
  Element&& capture_key_up(Handler<KeyUpEvent> f) {
    node_->key_up.push_back({DispatchPhase::capture, std::move(f)});
    return self();
  }
  // `f(const A&, EventContext&)` in the bubble phase; it ends the dispatch unless it calls
  // `ecx.propagate()`.
  template <class A, class F>
  Element&& on_action(F&& f) {
    return add_action<A>(DispatchPhase::bubble, std::forward<F>(f));
  }
  template <class A, class F>
  Element&& capture_action(F&& f) {
    return add_action<A>(DispatchPhase::capture, std::forward<F>(f));
  }
  // Names a key context: bindings of that context apply while the focus is inside.
  Element&& key_context(std::string name) {
    node_->key_context = std::move(name);
    return self();
  }
  // This element takes the focus for `handle` (a press on it focuses it; its focus style shows
  // while the handle is focused).
  Element&& track_focus(const FocusHandle& handle) {
    node_->focus = handle;
    return self();
  }
  // Takes the focus without a handle of the view's own (the window keeps one per id path).
  Element&& focusable() {
    node_->focusable = true;
    return self();
  }
  // A tab stop with this index: focus-next and focus-previous walk stops by ascending index.
  Element&& tab_index(int index) {
    node_->focusable = true;
    node_->tab_index = index;
    if (!node_->tab_stop) node_->tab_stop = true;
    return self();
  }
  Element&& tab_stop(bool stop) {
    node_->focusable = true;
    node_->tab_stop = stop;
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
  template <class A, class F>
  Element&& add_action(DispatchPhase phase, F&& f) {
    node_->actions.push_back({std::type_index(typeid(A)), phase,
                              [f = std::forward<F>(f)](const Action& a, EventContext& ecx) mutable {
                                f(static_cast<const A&>(a), ecx);
                              }});
    return self();
  }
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
