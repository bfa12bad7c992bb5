/*
 * Turns the element tree made by a root view into a styled, laid-out frame, paints it and routes
 * pointer input back into it. A change such as a new root sets a flag and asks the app for a
 * frame; prepare_frame then renders, assigns keys, resolves styles, lays out, computes bounds and
 * updates hover, and paint draws the result. Scroll offsets, hover and press outlive the tree
 * because they are stored under string keys, not node pointers. With a headless app there is no Qt
 * window, and paint_to_image and dump show the same frame.
 */
#include "ui/window.h"

#include "ui/layout.h"
#include "ui/paint.h"
#include "ui/qt_window.h"
#include "ui/text_system.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSurfaceFormat>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace vantorel::ui {

namespace {
// A second press within this time and distance of the first counts as a multiple click.
constexpr auto kMultiClickTime = std::chrono::milliseconds(500);
constexpr float kMultiClickDistance = 4;

// Decides whether an element can be the target of a hit test; hit_path looks through those that
// cannot. Cursor and overflow are read from the resolved style, so this must run after that style
// is stored in the frame.
bool has_hit_role(const ElementNode& n) {
  return !n.click.empty() || !n.mouse_down.empty() || !n.mouse_up.empty() ||
         !n.mouse_move.empty() || !n.scroll_wheel.empty() || n.hover_style || n.active_style ||
         n.group_hover_style || n.frame.style.cursor || n.control_area || n.block_pointer ||
         !n.group.empty() || n.frame.style.overflow_y == Overflow::scroll || n.frame.focus;
}

Qt::CursorShape qt_cursor(CursorStyle c) {
  switch (c) {
    case CursorStyle::pointing_hand:
      return Qt::PointingHandCursor;
    case CursorStyle::closed_hand:
      return Qt::ClosedHandCursor;
    case CursorStyle::open_hand:
      return Qt::OpenHandCursor;
    case CursorStyle::ibeam:
      return Qt::IBeamCursor;
    case CursorStyle::resize_left_right:
      return Qt::SizeHorCursor;
    case CursorStyle::resize_up_down:
      return Qt::SizeVerCursor;
    case CursorStyle::arrow:
      break;
  }
  return Qt::ArrowCursor;
}

// Matches a whole key or its tail after a "/": "row/ok" finds "list/row/ok" but not
// "list/narrow/ok".
bool path_matches(const std::string& key, std::string_view path) {
  if (key == path) return true;
  if (key.size() > path.size() && key.compare(key.size() - path.size(), path.size(), path) == 0 &&
      key[key.size() - path.size() - 1] == '/')
    return true;
  return false;
}
}  // namespace

// A headless app leaves qt_ null, which the other methods test for. Otherwise flags, format, size
// and owner are all set before create(), so that the native window starts out with them.
Window::Window(App& app, WindowId id, WindowOptions options)
    : app_(app),
      id_(id),
      options_(std::move(options)),
      viewport_(options_.size),
      paint_cache_(std::make_unique<PaintCache>()) {
  shown_ = options_.show;
  if (app_.headless()) return;
  qt_ = std::make_unique<QtWindow>(*this);
  Qt::WindowFlags flags = Qt::Window;
  // A pop-up has no taskbar entry and never takes the focus; a window that only does not take
  // it on open (`focus` false) may still be clicked into later.
  if (options_.kind == WindowKind::popup) flags = Qt::Tool | Qt::WindowDoesNotAcceptFocus;
  if (options_.title_bar != TitleBar::system) flags |= Qt::FramelessWindowHint;
  if (options_.always_on_top) flags |= Qt::WindowStaysOnTopHint;
  if (!options_.minimizable) flags &= ~Qt::WindowMinimizeButtonHint;
  qt_->setFlags(flags);
  if (options_.background == WindowBackground::transparent) {
    // The alpha channel has to be requested before create(); a surface format set later has no
    // effect on the native window.
    QSurfaceFormat f = qt_->format();
    f.setAlphaBufferSize(8);
    qt_->setFormat(f);
  }
  qt_->setTitle(QString::fromStdString(options_.title));
  QSize size(static_cast<int>(std::lround(options_.size.width)),
             static_cast<int>(std::lround(options_.size.height)));
  qt_->resize(size);
  if (!options_.resizable) {
    qt_->setMinimumSize(size);
    qt_->setMaximumSize(size);
  } else if (options_.min_size) {
    // Rounded up so that the limit is not below the one asked for: a minimum width of 300.2
    // becomes 301.
    qt_->setMinimumSize(QSize(static_cast<int>(std::ceil(options_.min_size->width)),
                              static_cast<int>(std::ceil(options_.min_size->height))));
  }
  if (options_.origin) {
    qt_->setPosition(static_cast<int>(options_.origin->x), static_cast<int>(options_.origin->y));
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect avail = screen->availableGeometry();
    qt_->setPosition(avail.center() - QPoint(size.width() / 2, size.height() / 2));
  }
  if (options_.owner_native) {
    // Qt wraps the foreign window in a QWindow of its own, which is ours to delete.
    owner_.reset(QWindow::fromWinId(static_cast<WId>(options_.owner_native)));
    if (owner_) qt_->setTransientParent(owner_.get());
  }
  // Makes the native window now, so its id exists before it is shown.
  qt_->create();
  scale_ = static_cast<float>(qt_->devicePixelRatio());
}

