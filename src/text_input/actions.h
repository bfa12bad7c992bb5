#pragma once

#include "base/error.h"
#include "ui/action.h"

#include <string_view>

namespace vantorel::ui {
class App;
}

namespace vantorel::text_input {

// The key context a text field names: its bindings apply while the focus is inside a field.
inline constexpr std::string_view kKeyContext = "TextInput";

// The field's editing commands. Each moves or edits by one character (Unicode scalar value);
// built from configuration data, they ignore the data.
VANTOREL_UNIT_ACTION(Backspace, "text_input::Backspace");
VANTOREL_UNIT_ACTION(Delete, "text_input::Delete");
VANTOREL_UNIT_ACTION(Left, "text_input::Left");
VANTOREL_UNIT_ACTION(Right, "text_input::Right");
VANTOREL_UNIT_ACTION(SelectLeft, "text_input::SelectLeft");
VANTOREL_UNIT_ACTION(SelectRight, "text_input::SelectRight");
VANTOREL_UNIT_ACTION(SelectAll, "text_input::SelectAll");
VANTOREL_UNIT_ACTION(Home, "text_input::Home");
VANTOREL_UNIT_ACTION(End, "text_input::End");
VANTOREL_UNIT_ACTION(SelectHome, "text_input::SelectHome");
VANTOREL_UNIT_ACTION(SelectEnd, "text_input::SelectEnd");
VANTOREL_UNIT_ACTION(Paste, "text_input::Paste");
VANTOREL_UNIT_ACTION(Cut, "text_input::Cut");
VANTOREL_UNIT_ACTION(Copy, "text_input::Copy");
VANTOREL_UNIT_ACTION(Submit, "text_input::Submit");

// Registers the 15 actions under their names and binds their keys in the "TextInput" context:
// backspace, delete, left, right, shift-left, shift-right, ctrl-a, home, end, shift-home,
// shift-end, ctrl-v, ctrl-x, ctrl-c, enter. Called once when the application starts.
Result<void> bind_text_input_keys(ui::App& app);

}  // namespace vantorel::text_input
