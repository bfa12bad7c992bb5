/*
 * Stores key bindings and finds the actions to try for a keystroke, given the key contexts on the
 * focus path. A KeyBinding carries its parse result, good or bad, until Keymap::add() keeps the
 * valid ones as entries with their own copy of the action. match() then filters and sorts those
 * entries, and keystrokes_for() searches them the other way, from action to keystroke.
 */
#include "ui/keymap.h"

#include <algorithm>

namespace vantorel::ui {

KeyBinding::KeyBinding(std::string_view keystroke, std::unique_ptr<Action> action,
                       std::string context)
    : keystroke_(Keystroke::parse(keystroke)),
      action_(std::move(action)),
      context_(std::move(context)) {}

// Clones the action, so two bindings do not share one. The source must still own its action: a
// moved-from binding holds a null pointer and cannot be copied.
KeyBinding::KeyBinding(const KeyBinding& o)
    : keystroke_(o.keystroke_), action_(o.action_->boxed_clone()), context_(o.context_) {}

KeyBinding& KeyBinding::operator=(const KeyBinding& o) {
  // The copy is complete before the move assignment touches this object, so an exception while
  // cloning leaves the binding as it was.
  if (this != &o) *this = KeyBinding(o);
  return *this;
}

Result<KeyBinding> KeyBinding::from_names(std::string_view keystroke, std::string_view action_name,
                                          const json::Value& data, std::string context,
                                          const ActionRegistry& registry) {
  // The name and data are checked before the keystroke, so when both are wrong the caller gets the
  // action's error.
  auto action = registry.build(action_name, data);
  if (!action) return fail(action.error());
  KeyBinding b(keystroke, std::move(*action), std::move(context));
  if (!b.keystroke()) return fail(b.keystroke().error());
  return b;
}

// Adds what it can: a binding with a bad keystroke is skipped, the rest are stored, and the first
// error is returned at the end. A failed result therefore does not mean that nothing was bound.
Result<void> Keymap::add(std::vector<KeyBinding> bindings) {
  std::optional<Error> first_error;
  for (auto& b : bindings) {
    if (!b.keystroke()) {
      if (!first_error) first_error = b.keystroke().error();
      continue;
    }
    bindings_.push_back({*b.keystroke(), b.action().boxed_clone(), b.context()});
  }
  if (first_error) return fail(*first_error);
  return {};
}

// The returned pointers belong to the keymap's entries. They survive a later add(), which moves
// only the owning pointers, but not clear().
std::vector<const Action*> Keymap::match(const Keystroke& keystroke,
                                         const KeyContextPath& path) const {
  struct Candidate {
    int depth;
    std::size_t order;
    const Action* action;
  };
  std::vector<Candidate> found;
  for (std::size_t i = 0; i < bindings_.size(); ++i) {
    const Entry& e = bindings_[i];
    if (!(e.keystroke == keystroke)) continue;
    // Stays at -1 for a binding without a context, which sorts it behind each match on the path,
    // where the outermost depth is 0.
    int depth = -1;
    if (!e.context.empty()) {
      // Searches from the innermost context outward, so a name that occurs twice on the path
      // counts at its deeper place.
      for (std::size_t d = path.size(); d-- > 0;) {
        if (path[d] == e.context) {
          depth = static_cast<int>(d);
          break;
        }
      }
      if (depth < 0) continue;
    }
    found.push_back({depth, i, e.action.get()});
  }
  // The order index differs between entries, so no two candidates tie and the result does not
  // depend on how std::sort treats equals.
  std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    return a.depth != b.depth ? a.depth > b.depth : a.order > b.order;
  });
  std::vector<const Action*> out;
  out.reserve(found.size());
  for (const auto& c : found) out.push_back(c.action);
  return out;
}

std::vector<Keystroke> Keymap::keystrokes_for(const Action& action) const {
  std::vector<Keystroke> out;
  for (const Entry& e : bindings_)
    if (e.action->equals(action)) out.push_back(e.keystroke);
  return out;
}

}  // namespace vantorel::ui