Window::~Window() {
  if (animation_timer_) app_.cancel_timer(animation_timer_);
  // The Qt window goes before the foreign owner it is transient for.
  qt_.reset();
}

// Layout works in logical pixels, so a new scale marks the window for painting but not for layout.
// Zero and negative values are ignored.
void Window::set_scale_factor(float s) {
  if (s > 0 && s != scale_) {
    scale_ = s;
    needs_paint_ = true;
  }
}

void Window::set_viewport_size(Size s) {
  if (s == viewport_) return;
  viewport_ = s;
  // The view may read its size while rendering.
  refresh();
}

std::uint64_t Window::native_handle() { return qt_ ? static_cast<std::uint64_t>(qt_->winId()) : 0; }

void Window::close() { app_.close_window(handle()); }

void Window::minimize() {
  minimized_ = true;
  if (qt_) qt_->showMinimized();
}

void Window::set_shown(bool shown) {
  if (closing_ || shown == shown_) return;
  shown_ = shown;
  if (!qt_) return;
  if (shown) {
    qt_->show();
  } else {
    qt_->hide();
  }
}

// False means the window is closing. True means activation was asked for, not that the desktop
// granted it. Without a Qt window the app is told directly, unless the window refuses focus.
bool Window::activate() {
  if (closing_) return false;
  minimized_ = false;
  shown_ = true;
  if (qt_) {
    qt_->showNormal();
    qt_->raise();
    qt_->requestActivate();
  } else if (!refuses_focus()) {
    app_.set_active_window(handle());
  }
  return true;
}

// The should_close_ callback can veto by returning false. close() does not ask it.
void Window::request_close() {
  if (closing_) return;
  if (should_close_ && !should_close_(*this, app_)) return;
  close();
}

void Window::refresh() {
  needs_render_ = true;
  schedule();
}

void Window::on_next_frame(std::function<void(Window&, App&)> f) {
  next_frame_.push_back(std::move(f));
  schedule();
}

Duration Window::frame_interval() const {
  // Used when there is no screen or it reports a rate below 1 Hz, which also keeps the division
  // below from blowing up.
  double hz = 60;
  if (qt_) {
    if (QScreen* screen = qt_->screen(); screen && screen->refreshRate() >= 1)
      hz = screen->refreshRate();
  }
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1.0 / hz));
}

