// Keyboard focus of a window: which handle holds it, the elements that take it in the last
// frame, tab order, and activation.
#include "ui/window.h"

#include <algorithm>
#include <atomic>

namespace vantorel::ui {

namespace {
// Starts at 1 because 0 means "no focus": `set_focus` passes 0 on when nothing was held, and the
// id queries reject it. Being atomic, it gives distinct ids even to handles made on different
// threads.
std::atomic<FocusId> next_focus_id{1};
}  // namespace

// ---- handles

FocusHandle::FocusHandle()
    : token_(std::make_shared<const detail::FocusToken>(detail::FocusToken{next_focus_id++})) {}

// The copy shares the token of the original, so both stand for the same focus target and differ
// only in tab order values.
FocusHandle FocusHandle::tab_index(int index) const {
  FocusHandle copy = *this;
  copy.tab_index_ = index;
  return copy;
}

FocusHandle FocusHandle::tab_stop(bool stop) const {
  FocusHandle copy = *this;
  copy.tab_stop_ = stop;
  return copy;
}

void FocusHandle::focus(Window& window) const { window.focus(*this); }

// Does nothing when another handle holds the focus, so a field can call it without taking the
// focus from its successor.
void FocusHandle::blur(Window& window) const {
  if (window.focused() && window.focused()->id() == id()) window.blur();
}

bool FocusHandle::is_focused(const Window& window) const { return window.is_focused(id()); }

bool FocusHandle::contains_focused(const Window& window) const {
  return window.contains_focused(id());
}

bool FocusHandle::within_focused(const Window& window) const { return window.within_focused(id()); }

WeakFocusHandle FocusHandle::downgrade() const {
  WeakFocusHandle weak;
  weak.token_ = token_;
  weak.id_ = id();
  return weak;
}

// Only the token survives the round trip, so the tab values set on the original handle are missing
// here; `Window::focused` takes them from the element instead.
std::optional<FocusHandle> WeakFocusHandle::upgrade() const {
  if (auto t = token_.lock()) return FocusHandle(std::move(t));
  return std::nullopt;
}

// ---- per frame

void Window::collect_focus(ElementNode& n, std::size_t& order,
                           std::unordered_set<std::string>& implicit_seen) {
  std::optional<FocusHandle> handle = n.focus;
  if (!handle && n.focusable) {
    // Keyed by id path, so an element without a handle of its own gets the same one, and keeps its
    // focus, from frame to frame as long as its entry stays.
    auto [it, inserted] = implicit_focus_.try_emplace(n.frame.key);
    implicit_seen.insert(n.frame.key);
    handle = it->second;
  }
  if (handle) {
    // Values set on the element win over those in the handle; only this local copy changes.
    if (n.tab_index) handle = handle->tab_index(*n.tab_index);
    if (n.tab_stop) handle = handle->tab_stop(*n.tab_stop);
    n.frame.focus = handle;
    n.frame.order = order;
    // Two elements tracking one handle: the first in the tree takes the focus.
    focus_nodes_.try_emplace(handle->id(), &n);
    if (handle->tab_stop()) tab_stops_.push_back({*handle, order, &n});
  }
  // Counts every node, focusable or not, parents before children, so `order` is the tree position
  // that `focus_step` compares.
  ++order;
  for (Element& c : n.children) collect_focus(c.node(), order, implicit_seen);
}

ElementNode* Window::focused_node() const {
  if (focused_.expired()) return nullptr;
  auto it = focus_nodes_.find(focused_.id());
  return it == focus_nodes_.end() ? nullptr : it->second;
}

std::vector<ElementNode*> Window::focus_path() const {
  std::vector<ElementNode*> path;
  if (!root_) return path;
  ElementNode* n = focused_node();
  if (!n) {
    // Nothing focused (or the focused element is not shown): keys go to the root.
    path.push_back(const_cast<ElementNode*>(&root_->node()));
    return path;
  }
  // Collected from the focused element upwards, then reversed so that the root comes first.
  for (; n; n = n->frame.parent) path.push_back(n);
  std::reverse(path.begin(), path.end());
  return path;
}

// ---- focus changes

void Window::focus(const FocusHandle& handle) {
  if (closing_ || refuses_focus()) return;
  // Focusing the holder again must not reach `set_focus`, which would end the composition in that
  // same field.
  if (!focused_.expired() && focused_.id() == handle.id()) return;
  set_focus(handle.downgrade());
}

void Window::blur() {
  if (focused_.expired()) return;
  set_focus({});
}

void Window::set_focus(WeakFocusHandle next) {
  // Read before `focused_` is overwritten; a holder whose handles are all gone counts as 0, so no
  // composition is finished for it.
  FocusId previous = focused_.expired() ? 0 : focused_.id();
  focused_ = std::move(next);
  focus_changed(previous);
}

void Window::focus_changed(FocusId previous) {
  // Views may render differently with the focus elsewhere (focus styles, carets).
  refresh();
  if (previous == 0) return;
  // A composition left in the field that lost the focus stays as typed text. This runs after
  // the current update, so the field's own handler may be the one moving the focus.
  app_.defer([app = &app_, h = handle(), previous] {
    // Looked up again by handle because the window may be gone by the time the deferred call runs.
    if (Window* w = app->window(h)) w->finish_composition(previous);
  });
}

void Window::set_active(bool active) {
  if (refuses_focus()) active = false;
  if (active == active_) return;
  active_ = active;
  FocusId held = focused_.expired() ? 0 : focused_.id();
  if (held == 0) return;
  // `is_focused` depends on `active_`, so the view must render again although the holder stays the
  // same.
  refresh();
  if (!active) {
    app_.defer([app = &app_, h = handle(), held] {
      if (Window* w = app->window(h)) w->finish_composition(held);
    });
  }
}

std::optional<FocusHandle> Window::focused() const {
  auto handle = focused_.upgrade();
  if (!handle) return std::nullopt;
  if (ElementNode* n = focused_node(); n && n->frame.focus) return n->frame.focus;
  return handle;
}

bool Window::is_focused(FocusId id) const {
  return active_ && id != 0 && !focused_.expired() && focused_.id() == id;
}

// Climbs from the focused element, so it is true when `id` belongs to that element or one of its
// ancestors.
bool Window::contains_focused(FocusId id) const {
  if (id == 0 || focused_.expired()) return false;
  if (focused_.id() == id) return true;
  for (ElementNode* n = focused_node(); n; n = n->frame.parent)
    if (n->frame.focus && n->frame.focus->id() == id) return true;
  return false;
}

// The opposite direction: climbs from the element of `id` to see whether it or an ancestor holds
// the focus. Without such an element in the last frame, only the ids can be compared.
bool Window::within_focused(FocusId id) const {
  if (id == 0 || focused_.expired()) return false;
  auto it = focus_nodes_.find(id);
  if (it == focus_nodes_.end()) return focused_.id() == id;
  for (ElementNode* n = it->second; n; n = n->frame.parent)
    if (n->frame.focus && n->frame.focus->id() == focused_.id()) return true;
  return false;
}

bool Window::restore_focus(const FocusHandle& handle) {
  if (refuses_focus() || !focus_nodes_.count(handle.id())) return false;
  focus(handle);
  return true;
}

bool Window::focus_step(bool forward) {
  if (refuses_focus() || tab_stops_.empty()) return false;
  const std::size_t n = tab_stops_.size();
  std::size_t next = forward ? 0 : n - 1;
  FocusId current = focused_.expired() ? 0 : focused_.id();
  auto at = std::find_if(tab_stops_.begin(), tab_stops_.end(),
                         [&](const TabStop& t) { return t.handle.id() == current; });
  if (at != tab_stops_.end()) {
    auto i = static_cast<std::size_t>(at - tab_stops_.begin());
    // Adding `n` first keeps the unsigned index from going below zero: with 3 stops, going back
    // from 0 gives (0 + 3 - 1) % 3 = 2.
    next = forward ? (i + 1) % n : (i + n - 1) % n;
  } else if (ElementNode* focused = focused_node(); focused && focused->frame.focus) {
    // A focused element that is no tab stop: go on from where it would stand in the order.
    auto key = std::make_pair(focused->frame.focus->tab_index(), focused->frame.order);
    auto rank = [](const TabStop& t) { return std::make_pair(t.handle.tab_index(), t.order); };
    // With the focus at (index 0, order 5) and stops (0, 2), (0, 7), (1, 1), forward picks (0, 7)
    // and backward (0, 2). When no stop lies beyond, `next` keeps its initial value, which wraps
    // around.
    if (forward) {
      for (std::size_t k = 0; k < n; ++k) {
        if (rank(tab_stops_[k]) > key) {
          next = k;
          break;
        }
      }
    } else {
      // The test happens before the decrement, so the body sees n - 1 down to 0 and the unsigned
      // counter ends the loop properly.
      for (std::size_t k = n; k-- > 0;) {
        if (rank(tab_stops_[k]) < key) {
          next = k;
          break;
        }
      }
    }
  }
  focus(tab_stops_[next].handle);
  return true;
}

bool Window::focus_next() { return focus_step(true); }
bool Window::focus_previous() { return focus_step(false); }

std::optional<FocusHandle> Window::focus_handle_of(std::string_view path) {
  ElementNode* n = find(path);
  if (!n) return std::nullopt;
  return n->frame.focus;
}

std::string Window::focused_path() const {
  ElementNode* n = focused_node();
  return n ? n->frame.key : std::string();
}

}  // namespace vantorel::ui
