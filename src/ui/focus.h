#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace vantorel::ui {

class Window;
using FocusId = std::uint64_t;

namespace detail {
struct FocusToken {
  FocusId id;
};
}  // namespace detail

class WeakFocusHandle;

// Identifies something that can hold the keyboard focus in a window: a view keeps its handle in
// its state and renders `.track_focus(handle)` on the element that takes the focus. Copies share
// the identity; the tab index and tab-stop flag travel with each copy, as the element that
// tracks the handle declares them for the frame. Focus held by a handle that every copy has
// dropped is gone.
class FocusHandle {
 public:
  // Each handle made by the default constructor (or `create`) is a new identity.
  FocusHandle();
  static FocusHandle create() { return FocusHandle(); }

  FocusId id() const { return token_->id; }
  int tab_index() const { return tab_index_; }
  bool tab_stop() const { return tab_stop_; }
  // Copies with another tab index or tab-stop flag: `handle.tab_index(2).tab_stop(true)`.
  FocusHandle tab_index(int index) const;
  FocusHandle tab_stop(bool stop) const;

  // Gives this handle the keyboard focus of `window` (nothing happens in a window that refuses
  // focus, such as a pop-up).
  void focus(Window& window) const;
  // Takes the focus away when this handle has it.
  void blur(Window& window) const;
  // True while this handle has the focus and the window is the active one.
  bool is_focused(const Window& window) const;
  // True when this handle or an element inside the one tracking it has the focus.
  bool contains_focused(const Window& window) const;
  // True when the focused handle's element contains this handle's element.
  bool within_focused(const Window& window) const;

  WeakFocusHandle downgrade() const;
  friend bool operator==(const FocusHandle& a, const FocusHandle& b) { return a.id() == b.id(); }

 private:
  friend class WeakFocusHandle;
  friend class Window;
  explicit FocusHandle(std::shared_ptr<const detail::FocusToken> token)
      : token_(std::move(token)) {}
  std::shared_ptr<const detail::FocusToken> token_;
  int tab_index_ = 0;
  bool tab_stop_ = false;
};

// A focus identity that does not keep it alive: what the window holds for its focused element.
class WeakFocusHandle {
 public:
  WeakFocusHandle() = default;
  std::optional<FocusHandle> upgrade() const;
  FocusId id() const { return id_; }
  bool expired() const { return token_.expired(); }

 private:
  friend class FocusHandle;
  std::weak_ptr<const detail::FocusToken> token_;
  FocusId id_ = 0;
};

}  // namespace vantorel::ui