void Window::request_animation_frame() {
  // A pending timer stands for all further requests until it fires, so many animated elements
  // share one frame.
  if (closing_ || animation_timer_) return;
  // The next frame is due one display interval after the last one began; a request made while
  // the window was idle renders at once.
  Duration wait = Duration::zero();
  // At 60 Hz, a request 5 ms after the last frame began waits about 11.7 ms; one made 40 ms after
  // it waits zero.
  if (last_frame_) wait = std::max(Duration::zero(), *last_frame_ + frame_interval() - app_.now());
  // The handle is captured instead of `this`, and looked up when the timer fires, because the
  // window may have been closed by then.
  animation_timer_ = app_.set_timeout(wait, [app = &app_, h = handle()] {
    if (Window* w = app->window(h)) {
      w->animation_timer_ = 0;
      w->animation_frame_due_ = true;
      w->refresh();
    }
  });
}

// rendered_ holds the ids of the views that took part in the last render; other entities do not
// cause a frame.
void Window::entity_notified(EntityId id) {
  if (rendered_.count(id)) refresh();
}

void Window::schedule() {
  if (closing_) return;
  app_.schedule_frame(*this);
}

void Window::set_root(AnyView root) {
  root_view_ = std::move(root);
  refresh();
}

// Replaces a view element in place by what the view renders, then goes on into the result, which
// may itself be a view. The view is moved out before `e` is overwritten, and `n` is not used after
// that. A view without a render function becomes an empty div.
void Window::expand_views(Element& e) {
  ElementNode& n = e.node();
  if (n.kind == ElementKind::view) {
    AnyView v = std::move(n.view);
    rendered_.insert(v.id);
    Element rendered = v.render ? v.render(*this) : div();
    e = std::move(rendered);
    expand_views(e);
    return;
  }
  for (Element& c : n.children) expand_views(c);
}

// Builds a new tree from the root view. Views are expanded before keys are assigned, because a key
// depends on the final ancestors and siblings. The keys gathered in `seen` then decide which
// stored state survives.
void Window::render() {
  ++stats_.renders;
  rendered_.clear();
  focus_nodes_.clear();
  tab_stops_.clear();
  if (!root_view_.render) {
    root_.reset();
    return;
  }
  rendered_.insert(root_view_.id);
  Element tree = root_view_.render(*this);
  expand_views(tree);
  root_ = std::move(tree);
  std::unordered_map<std::string, int> seen;
  assign_keys(root_->node(), nullptr, "", seen);
  std::size_t order = 0;
  std::unordered_set<std::string> implicit_seen;
  collect_focus(root_->node(), order, implicit_seen);
  for (auto it = implicit_focus_.begin(); it != implicit_focus_.end();)
    it = implicit_seen.count(it->first) ? std::next(it) : implicit_focus_.erase(it);
  // The sort is stable, so stops with equal tab indices keep the order in which collect_focus
  // added them.
  std::stable_sort(tab_stops_.begin(), tab_stops_.end(), [](const TabStop& a, const TabStop& b) {
    return a.handle.tab_index() < b.handle.tab_index();
  });
  // State nobody rendered this frame is dropped: a changed id path starts afresh.
  for (auto it = states_.begin(); it != states_.end();)
    it = seen.count(it->first) ? std::next(it) : states_.erase(it);
  for (auto it = hovered_.begin(); it != hovered_.end();)
    it = seen.count(*it) ? std::next(it) : hovered_.erase(it);
  // Without this, an element that vanished during a press and later came back under the same key
  // would still count as pressed.
  for (auto it = pressed_.begin(); it != pressed_.end();)
    it = seen.count(*it) ? std::next(it) : pressed_.erase(it);
}

