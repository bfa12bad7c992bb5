#pragma once

#include "base/error.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFileDialog;

namespace vantorel::ui {

struct PathPromptOptions {
  bool files = true;
  bool directories = false;
  bool multiple = false;
  // Shown as the prompt's title ("打开牌局图片").
  std::string prompt;
};

// The chosen paths (file-system bytes, as the system names them), nothing when the user
// cancelled, or an error when no prompt could be shown.
using PathPromptAnswer = Result<std::optional<std::vector<std::string>>>;

// Asks the user for paths to open. The answer comes later, on the UI thread; the event loop
// keeps running meanwhile (there is no nested loop).
class PathPrompt {
 public:
  virtual ~PathPrompt() = default;
  virtual void prompt_for_paths(const PathPromptOptions& options,
                                std::function<void(PathPromptAnswer)> answer) = 0;
};

// The desktop's file dialog (Qt's QFileDialog), shown without blocking.
class QtPathPrompt final : public PathPrompt {
 public:
  QtPathPrompt();
  ~QtPathPrompt() override;
  void prompt_for_paths(const PathPromptOptions& options,
                        std::function<void(PathPromptAnswer)> answer) override;
  // The dialogs still open (tests answer them).
  std::vector<QFileDialog*> open_dialogs() const;

 private:
  struct Open;
  std::shared_ptr<std::vector<Open>> open_;
};

// What a headless app has: every prompt fails at once.
class NoPathPrompt final : public PathPrompt {
 public:
  void prompt_for_paths(const PathPromptOptions&,
                        std::function<void(PathPromptAnswer)> answer) override {
    answer(fail("无法打开文件选择窗口"));
  }
};

}  // namespace vantorel::ui
