#pragma once

#include "base/error.h"

#include <optional>
#include <string>
#include <string_view>

namespace vantorel::ui {

// Modifier keys held with a key or a pointer event. `platform` is the Super / Windows key.
struct Modifiers {
  bool control = false, alt = false, shift = false, platform = false;
  bool any() const { return control || alt || shift || platform; }
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// One key with its modifiers, written the way key maps write it: "tab", "shift-tab", "ctrl-a",
// "escape", "enter", "backspace", "left", "home", "f5", "space", "-". Key names are lower case;
// a printable key is named by the character it types without shift ("a", "1", "/").
struct Keystroke {
  Modifiers modifiers;
  std::string key;

  // Reads one keystroke: modifiers joined to the key by "-" in any order ("ctrl", "alt",
  // "shift", "super"; "cmd" stands for ctrl on Linux, as the program's key maps are written for
  // a platform where the command key plays that part). Refuses unknown modifiers, an empty key,
  // upper-case letters and sequences of several keystrokes.
  static Result<Keystroke> parse(std::string_view text);
  // The canonical text: modifiers in the order ctrl, alt, shift, super, then the key.
  std::string to_string() const;

  friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

// The keystroke of a Qt key event (`Qt::Key` value, `Qt::KeyboardModifiers` bits), or nothing
// for a modifier key pressed on its own and for keys without a name. Qt reports Shift+Tab as its
// own key (Backtab); both Return and the keypad's Enter are "enter".
std::optional<Keystroke> keystroke_from_qt(int qt_key, int qt_modifiers);

// Whether `text` can be inserted as typed text: not empty and free of control characters.
bool is_typed_text(std::string_view text);

}  // namespace vantorel::ui