// Gives each element the key its state is stored under. Ids form a path, and anonymous elements do
// not add to it: "ok" inside an unnamed div inside "list" is "list/ok", so adding a wrapper keeps
// its state. An anonymous element takes its parent's key plus ".".
void Window::assign_keys(ElementNode& n, ElementNode* parent, const std::string& id_base,
                         std::unordered_map<std::string, int>& seen) {
  n.frame = {};
  n.frame.parent = parent;
  n.measure_cache.clear();
  std::string base = id_base;
  if (!n.id.empty()) {
    n.frame.key = base.empty() ? n.id : base + "/" + n.id;
  } else {
    n.frame.key = (parent ? parent->frame.key : std::string()) + ".";
  }
  // Three siblings with id "row" get "row", "row~1" and "row~2"; three anonymous children of
  // "list" get "list.", "list.1" and "list.2". The reference stays valid through the insertion
  // below, since an unordered_map does not move its elements when it grows.
  int& count = seen[n.frame.key];
  if (count > 0) {
    // Two siblings with the same id, or anonymous siblings: keep their state apart.
    n.frame.key += (n.id.empty() ? "" : "~") + std::to_string(count);
    seen[n.frame.key] = 1;
  }
  ++count;
  if (!n.id.empty()) base = n.frame.key;
  for (Element& c : n.children) assign_keys(c.node(), &n, n.id.empty() ? id_base : base, seen);
}

// Later layers win: the parent's text style, the element's own style, group hover, hover, active,
// then focus. The rest of the parent's style is not inherited. Hover and press are read as they
// stand, so a change to either set must also set needs_layout_ to show.
void Window::resolve_styles(ElementNode& n, const ElementNode* parent) {
  Style st;
  if (parent) st.text = parent->frame.style.text;
  n.style.apply_to(st);
  bool hovered = hovered_.count(n.frame.key) != 0;
  if (!n.group_hover_name.empty() && n.group_hover_style) {
    for (const ElementNode* a = parent; a; a = a->frame.parent) {
      // The nearest ancestor with this group name decides, hovered or not; an outer group of the
      // same name is not consulted.
      if (a->group == n.group_hover_name) {
        if (hovered_.count(a->frame.key)) n.group_hover_style->apply_to(st);
        break;
      }
    }
  }
  if (hovered && n.hover_style) n.hover_style->apply_to(st);
  if (pressed_.count(n.frame.key) && n.active_style) n.active_style->apply_to(st);
  if (n.focus_style && n.frame.focus && is_focused(n.frame.focus->id()))
    n.focus_style->apply_to(st);
  n.frame.style = std::move(st);
  n.frame.interactive = has_hit_role(n);
  n.measure_cache.clear();
  for (Element& c : n.children) resolve_styles(c.node(), &n);
}

// Turns positions relative to the parent into window coordinates and lists the elements parent
// first, children in order. hit_path walks that list backwards, so this order also decides which
// element is on top for input.
void Window::compute_bounds(ElementNode& n, Point parent_origin, Bounds clip) {
  n.frame.bounds = {{parent_origin.x + n.frame.position.x, parent_origin.y + n.frame.position.y},
                    n.frame.size};
  n.frame.clip = n.frame.bounds.intersect(clip);
  paint_order_.push_back(&n);
  const Style& s = n.frame.style;
  // A child may stick out of a parent that does not clip, so it starts with the ancestors' clip
  // and not the parent's box. Overflow other than visible on one axis clips both.
  Bounds child_clip = clip;
  if (s.overflow_x != Overflow::visible || s.overflow_y != Overflow::visible)
    child_clip = n.frame.clip;
  Point origin = n.frame.bounds.origin;
  if (s.overflow_y == Overflow::scroll) {
    float max = std::max(0.f, n.frame.content_size.height - n.frame.size.height);
    // With a scroll handle the offset lives in the handle's state; otherwise it lives in states_
    // under the key and is dropped once a render leaves the element out.
    float& stored =
        n.scroll_handle ? n.scroll_handle->state->offset_y : states_[n.frame.key].scroll_y;
    // The content may have shrunk since the last layout: an offset of 300 with content 500 high in
    // a box of 400 becomes 100.
    stored = std::clamp(stored, 0.f, max);
    n.frame.scroll_y = stored;
    if (n.scroll_handle) {
      n.scroll_handle->state->max_offset_y = max;
      n.scroll_handle->state->viewport = n.frame.bounds;
    }
    origin.y -= stored;
  }
  for (Element& c : n.children) compute_bounds(c.node(), origin, child_clip);
}

void Window::run_prepaint(ElementNode& n) {
  if (n.prepaint) n.prepaint(n.frame.bounds, *this);
  for (Element& c : n.children) run_prepaint(c.node());
}

