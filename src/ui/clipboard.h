#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::ui {

// The system clipboard as plain text (the CLIPBOARD selection on X11; PRIMARY is not used).
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The clipboard's text; nothing when it holds no item or an item without text.
  virtual std::optional<std::string> read_text() = 0;
  virtual void write_text(std::string_view text) = 0;
};

// The desktop's clipboard through Qt.
class QtClipboard final : public Clipboard {
 public:
  std::optional<std::string> read_text() override;
  void write_text(std::string_view text) override;
};

// A clipboard of the process's own: what headless apps and tests use.
class MemoryClipboard final : public Clipboard {
 public:
  std::optional<std::string> read_text() override { return text_; }
  void write_text(std::string_view text) override {
    text_ = std::string(text);
    ++writes_;
  }
  // Puts a non-text item (or nothing, with `clear`) on the clipboard.
  void clear() { text_.reset(); }
  std::size_t writes() const { return writes_; }

 private:
  std::optional<std::string> text_;
  std::size_t writes_ = 0;
};

}  // namespace vantorel::ui
