#pragma once

#include "base/error.h"
#include "ui/geometry.h"
#include "ui/style.h"

#include <QFont>
#include <QTextLayout>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantorel::ui {

// Text shaped and broken into lines, lines already placed in their line boxes.
struct TextLayoutResult {
  std::unique_ptr<QTextLayout> layout;
  Size size;  // widest line x (lines × line height)
  float first_baseline = 0;
  float line_height = 0;
  std::vector<float> line_widths;
};

// Whether `bytes` lie wholly inside the executable's own image (its code and data, such as embedded
// resources): memory that lives, unchanged, as long as the program.
bool in_program_image(std::span<const unsigned char> bytes);

// Fonts, family substitution and a cache of shaped text. UI thread only.
class TextSystem {
 public:
  TextSystem();
  ~TextSystem();

  // Families tried, in order, for `family`: the substitutes, then the CJK and symbol fallbacks.
  void set_substitutes(const std::string& family, std::vector<std::string> substitutes);
  // The font of a text style. With ligatures off, text is laid out without shaping, one glyph per
  // character.
  QFont font_for(const TextStyle& style) const;
  // Adds a font from its file bytes and returns its family names. Bytes stored in the program
  // itself are shared with the font database; any others are copied.
  Result<std::vector<std::string>> register_font(std::span<const unsigned char> bytes);

  // Lays `text` out, wrapping at `wrap_width` when given (and the style wraps).
  std::shared_ptr<const TextLayoutResult> layout(const std::string& text, const TextStyle& style,
                                                 std::optional<float> wrap_width);
  // The widest unbreakable piece: the width text cannot shrink below.
  float min_content_width(const std::string& text, const TextStyle& style);

  // Drops shaped text that recent frames did not use.
  void end_frame();
  std::size_t cache_size() const { return cache_.size(); }

 private:
  struct Entry {
    std::shared_ptr<const TextLayoutResult> result;
    std::uint64_t used = 0;
  };
  // The key of shaped text, written into `out` (whose storage is reused).
  void write_cache_key(std::string& out, const std::string& text, const TextStyle& style,
                       float width) const;
  std::map<std::string, std::vector<std::string>> substitutes_;
  std::unordered_map<std::string, Entry> cache_;
  std::uint64_t generation_ = 0;
  // Lookups build their key here: layout asks for the same texts many times a frame, and a key
  // of its own each time would cost an allocation.
  std::string lookup_key_;
};

}  // namespace vantorel::ui