// Brings the frame up to date without drawing it. paint_to_image, find and dump call it first so
// that they work on current state. Next-frame callbacks run before rendering, so what they change
// is part of this frame.
void Window::prepare_frame() {
  if (is_dirty()) last_frame_ = app_.now();
  if (animation_frame_due_) {
    animation_frame_due_ = false;
    ++stats_.animation_frames;
  }
  if (!next_frame_.empty()) {
    // Moved out first, so a callback that calls on_next_frame again is queued for the next frame
    // and does not extend this loop.
    auto callbacks = std::move(next_frame_);
    for (auto& f : callbacks) f(*this, app_);
    app_.flush_effects();
  }
  // Styles depend on hover and hover depends on layout, so the two could alternate without end;
  // three passes are the limit. A pass caused by hover repeats styles and layout but not render.
  // If hover still changed in the last pass, needs_layout_ stays set for the next frame.
  for (int pass = 0; pass < 3 && (needs_render_ || needs_layout_); ++pass) {
    if (needs_render_) {
      needs_render_ = false;
      render();
      needs_layout_ = true;
    }
    needs_layout_ = false;
    needs_paint_ = true;
    if (!root_) break;
    ++stats_.layouts;
    resolve_styles(root_->node(), nullptr);
    LayoutEngine(app_.text_system()).layout_root(root_->node(), viewport_);
    paint_order_.clear();
    compute_bounds(root_->node(), {0, 0}, {{0, 0}, viewport_});
    // The pointer may now be over something else: restyle once more if so.
    auto before = hovered_;
    update_hover();
    if (hovered_ != before) needs_layout_ = true;
  }
  if (root_ && needs_paint_) {
    // Text fields register their input handlers again while they prepare their paint.
    inputs_.clear();
    run_prepaint(root_->node());
    app_.flush_effects();
    after_frame();
  }
  // Called even when nothing was rendered, so each prepare_frame counts as one frame in the age of
  // cached text.
  app_.text_system().end_frame();
}

std::optional<Bounds> Window::screen_bounds() const {
  if (!qt_) return std::nullopt;
  const QRect g = qt_->geometry();
  return Bounds{{static_cast<float>(g.x()), static_cast<float>(g.y())},
                {static_cast<float>(g.width()), static_cast<float>(g.height())}};
}

std::optional<Bounds> Window::screen_work_area() const {
  if (!qt_ || qt_->screen() == nullptr) return std::nullopt;
  const QRect a = qt_->screen()->availableGeometry();
  return Bounds{{static_cast<float>(a.x()), static_cast<float>(a.y())},
                {static_cast<float>(a.width()), static_cast<float>(a.height())}};
}

// Draws the tree as prepare_frame left it. The flag is cleared first, so a request for paint made
// while drawing is kept.
void Window::paint(QPainter& painter) {
  needs_paint_ = false;
  if (!root_) return;
  ++stats_.paints;
  paint_tree(painter, root_->node(), *paint_cache_, app_, scale_, Bounds{{0, 0}, viewport_});
}

QImage Window::paint_to_image() {
  prepare_frame();
  // Rounded up so that a partly covered last pixel is kept: 100.5 wide at scale 1.5 is 150.75,
  // hence 151. With the pixel ratio set, the painter still works in logical coordinates.
  QImage image(static_cast<int>(std::ceil(viewport_.width * scale_)),
               static_cast<int>(std::ceil(viewport_.height * scale_)),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale_);
  image.fill(options_.background == WindowBackground::transparent ? Qt::transparent : Qt::white);
  QPainter p(&image);
  paint(p);
  p.end();
  return image;
}

// ---- hit testing and input

