#pragma once

#include "ui/app.h"
#include "ui/element.h"
#include "ui/focus.h"
#include "ui/input_handler.h"
#include "ui/window_options.h"

#include <QImage>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QPainter;
class QWindow;

namespace vantorel::ui {

class QtWindow;
class PaintCache;

// Counters the benchmarks and tests read to see how much work frames did.
struct FrameStats {
  std::size_t renders = 0;
  std::size_t layouts = 0;
  std::size_t paints = 0;
  std::size_t animation_frames = 0;  // frames that ran because an animation asked for them
};

// One change from the platform's input method: `commit` replaces `replacement_length` UTF-16
// units starting `replacement_start` units from the caret (the marked text when both are 0),
// then `preedit` becomes the new composition, with the caret `preedit_cursor` units into it.
struct InputMethodEvent {
  std::string commit;
  int replacement_start = 0;
  int replacement_length = 0;
  std::string preedit;
  std::optional<int> preedit_cursor;
};

// What the input method asks about the focused field. Positions are UTF-16 units into
// `surrounding`, which leaves out the composition (the input method holds that itself).
struct InputMethodState {
  bool enabled = false;
  std::string surrounding;
  std::size_t cursor = 0;
  std::size_t anchor = 0;
  std::string selection;
  // Where the candidate window goes: the composition, else the caret (window coordinates).
  Bounds cursor_rectangle;
  InputHints hints;
  friend bool operator==(const InputMethodState&, const InputMethodState&) = default;
};

// One top-level window: its root view, the element tree of the last render, the layout, the
// interaction state keyed by id path, and (unless headless) the Qt window it draws into.
class Window {
 public:
  Window(App& app, WindowId id, WindowOptions options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  App& app() { return app_; }
  WindowHandle handle() const { return {id_}; }
  const WindowOptions& options() const { return options_; }
  Size viewport_size() const { return viewport_; }
  float scale_factor() const { return scale_; }
  void set_scale_factor(float s);
  // An outside resize (the window manager, another X client) or a headless resize.
  void set_viewport_size(Size s);
  // The native window id (X11 window) for the platform layer; 0 when headless.
  std::uint64_t native_handle();
  QtWindow* qt_window() { return qt_.get(); }
  // Where the window's content lies on the screen, and the work area of its screen (the screen
  // less panels and docks), in logical pixels. Nothing for a window without a native window.
  std::optional<Bounds> screen_bounds() const;
  std::optional<Bounds> screen_work_area() const;

  void close();
  void minimize();
  bool minimized() const { return minimized_; }
  // Shows or hides the window without activating it (a pop-up never takes the focus; a normal
  // window shown again is raised but keeps the focus where it was). Headless windows only
  // remember it. Starts as `options().show` says.
  void set_shown(bool shown);
  bool shown() const { return shown_; }
  // Restores, raises and focuses; false when the window is closing.
  bool activate();
  // Whether the window is the one receiving keyboard input (the platform says so; headless
  // windows follow `activate` and the opening of focused windows).
  bool is_active() const { return active_; }
  void set_active(bool active);
  // Asked when the user or a Close control area wants the window closed; true lets it close.
  void on_should_close(std::function<bool(Window&, App&)> f) { should_close_ = std::move(f); }
  // A close request through the should-close handler.
  void request_close();
  bool closing() const { return closing_; }

  // Renders the root view again in the next frame.
  void refresh();
  // Renders the root view again at the next display frame: a view that animates asks for this
  // in every render while its animation runs, and stops asking when it ends. Frames follow the
  // display's refresh rate on the window's clock; nothing runs while nobody asks.
  void request_animation_frame();
  Duration frame_interval() const;
  // Runs `f` at the start of the next frame (probes use it to notify their view).
  void on_next_frame(std::function<void(Window&, App&)> f);
  void mark_presented() { needs_paint_ = false; }
  bool is_dirty() const {
    return needs_render_ || needs_layout_ || needs_paint_ || !next_frame_.empty();
  }
  bool animation_frame_pending() const { return animation_timer_ != 0; }

  // ---- keyboard focus
  // Pop-up windows never take the focus: focus changes do nothing in them.
  bool refuses_focus() const { return options_.kind == WindowKind::popup; }
  void focus(const FocusHandle& handle);
  // Clears the focus.
  void blur();
  void clear_focus() { blur(); }
  // The handle holding the focus (also while the window is inactive), with the tab order values
  // of the element that tracked it in the last frame.
  std::optional<FocusHandle> focused() const;
  bool is_focused(FocusId id) const;
  bool contains_focused(FocusId id) const;
  bool within_focused(FocusId id) const;
  // Focuses `handle` again if an element of the last frame still tracks it (a handle kept while
  // a dialog was open); false, leaving the focus alone, when none does.
  bool restore_focus(const FocusHandle& handle);
  // Moves the focus along the tab stops of the last frame, ordered by tab index and then tree
  // order, wrapping at both ends. False when there is no tab stop or the window refuses focus.
  bool focus_next();
  bool focus_previous();
  // The handle the element at `path` takes the focus with (tracked or kept by the window).
  std::optional<FocusHandle> focus_handle_of(std::string_view path);
  // The id path of the element that holds the focus in the last frame ("" when none does).
  std::string focused_path() const;

  // ---- keys and actions
  // A key press: bindings of the focus path first (their actions dispatched until one is
  // handled), then key-down handlers (capture, bubble), then keyboard activation of a focused
  // clickable element ("enter" or "space" count as one click), then typed text into the focused
  // input handler. True when something handled it.
  bool dispatch_key_down(const KeyDownEvent& event);
  bool dispatch_key_up(const KeyUpEvent& event);
  // Dispatches `action` along the focus path; true when a handler took it.
  bool dispatch_action(const Action& action);

  // ---- text input
  // Registers the input handler of a text field for this frame (called while preparing the
  // frame, from the field's prepaint); the one whose handle has the focus receives typed text
  // and the input method's calls.
  void handle_input(const FocusHandle& handle, std::unique_ptr<InputHandler> handler);
  // The focused field's handler, or null.
  InputHandler* input_handler();
  void dispatch_input_method(const InputMethodEvent& event);
  InputMethodState input_method_state();
  bool renders_entity(EntityId id) const { return rendered_.count(id) != 0; }
  void entity_notified(EntityId id);

  // ---- frames
  void set_root(AnyView root);
  // Renders when something notified, restyles and lays out when needed, runs probes. Does
  // nothing when nothing changed.
  void prepare_frame();
  void paint(QPainter& painter);
  // Prepares and paints into a new image at the window's scale factor.
  QImage paint_to_image();
  const FrameStats& stats() const { return stats_; }
  // Runs `callback` once, after the window's next paint on screen has been handed to the
  // display (start-up timing reports use it). Paints into images do not count.
  void after_next_screen_paint(std::function<void()> callback) {
    after_screen_paint_.push_back(std::move(callback));
  }

  // ---- pointer input, in logical window coordinates
  void dispatch_mouse_move(Point p, Modifiers m = {});
  void dispatch_mouse_down(Point p, MouseButton b, Modifiers m = {});
  void dispatch_mouse_up(Point p, MouseButton b, Modifiers m = {});
  void dispatch_scroll_wheel(Point p, Point delta, Modifiers m = {});
  void dispatch_mouse_leave();
  CursorStyle cursor() const { return cursor_; }
  // Set when a Drag control area was pressed (the Qt window starts a system move).
  std::size_t system_moves_started() const { return system_moves_; }
  // A window-control area the pointer pressed and still holds.
  std::optional<WindowControlArea> pressed_control_area() const { return pressed_area_; }

  // ---- inspection
  ElementNode* root_node() { return root_ ? &root_->node() : nullptr; }
  // Finds the element whose id path is `path` or ends with it (segments separated by "/").
  // Null when none or more than one matches.
  ElementNode* find(std::string_view path);
  bool is_hovered(std::string_view path);
  bool is_pressed(std::string_view path);
  float scroll_offset(std::string_view path);
  std::string dump();

 private:
  friend class QtWindow;
  friend class App;
  struct ElementState {
    float scroll_y = 0;
  };
  struct TabStop {
    FocusHandle handle;
    std::size_t order;
    ElementNode* node;
  };
  struct RegisteredInput {
    FocusId focus;
    std::unique_ptr<InputHandler> handler;
  };
  void render();
  void collect_focus(ElementNode& n, std::size_t& order,
                     std::unordered_set<std::string>& implicit_seen);
  ElementNode* focused_node() const;
  std::vector<ElementNode*> focus_path() const;
  void set_focus(WeakFocusHandle next);
  void focus_changed(FocusId previous);
  void finish_composition(FocusId field);
  bool focus_step(bool forward);
  bool dispatch_action_on(const Action& action, const std::vector<ElementNode*>& path);
  void after_frame();
  void expand_views(Element& e);
  void assign_keys(ElementNode& n, ElementNode* parent, const std::string& id_base,
                   std::unordered_map<std::string, int>& seen);
  void resolve_styles(ElementNode& n, const ElementNode* parent);
  void compute_bounds(ElementNode& n, Point parent_origin, Bounds clip);
  void run_prepaint(ElementNode& n);
  void update_hover();
  std::vector<ElementNode*> hit_path(Point p);
  void schedule();
  void update_cursor(const std::vector<ElementNode*>& path);

  App& app_;
  WindowId id_;
  WindowOptions options_;
  Size viewport_;
  float scale_ = 1;
  AnyView root_view_;
  std::optional<Element> root_;
  std::unordered_set<EntityId> rendered_;
  std::vector<ElementNode*> paint_order_;
  std::unordered_map<std::string, ElementState> states_;
  std::unordered_set<std::string> hovered_;
  std::unordered_set<std::string> pressed_;
  std::optional<MouseButton> pressed_button_;
  std::optional<Point> mouse_;
  std::string last_down_key_;
  Instant last_down_time_{};
  Point last_down_pos_;
  int click_count_ = 0;
  std::optional<WindowControlArea> pressed_area_;
  CursorStyle cursor_ = CursorStyle::arrow;
  bool needs_render_ = true, needs_layout_ = true, needs_paint_ = true;
  bool closing_ = false, minimized_ = false, shown_ = false;
  std::size_t system_moves_ = 0;
  std::function<bool(Window&, App&)> should_close_;
  std::vector<std::function<void(Window&, App&)>> next_frame_;
  TimerId animation_timer_ = 0;
  std::optional<Instant> last_frame_;
  bool animation_frame_due_ = false;

  // Focus: the handle holding it, whether the window is active, and per frame the elements that
  // take focus, the tab stops in order and the handles kept for focusable elements without one.
  WeakFocusHandle focused_;
  bool active_ = false;
  std::unordered_map<FocusId, ElementNode*> focus_nodes_;
  std::vector<TabStop> tab_stops_;
  std::unordered_map<std::string, FocusHandle> implicit_focus_;
  std::vector<RegisteredInput> inputs_;
  std::optional<InputMethodState> last_input_state_;
  FocusId last_input_focus_ = 0;

  FrameStats stats_;
  std::vector<std::function<void()>> after_screen_paint_;
  std::unique_ptr<PaintCache> paint_cache_;
  // The foreign window standing for `owner_native` (declared before qt_, so it goes after it).
  std::unique_ptr<QWindow> owner_;
  std::unique_ptr<QtWindow> qt_;
};

template <class V>
AnyView make_view(const Entity<V>& entity) {
  AnyView v;
  v.id = entity.id();
  v.keep_alive = entity.slot();
  v.render = [weak = entity.downgrade()](Window& w) -> Element {
    Element out = div();
    weak.update(w.app(), [&](V& state, Context<V>& cx) { out = state.render(w, cx); });
    return out;
  };
  return v;
}

// Embeds another view entity: its render runs as part of this window's render, and its notify
// redraws this window.
template <class V>
Element view(const Entity<V>& entity) {
  Element e(ElementKind::view);
  e.node().view = make_view(entity);
  return e;
}

// The input handler of a text field view V, for `window.handle_input` in the field's prepaint.
// V answers the eight operations with its own context; its `bounds_for_range` also receives
// the element's bounds, and an optional `input_hints(Window&, Context<V>&)` gives the hints.
// Calls on a view that is gone answer nothing.
template <class V>
class ElementInputHandler final : public InputHandler {
 public:
  ElementInputHandler(Bounds bounds, WeakEntity<V> view)
      : bounds_(bounds), view_(std::move(view)) {}

