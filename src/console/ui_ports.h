#pragma once

// What the controller needs of the UI framework beyond entities, windows and timers: keyboard
// focus of the console window and the path prompt for opening a picture.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace vantorel::ui {
class Window;
}

namespace vantorel::console {

// A focus identity of the console window; null means nothing has the focus.
using FocusToken = std::shared_ptr<const void>;

class FocusPort {
 public:
  virtual ~FocusPort() = default;
  // The console view's own focus handle, focused in its window.
  virtual FocusToken focus_view(ui::Window& window) = 0;
  // What has the keyboard focus in the window now.
  virtual FocusToken focused(ui::Window& window) = 0;
  // Gives the focus back to `token`, or clears the window's focus when it is null.
  virtual void restore(ui::Window& window, const FocusToken& token) = 0;
  // Moves the focus to the next (or previous) tab stop and shows the focus ring.
  virtual void move_focus(const std::shared_ptr<bool>& focus_visible, ui::Window& window,
                          bool backwards) = 0;
};

struct PathPromptOptions {
  bool files = true;
  bool directories = false;
  bool multiple = false;
  std::string prompt;
};

// The chosen paths, nothing when the user cancelled, or an error when no prompt could be shown.
using PathPromptAnswer = Result<std::optional<std::vector<std::string>>>;

class PathPrompt {
 public:
  virtual ~PathPrompt() = default;
  // The answer comes later, on the UI thread; the event loop keeps running meanwhile.
  virtual void prompt_for_paths(const PathPromptOptions& options,
                                std::function<void(PathPromptAnswer)> answer) = 0;
};

}  // namespace vantorel::console