std::vector<ElementNode*> Window::hit_path(Point p) {
  std::vector<ElementNode*> path;
  // Goes from the last painted element back, so the topmost interactive one under the point wins.
  // The path then runs from it to the root, whether or not its ancestors are interactive or
  // contain the point. It is empty when nothing is hit.
  for (auto it = paint_order_.rbegin(); it != paint_order_.rend(); ++it) {
    ElementNode* n = *it;
    if (n->frame.interactive && n->frame.clip.contains(p)) {
      for (ElementNode* a = n; a; a = a->frame.parent) path.push_back(a);
      break;
    }
  }
  return path;
}

void Window::update_hover() {
  std::unordered_set<std::string> now;
  std::vector<ElementNode*> path;
  if (mouse_) path = hit_path(*mouse_);
  // A child can stick out of its parent, so each ancestor counts as hovered only if the pointer is
  // within its own clip.
  for (ElementNode* n : path)
    if (n->frame.clip.contains(*mouse_)) now.insert(n->frame.key);
  for (ElementNode* n : paint_order_) n->frame.hovered = now.count(n->frame.key) != 0;
  hovered_ = std::move(now);
  update_cursor(path);
}

void Window::update_cursor(const std::vector<ElementNode*>& path) {
  CursorStyle c = CursorStyle::arrow;
  // The element nearest the front of the path that sets a cursor decides, so a child overrides its
  // ancestors.
  for (ElementNode* n : path) {
    if (n->frame.style.cursor) {
      c = *n->frame.style.cursor;
      break;
    }
  }
  if (c != cursor_) {
    cursor_ = c;
    if (qt_) qt_->setCursor(QCursor(qt_cursor(c)));
  }
}

void Window::dispatch_mouse_move(Point p, Modifiers m) {
  mouse_ = p;
  auto before = hovered_;
  update_hover();
  if (hovered_ != before) {
    needs_layout_ = true;
    schedule();
  }
  MouseMoveEvent ev{p, pressed_button_, m};
  EventContext ecx{*this, app_};
  auto path = hit_path(p);
  // Remembers who already had this move, so an element both under the pointer and pressed is not
  // told twice.
  std::unordered_set<ElementNode*> delivered;
  for (ElementNode* n : path) {
    delivered.insert(n);
    for (auto& f : n->mouse_move) {
      f(ev, ecx);
      if (!ecx.propagating) return;
    }
  }
  // A held press keeps reporting moves to where it began, also outside it.
  if (pressed_button_) {
    for (ElementNode* n : paint_order_) {
      if (delivered.count(n) || !pressed_.count(n->frame.key)) continue;
      for (auto& f : n->mouse_move) {
        f(ev, ecx);
        if (!ecx.propagating) return;
      }
    }
  }
}

void Window::dispatch_mouse_down(Point p, MouseButton b, Modifiers m) {
  mouse_ = p;
  update_hover();
  auto path = hit_path(p);
  std::string top = path.empty() ? std::string() : path.front()->frame.key;
  Instant now = app_.now();
  float dist = std::hypot(p.x - last_down_pos_.x, p.y - last_down_pos_.y);
  // Each press is measured from the one before it: presses on one spot at 0, 300 and 700 ms count
  // 1, 2 and 3. An empty key, a press on nothing, always starts again at 1.
  if (!top.empty() && top == last_down_key_ && now - last_down_time_ <= kMultiClickTime &&
      dist <= kMultiClickDistance)
    ++click_count_;
  else
    click_count_ = 1;
  last_down_key_ = top;
  last_down_time_ = now;
  last_down_pos_ = p;

  pressed_.clear();
  // The whole path is recorded, not just the top element, so ancestors show as pressed too and can
  // receive the click on release.
  for (ElementNode* n : path) pressed_.insert(n->frame.key);
  pressed_button_ = b;
  pressed_area_.reset();
  for (ElementNode* n : path) {
    if (n->control_area) {
      pressed_area_ = n->control_area;
      break;
    }
  }
  if (pressed_area_ == WindowControlArea::drag && b == MouseButton::left) ++system_moves_;
  needs_layout_ = true;
  schedule();

  MouseDownEvent ev{b, p, m, click_count_};
  // Capture listeners run from the root down, bubble listeners from the deepest element up. A
  // capture listener that stops the event also prevents the focus change below.
  EventContext ecx{*this, app_, DispatchPhase::capture};
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    for (auto& l : (*it)->mouse_down) {
      if (l.phase != DispatchPhase::capture || (l.button && *l.button != b)) continue;
      l.f(ev, ecx);
      if (!ecx.propagating) return;
    }
  }
  ecx.phase = DispatchPhase::bubble;
  bool focus_taken = false;
  for (ElementNode* n : path) {
    // The deepest element that takes focus gets it, before its own handlers run.
    if (!focus_taken && n->frame.focus) {
      focus_taken = true;
      focus(*n->frame.focus);
    }
    for (auto& l : n->mouse_down) {
      if (l.phase != DispatchPhase::bubble || (l.button && *l.button != b)) continue;
      l.f(ev, ecx);
      if (!ecx.propagating) return;
    }
  }
}