  std::optional<std::string> text_for_range(Utf16Range range, std::optional<Utf16Range>& adjusted,
                                            Window& w) override {
    std::optional<std::string> out;
    view_.update(w.app(),
                 [&](V& v, Context<V>& cx) { out = v.text_for_range(range, adjusted, w, cx); });
    return out;
  }
  std::optional<Utf16Selection> selected_text_range(bool ignore_disabled_input,
                                                    Window& w) override {
    std::optional<Utf16Selection> out;
    view_.update(w.app(), [&](V& v, Context<V>& cx) {
      out = v.selected_text_range(ignore_disabled_input, w, cx);
    });
    return out;
  }
  std::optional<Utf16Range> marked_text_range(Window& w) override {
    std::optional<Utf16Range> out;
    view_.update(w.app(), [&](V& v, Context<V>& cx) { out = v.marked_text_range(w, cx); });
    return out;
  }
  void unmark_text(Window& w) override {
    view_.update(w.app(), [&](V& v, Context<V>& cx) { v.unmark_text(w, cx); });
  }
  void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                             Window& w) override {
    view_.update(w.app(),
                 [&](V& v, Context<V>& cx) { v.replace_text_in_range(range, text, w, cx); });
  }
  void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                      std::optional<Utf16Range> new_selected, Window& w) override {
    view_.update(w.app(), [&](V& v, Context<V>& cx) {
      v.replace_and_mark_text_in_range(range, text, new_selected, w, cx);
    });
  }
  std::optional<Bounds> bounds_for_range(Utf16Range range, Window& w) override {
    std::optional<Bounds> out;
    view_.update(w.app(),
                 [&](V& v, Context<V>& cx) { out = v.bounds_for_range(range, bounds_, w, cx); });
    return out;
  }
  std::optional<std::size_t> character_index_for_point(Point point, Window& w) override {
    std::optional<std::size_t> out;
    view_.update(w.app(),
                 [&](V& v, Context<V>& cx) { out = v.character_index_for_point(point, w, cx); });
    return out;
  }
  Bounds element_bounds() const override { return bounds_; }
  InputHints hints(Window& w) override {
    InputHints out;
    if constexpr (requires(V & v, Window & win, Context<V> & cx) { v.input_hints(win, cx); }) {
      view_.update(w.app(), [&](V& v, Context<V>& cx) { out = v.input_hints(w, cx); });
    }
    return out;
  }

 private:
  Bounds bounds_;
  WeakEntity<V> view_;
};

template <class V>
std::unique_ptr<InputHandler> element_input_handler(Bounds bounds, const WeakEntity<V>& view) {
  return std::make_unique<ElementInputHandler<V>>(bounds, view);
}

template <class F>
Result<WindowHandle> App::open_window(const WindowOptions& options, F&& build_root) {
  return open_window_erased(options, [b = std::forward<F>(build_root)](Window& w) mutable {
    return make_view(b(w, w.app()));
  });
}

}  // namespace vantorel::ui
