#pragma once

#include "base/error.h"
#include "ui/action.h"
#include "ui/keystroke.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::ui {

// A keystroke bound to an action, inside a key context ("TextInput") or, with an empty context,
// everywhere in every window.
class KeyBinding {
 public:
  // A binding whose keystroke text does not parse is kept as invalid: `App::bind_keys` refuses
  // it with the parse error, so a typo in a key map is reported, not ignored.
  template <class A>
  requires std::derived_from<A, Action> KeyBinding(std::string_view keystroke, const A& action,
                                                   std::string context = {})
      : KeyBinding(keystroke, action.boxed_clone(), std::move(context)) {}
  KeyBinding(std::string_view keystroke, std::unique_ptr<Action> action, std::string context);
  KeyBinding(const KeyBinding& other);
  KeyBinding& operator=(const KeyBinding& other);
  KeyBinding(KeyBinding&&) noexcept = default;
  KeyBinding& operator=(KeyBinding&&) noexcept = default;

  // A binding from configuration data: the action by its registered name and its data.
  static Result<KeyBinding> from_names(std::string_view keystroke, std::string_view action_name,
                                       const json::Value& data, std::string context,
                                       const ActionRegistry& registry);

  const Result<Keystroke>& keystroke() const { return keystroke_; }
  const Action& action() const { return *action_; }
  const std::string& context() const { return context_; }

 private:
  Result<Keystroke> keystroke_;
  std::unique_ptr<Action> action_;
  std::string context_;
};

// The key contexts on the way from the window's root to the focused element, outermost first.
using KeyContextPath = std::vector<std::string_view>;

// Every binding of the application. For a keystroke, the bindings whose context lies deepest on
// the focus path come first, bindings without a context last; among bindings at the same depth
// the one bound later comes first (so a later key map overrides an earlier one).
class Keymap {
 public:
  Result<void> add(std::vector<KeyBinding> bindings);
  void clear() { bindings_.clear(); }
  std::size_t size() const { return bindings_.size(); }
  // The actions to try for `keystroke`, in the order of precedence.
  std::vector<const Action*> match(const Keystroke& keystroke, const KeyContextPath& path) const;
  // The keystrokes bound to actions equal to `action` (for showing shortcuts).
  std::vector<Keystroke> keystrokes_for(const Action& action) const;

 private:
  struct Entry {
    Keystroke keystroke;
    std::unique_ptr<Action> action;
    std::string context;
  };
  std::vector<Entry> bindings_;
};

}  // namespace vantorel::ui