void Window::dispatch_mouse_up(Point p, MouseButton b, Modifiers m) {
  mouse_ = p;
  update_hover();
  auto path = hit_path(p);
  // The press is taken into locals and cleared before any handler runs, so handlers see a window
  // with no button held, while the click test below still knows where the press began.
  auto pressed = std::move(pressed_);
  pressed_.clear();
  bool was_pressed = pressed_button_ == b;
  pressed_button_.reset();
  auto area = pressed_area_;
  pressed_area_.reset();
  needs_layout_ = true;
  schedule();

  MouseUpEvent ev{b, p, m, click_count_};
  EventContext ecx{*this, app_};
  std::unordered_set<ElementNode*> on_path(path.begin(), path.end());
  for (ElementNode* n : path) {
    for (auto& l : n->mouse_up) {
      if (l.outside || (l.button && *l.button != b)) continue;
      l.f(ev, ecx);
      if (!ecx.propagating) break;
    }
    if (!ecx.propagating) break;
  }
  // Stopping the release on the path does not hide it from listeners for a release outside their
  // element; these run regardless.
  ecx.propagating = true;
  for (ElementNode* n : std::vector<ElementNode*>(paint_order_)) {
    if (on_path.count(n)) continue;
    for (auto& l : n->mouse_up) {
      if (!l.outside || (l.button && *l.button != b)) continue;
      l.f(ev, ecx);
    }
  }
  if (!was_pressed) return;
  // A click: pressed and released on the same element.
  ecx.propagating = true;
  ClickEvent click{MouseDownEvent{b, last_down_pos_, m, click_count_}, ev, false};
  for (ElementNode* n : path) {
    // An element is clicked if it was on both the press and the release path, so pressing one
    // child and releasing on its sibling still clicks their common parent. Keys are compared
    // because a render in between replaces the nodes.
    if (!pressed.count(n->frame.key)) continue;
    if (b == MouseButton::left && n->control_area && area == n->control_area) {
      if (*n->control_area == WindowControlArea::close) {
        // Posted so that the window is not closed while it is still handling its own input. The
        // handle is looked up again, as the window may be gone by then.
        app_.post([&app = app_, h = handle()] {
          if (Window* w = app.window(h)) w->request_close();
        });
        return;
      }
      if (*n->control_area == WindowControlArea::minimize) {
        minimize();
        return;
      }
    }
    if (b != MouseButton::left) continue;
    for (auto& f : n->click) {
      f(click, ecx);
      if (!ecx.propagating) return;
    }
  }
}

// The elements' own wheel handlers come first and can stop the event. After that the innermost
// scroll container that can still move takes it, and the outer ones stay put.
void Window::dispatch_scroll_wheel(Point p, Point delta, Modifiers m) {
  mouse_ = p;
  auto path = hit_path(p);
  ScrollWheelEvent ev{p, delta, m};
  EventContext ecx{*this, app_};
  for (ElementNode* n : path) {
    for (auto& f : n->scroll_wheel) {
      f(ev, ecx);
      if (!ecx.propagating) return;
    }
  }
  for (ElementNode* n : path) {
    if (n->frame.style.overflow_y != Overflow::scroll) continue;
    float max = std::max(0.f, n->frame.content_size.height - n->frame.size.height);
    float& stored =
        n->scroll_handle ? n->scroll_handle->state->offset_y : states_[n->frame.key].scroll_y;
    // With a limit of 100, an offset of 90 and a delta of 30 gives 100. The next such event
    // changes nothing here and passes to the outer container.
    float next = std::clamp(stored + delta.y, 0.f, max);
    if (next == stored) continue;  // at its end: the outer container may still move
    stored = next;
    needs_layout_ = true;
    schedule();
    return;
  }
}

