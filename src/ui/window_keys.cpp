// Key events and actions: bindings along the focus path, key handlers in capture and bubble
// phases, keyboard activation of the focused element and typed text for the focused field.
#include "ui/window.h"

#include <algorithm>

namespace vantorel::ui {

namespace {
// With a modifier held the keystroke is no click, and dispatch_key_down goes on to test it as
// typed text.
bool activates(const Keystroke& k) {
  return !k.modifiers.any() && (k.key == "enter" || k.key == "space");
}
}  // namespace

// Capture walks the path front to back, bubble walks it back to front. The result is true only
// when a listener left propagation stopped, and the remaining listeners are then skipped.
bool Window::dispatch_action_on(const Action& action, const std::vector<ElementNode*>& path) {
  const std::type_index type = action.type();
  EventContext ecx{*this, app_, DispatchPhase::capture};
  for (ElementNode* n : path) {
    for (auto& l : n->actions) {
      if (l.phase != DispatchPhase::capture || l.type != type) continue;
      // The flag is not cleared before this call as it is in the bubble phase, so a capture
      // listener has to stop the action itself.
      l.f(action, ecx);
      if (!ecx.propagating) return true;
    }
  }
  ecx.phase = DispatchPhase::bubble;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    for (auto& l : (*it)->actions) {
      if (l.phase != DispatchPhase::bubble || l.type != type) continue;
      // A handler that takes the action ends its dispatch unless it asks for more.
      ecx.propagating = false;
      l.f(action, ecx);
      if (!ecx.propagating) return true;
    }
  }
  // Also reached when listeners ran but each let the action go on, so the caller may still offer
  // the key elsewhere.
  return false;
}

bool Window::dispatch_action(const Action& action) {
  if (closing_) return false;
  return dispatch_action_on(action, focus_path());
}

// Stages run in a fixed order: bound actions, key handlers, keyboard click, typed text. The first
// one that takes the key ends the dispatch with true.
bool Window::dispatch_key_down(const KeyDownEvent& event) {
  if (closing_) return false;
  const std::vector<ElementNode*> path = focus_path();

  KeyContextPath contexts;
  for (ElementNode* n : path)
    if (!n->key_context.empty()) contexts.push_back(n->key_context);
  // The actions are copied: a handler may change the key map.
  std::vector<std::unique_ptr<Action>> actions;
  for (const Action* a : app_.keymap().match(event.keystroke, contexts))
    actions.push_back(a->boxed_clone());
  // Actions are tried in the key map's order. One that nobody takes gives way to the next, and
  // when none is taken the key reaches the plain handlers.
  for (const auto& a : actions)
    if (dispatch_action_on(*a, path)) return true;

  EventContext ecx{*this, app_, DispatchPhase::capture};
  for (ElementNode* n : path) {
    for (auto& l : n->key_down) {
      if (l.phase != DispatchPhase::capture) continue;
      l.f(event, ecx);
      if (!ecx.propagating) return true;
    }
  }
  ecx.phase = DispatchPhase::bubble;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    for (auto& l : (*it)->key_down) {
      if (l.phase != DispatchPhase::bubble) continue;
      // Unlike an action, a key goes on to the next handler unless this one stops it.
      l.f(event, ecx);
      if (!ecx.propagating) return true;
    }
  }

  ElementNode* focused = focused_node();
  if (focused && activates(event.keystroke) && !focused->click.empty()) {
    // Auto-repeat is swallowed without a click, so holding Enter clicks once and the repeats do
    // not turn into typed text.
    if (event.is_held) return true;
    ClickEvent click;
    click.keyboard = true;
    click.down.position = click.up.position = focused->frame.bounds.center();
    click.down.click_count = click.up.click_count = 1;
    ecx.propagating = true;
    for (auto& f : focused->click) {
      f(click, ecx);
      if (!ecx.propagating) break;
    }
    // The key counts as used even if the click handlers let the event propagate.
    return true;
  }

  // Typed text goes to the focused field, unless a command modifier is held.
  const Modifiers& m = event.keystroke.modifiers;
  // Shift is left out of the test because it takes part in ordinary typing, such as capitals.
  if (!m.control && !m.alt && !m.platform && is_typed_text(event.text)) {
    if (InputHandler* h = input_handler()) {
      h->replace_text_in_range(std::nullopt, event.text, *this);
      return true;
    }
  }
  return false;
}

// A release only reaches key-up handlers; it runs no bindings, clicks or text input. True means
// that a handler stopped it.
bool Window::dispatch_key_up(const KeyUpEvent& event) {
  if (closing_) return false;
  const std::vector<ElementNode*> path = focus_path();
  EventContext ecx{*this, app_, DispatchPhase::capture};
  for (ElementNode* n : path) {
    for (auto& l : n->key_up) {
      if (l.phase != DispatchPhase::capture) continue;
      l.f(event, ecx);
      if (!ecx.propagating) return true;
    }
  }
  ecx.phase = DispatchPhase::bubble;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    for (auto& l : (*it)->key_up) {
      if (l.phase != DispatchPhase::bubble) continue;
      l.f(event, ecx);
      if (!ecx.propagating) return true;
    }
  }
  return false;
}

}  // namespace vantorel::ui
