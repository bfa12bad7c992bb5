#pragma once

#include "ui/geometry.h"
#include "ui/window.h"

#include <optional>
#include <string>

namespace vantorel::ui::testing {

// What Qt's input-method queries answer for a window: the values an input method (ibus, fcitx)
// reads before it places its candidate window or offers a keyboard.
struct QtInputMethodAnswers {
  bool enabled = false;
  Bounds cursor_rectangle;
  std::string surrounding;
  int cursor_position = 0;
  int anchor_position = 0;
  std::string current_selection;
  std::optional<int> maximum_length;
  bool digits_only = false;
};

// Sends `event` to the window's Qt window as the QInputMethodEvent an input method would send:
// the commit string with its replacement, then the preedit string with a cursor attribute and an
// underline format over it. False for a window without a Qt window (headless).
bool send_qt_input_method_event(Window& window, const InputMethodEvent& event);

// Asks the window's Qt window every query an input method makes (one QInputMethodQueryEvent).
std::optional<QtInputMethodAnswers> query_qt_input_method(Window& window);

}  // namespace vantorel::ui::testing