// Without a pointer position update_hover finds an empty path and clears the hover set. The
// pressed state is left alone, so a press can go on outside the window.
void Window::dispatch_mouse_leave() {
  mouse_.reset();
  if (!hovered_.empty()) {
    update_hover();
    needs_layout_ = true;
    schedule();
  }
}

// ---- inspection

ElementNode* Window::find(std::string_view path) {
  // Runs first so that the pointer returned belongs to the current tree; a later render replaces
  // the nodes, so it must not be kept.
  prepare_frame();
  ElementNode* found = nullptr;
  for (ElementNode* n : paint_order_) {
    if (n->id.empty() || !path_matches(n->frame.key, path)) continue;
    // An ambiguous path gives null, just like one that matches nothing, instead of an arbitrary
    // match.
    if (found) return nullptr;
    found = n;
  }
  return found;
}

bool Window::is_hovered(std::string_view path) {
  ElementNode* n = find(path);
  return n && hovered_.count(n->frame.key);
}

bool Window::is_pressed(std::string_view path) {
  ElementNode* n = find(path);
  return n && pressed_.count(n->frame.key);
}

float Window::scroll_offset(std::string_view path) {
  ElementNode* n = find(path);
  return n ? n->frame.scroll_y : 0;
}

namespace {
// Two decimals without trailing zeros: 12.5 gives "12.5" and 100 gives "100", since the point
// stops the loop before the whole digits. A tiny negative such as -0.001 prints as "-0.00",
// shrinks to "-0" and ends as "0".
std::string num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

void dump_node(const ElementNode& n, int depth, std::ostringstream& out, FocusId focused_id) {
  const bool focused = focused_id != 0 && n.frame.focus && n.frame.focus->id() == focused_id;
  // Indexed by the value of ElementKind, so the names must stay in the order of that enum.
  static const char* kinds[] = {"div", "text", "svg", "img", "canvas", "view"};
  out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << kinds[static_cast<int>(n.kind)];
  if (!n.id.empty()) out << " #" << n.id;
  const Bounds& b = n.frame.bounds;
  out << " [" << num(b.origin.x) << "," << num(b.origin.y) << " " << num(b.size.width) << "x"
      << num(b.size.height) << "]";
  const Style& s = n.frame.style;
  char hex[12];
  if (s.background.visible() && !s.background.gradient)
    out << " bg=" << format_hex(s.background.color, hex);
  if (s.background.gradient) out << " bg=gradient";
  if (n.kind == ElementKind::text) {
    out << " \"" << n.text << "\" color=" << format_hex(s.text.color, hex)
        << " size=" << num(s.text.font_size);
    if (s.text.font_weight != 400) out << " weight=" << s.text.font_weight;
  }
  if (n.kind == ElementKind::svg)
    out << " path=" << n.svg_path << " tint=" << format_hex(s.text.color, hex);
  if (s.opacity != 1) out << " opacity=" << num(s.opacity);
  if (n.frame.hovered) out << " hovered";
  if (focused) out << " focused";
  out << "\n";
  for (const Element& c : n.children) dump_node(c.node(), depth + 1, out, focused_id);
}
}  // namespace

std::string Window::dump() {
  prepare_frame();
  std::ostringstream out;
  // An expired focus handle is passed on as 0, which dump_node takes to mean that nothing is
  // focused.
  if (root_) dump_node(root_->node(), 0, out, focused_.expired() ? 0 : focused_.id());
  return out.str();
}

}  // namespace vantorel::ui
