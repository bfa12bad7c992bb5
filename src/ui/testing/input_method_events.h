#pragma once

// Input-method events as tests write them. GCC 12 warns about designated initializers that leave
// members out, so these are small builders instead.

#include <optional>
#include <string>
#include <utility>

#include "ui/window.h"

namespace vantorel::ui::testing {

inline InputMethodEvent preedit(std::string text, std::optional<int> cursor = std::nullopt) {
  InputMethodEvent e;
  e.preedit = std::move(text);
  e.preedit_cursor = cursor;
  return e;
}

// Commits `text` in place of `length` UTF-16 units from `start` (the marked text when both are
// 0), then shows `then_preedit` as the new composition.
inline InputMethodEvent commit(std::string text, int start = 0, int length = 0,
                               std::string then_preedit = {}) {
  InputMethodEvent e;
  e.commit = std::move(text);
  e.replacement_start = start;
  e.replacement_length = length;
  e.preedit = std::move(then_preedit);
  return e;
}

}  // namespace vantorel::ui::testing
