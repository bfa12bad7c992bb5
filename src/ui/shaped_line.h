#pragma once

#include "ui/color.h"
#include "ui/geometry.h"
#include "ui/style.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorel::ui {

class PaintContext;
class TextSystem;
struct TextLayoutResult;

// A straight line under a run's characters.
struct UnderlineStyle {
  float thickness = 1;
  std::optional<Hsla> color;  // the run's colour when unset
  friend bool operator==(const UnderlineStyle&, const UnderlineStyle&) = default;
};

// `len` bytes of a line's text drawn in one colour, optionally underlined.
struct TextRun {
  std::size_t len = 0;
  Hsla color;
  std::optional<UnderlineStyle> underline;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

// Where one character of a shaped line starts: its byte index into the line's text and its x
// position from the line's left edge.
struct ShapedGlyph {
  std::size_t index = 0;
  float x = 0;
  friend bool operator==(const ShapedGlyph&, const ShapedGlyph&) = default;
};

// One line of text shaped in one font, with coloured and underlined runs: what a text field
// paints and asks for the x position of an offset or the offset under a point.
class ShapedLine {
 public:
  ShapedLine() = default;

  const std::string& text() const { return text_; }
  std::size_t len() const { return text_.size(); }
  // The advance of the whole line, trailing spaces included.
  float width() const { return width_; }
  // One entry per character (Unicode scalar value), in text order.
  const std::vector<ShapedGlyph>& glyphs() const { return glyphs_; }
  // The runs as drawn: together they cover the text exactly.
  const std::vector<TextRun>& runs() const { return runs_; }
  float line_height() const;

  // Paints the line with its top-left corner at `origin`, centred vertically in the line height
  // of the style it was shaped with.
  void paint(PaintContext& cx, Point origin) const;

 private:
  friend ShapedLine shape_line(TextSystem&, std::string, const TextStyle&, std::vector<TextRun>);
  std::string text_;
  std::vector<TextRun> runs_;
  std::vector<ShapedGlyph> glyphs_;
  float width_ = 0;
  float underline_y_ = 0;  // from the line box's top
  std::shared_ptr<const TextLayoutResult> layout_;
};

// Shapes `text` (UTF-8) as one line in `style`'s font. Runs cover the text from its start; a
// text longer than its runs is drawn in the style's colour after them, and runs past its end are
// cut. Line breaks are shown as spaces: the result is always one line.
ShapedLine shape_line(TextSystem& text_system, std::string text, const TextStyle& style,
                      std::vector<TextRun> runs);

}  // namespace vantorel::ui
