#pragma once

#include "ui/app.h"
#include "ui/element.h"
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

namespace vantorel::ui {

class QtWindow;
class PaintCache;

// Counters the benchmarks and tests read to see how much work frames did.
struct FrameStats {
  std::size_t renders = 0;
  std::size_t layouts = 0;
  std::size_t paints = 0;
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

  void close();
  void minimize();
  bool minimized() const { return minimized_; }
  // Restores, raises and focuses; false when the window is closing.
  bool activate();
  // Asked when the user or a Close control area wants the window closed; true lets it close.
  void on_should_close(std::function<bool(Window&, App&)> f) { should_close_ = std::move(f); }
  // A close request through the should-close handler.
  void request_close();
  bool closing() const { return closing_; }

  // Renders the root view again in the next frame.
  void refresh();
  void request_animation_frame() { refresh(); }
  // Runs `f` at the start of the next frame (probes use it to notify their view).
  void on_next_frame(std::function<void(Window&, App&)> f);
  void mark_presented() { needs_paint_ = false; }
  bool is_dirty() const { return needs_render_ || needs_layout_ || needs_paint_; }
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

  // ---- pointer input, in logical window coordinates
  void dispatch_mouse_move(Point p, Modifiers m = {});
  void dispatch_mouse_down(Point p, MouseButton b, Modifiers m = {});
  void dispatch_mouse_up(Point p, MouseButton b, Modifiers m = {});
  void dispatch_scroll_wheel(Point p, Point delta, Modifiers m = {});
  void dispatch_mouse_leave();
  CursorStyle cursor() const { return cursor_; }
  // Set when a Drag control area was pressed (the Qt window starts a system move).
  std::size_t system_moves_started() const { return system_moves_; }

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
  void render();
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
  bool closing_ = false, minimized_ = false;
  std::size_t system_moves_ = 0;
  std::function<bool(Window&, App&)> should_close_;
  std::vector<std::function<void(Window&, App&)>> next_frame_;
  FrameStats stats_;
  std::unique_ptr<PaintCache> paint_cache_;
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

template <class F>
Result<WindowHandle> App::open_window(const WindowOptions& options, F&& build_root) {
  return open_window_erased(options, [b = std::forward<F>(build_root)](Window& w) mutable {
    return make_view(b(w, w.app()));
  });
}

}  // namespace vantorel::ui
