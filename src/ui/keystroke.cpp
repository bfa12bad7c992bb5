/*
 * Converts between keystroke text, Qt key codes and the Keystroke value, and tells typed text from
 * control characters. parse() reads modifiers up to the last part, which is the key;
 * keystroke_from_qt() reaches the same form from an event, so the two can be compared. Both rely
 * on one table of named keys and otherwise use a single character as the key's name. to_string()
 * writes the modifiers in a fixed order, which makes its output canonical.
 */
#include "ui/keystroke.h"

#include <Qt>
#include <array>
#include <utility>

namespace vantorel::ui {

namespace {

struct NamedKey {
  int qt;
  std::string_view name;
};

// The mapping from Qt is many to one: Tab and Backtab are both "tab", Return and Enter both
// "enter". A name added here is accepted by parse() and produced from Qt events alike.
constexpr std::array kNamedKeys{
    NamedKey{Qt::Key_Tab, "tab"},       NamedKey{Qt::Key_Backtab, "tab"},
    NamedKey{Qt::Key_Escape, "escape"}, NamedKey{Qt::Key_Return, "enter"},
    NamedKey{Qt::Key_Enter, "enter"},   NamedKey{Qt::Key_Backspace, "backspace"},
    NamedKey{Qt::Key_Delete, "delete"}, NamedKey{Qt::Key_Insert, "insert"},
    NamedKey{Qt::Key_Left, "left"},     NamedKey{Qt::Key_Right, "right"},
    NamedKey{Qt::Key_Up, "up"},         NamedKey{Qt::Key_Down, "down"},
    NamedKey{Qt::Key_Home, "home"},     NamedKey{Qt::Key_End, "end"},
    NamedKey{Qt::Key_PageUp, "pageup"}, NamedKey{Qt::Key_PageDown, "pagedown"},
    NamedKey{Qt::Key_Space, "space"},   NamedKey{Qt::Key_Menu, "menu"},
};

// Names that are not characters; anything else must be one character.
bool is_named_key(std::string_view key) {
  for (const auto& k : kNamedKeys)
    if (k.name == key) return true;
  // The length limit leaves one or two digits, so n stays at or below 99 before the range check.
  // "f12" gives 1, then 12; "f25" fails the check, and a lone "f" is left to the one-character
  // rule.
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f') {
    int n = 0;
    for (char c : key.substr(1)) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 24;
  }
  return false;
}

// The length of the UTF-8 sequence that starts `s`, or 0 when it is not one whole character.
std::size_t one_character(std::string_view s) {
  if (s.empty()) return 0;
  auto b = static_cast<unsigned char>(s[0]);
  // The high bits of the first byte give the length: 110 starts two bytes, 1110 three, 11110 four.
  // A continuation byte cannot start a character and gives 0.
  std::size_t n = b < 0x80           ? 1
                  : (b >> 5) == 0x6  ? 2
                  : (b >> 4) == 0xE  ? 3
                  : (b >> 3) == 0x1E ? 4
                                     : 0;
  // The text must end with the character, so "ab" is refused although "a" alone is valid.
  if (n == 0 || s.size() != n) return 0;
  for (std::size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0;
  return n;
}

// Characters that a US keyboard types with shift, named by the unshifted key, so that
// "shift-1" and the '!' Qt reports for it are the same keystroke.
char unshifted(char c) {
  // The two strings are matched by position and must keep the same length and order: '!' at index
  // 0 becomes '1', and '?' becomes '/'.
  constexpr std::string_view shifted = "!@#$%^&*()_+{}|:\"<>?~";
  constexpr std::string_view plain = "1234567890-=[]\\;',./`";
  auto at = shifted.find(c);
  return at == std::string_view::npos ? c : plain[at];
}

}  // namespace

Result<Keystroke> Keystroke::parse(std::string_view text) {
  auto refuse = [&](std::string why) {
    return fail("invalid keystroke \"" + std::string(text) + "\": " + why);
  };
  // Checked first, so "ctrl-k ctrl-s" gets this message and not one about an unknown modifier. The
  // space key itself is written "space".
  if (text.find(' ') != std::string_view::npos) return refuse("only one keystroke is allowed");
  Keystroke k;
  std::string_view rest = text;
  // Takes one modifier per round. "ctrl--" loses "ctrl-" in the first round; the remaining "-" is
  // a trailing dash, so the loop ends with it as the key. Modifiers may come in any order, and a
  // repeated one sets the same flag again.
  for (;;) {
    auto dash = rest.find('-');
    // A trailing "-" is the minus key itself ("ctrl--", "-").
    if (dash == std::string_view::npos || dash + 1 == rest.size() || dash == 0) break;
    std::string_view m = rest.substr(0, dash);
    if (m == "ctrl" || m == "control" || m == "cmd")
      k.modifiers.control = true;
    else if (m == "alt")
      k.modifiers.alt = true;
    else if (m == "shift")
      k.modifiers.shift = true;
    else if (m == "super" || m == "win" || m == "meta")
      k.modifiers.platform = true;
    else
      return refuse("unknown modifier \"" + std::string(m) + "\"");
    rest.remove_prefix(dash + 1);
  }
  if (rest.empty()) return refuse("no key");
  // Named keys are tried first, since their names have more than one character and would fail the
  // test below.
  if (!is_named_key(rest)) {
    if (one_character(rest) == 0) return refuse("unknown key \"" + std::string(rest) + "\"");
    // Capitals are refused because keystroke_from_qt() reports letters in lower case with the
    // shift flag; a binding to "A" would not match it.
    if (rest.size() == 1 && rest[0] >= 'A' && rest[0] <= 'Z')
      return refuse("keys are written in lower case");
  }
  k.key = std::string(rest);
  return k;
}

std::string Keystroke::to_string() const {
  std::string out;
  if (modifiers.control) out += "ctrl-";
  if (modifiers.alt) out += "alt-";
  if (modifiers.shift) out += "shift-";
  if (modifiers.platform) out += "super-";
  return out + key;
}

std::optional<Keystroke> keystroke_from_qt(int qt_key, int qt_modifiers) {
  Keystroke k;
  k.modifiers.control = (qt_modifiers & Qt::ControlModifier) != 0;
  k.modifiers.alt = (qt_modifiers & Qt::AltModifier) != 0;
  k.modifiers.shift = (qt_modifiers & Qt::ShiftModifier) != 0;
  k.modifiers.platform = (qt_modifiers & Qt::MetaModifier) != 0;
  // The table names this key "tab", so without the flag it could not be told from a plain Tab.
  if (qt_key == Qt::Key_Backtab) k.modifiers.shift = true;
  for (const auto& named : kNamedKeys) {
    if (named.qt == qt_key) {
      k.key = std::string(named.name);
      return k;
    }
  }
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) {
    // The function keys have consecutive codes: F5 is 4 above F1, and the added 1 gives "f5".
    k.key = "f" + std::to_string(qt_key - Qt::Key_F1 + 1);
    return k;
  }
  if (qt_key > 0x20 && qt_key < 0x7F) {
    char c = static_cast<char>(qt_key);
    // Qt reports letter keys with the codes of the capitals whether or not shift is held, so the
    // letter says nothing about shift; the flag does.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    k.key = std::string(1, unshifted(c));
    return k;
  }
  // Other characters (Latin-1 and beyond) keep their own name.
  if (qt_key >= 0xA0 && qt_key < 0x01000000 && !(qt_key >= 0xD800 && qt_key < 0xE000)) {
    // The range leaves out surrogates, which have no UTF-8 form, and codes from 0x01000000 up,
    // where Qt keeps its keys without a character.
    auto cp = static_cast<char32_t>(qt_key);
    std::string s;
    // Each branch writes the bytes up to the last one, which is shared and added after the
    // branches. U+00E9 gives 0xC3 here and 0xA9 there.
    if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    } else if (cp < 0x110000) {
      s += static_cast<char>(0xF0 | (cp >> 18));
      s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    } else {
      // Above U+10FFFF there is no character to encode.
      return std::nullopt;
    }
    s += static_cast<char>(0x80 | (cp & 0x3F));
    k.key = std::move(s);
    return k;
  }
  return std::nullopt;
}

bool is_typed_text(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // Testing single bytes is enough here, because the bytes of a longer UTF-8 sequence are 0x80
    // or higher. One control character anywhere refuses the whole text.
    if (c < 0x20 || c == 0x7F) return false;
    // C1 controls, U+0080..U+009F, are C2 80..C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < text.size()) {
      // The lead byte 0xC2 also starts printable characters, so the second byte decides: C2 85 is
      // refused, C2 A0 passes.
      auto n = static_cast<unsigned char>(text[i + 1]);
      if (n >= 0x80 && n <= 0x9F) return false;
    }
  }
  return true;
}

}  // namespace vantorel::ui
