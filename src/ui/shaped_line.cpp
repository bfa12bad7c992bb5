#include "ui/shaped_line.h"

#include "ui/paint.h"
#include "ui/text_system.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace vantorel::ui {

namespace {

// Encoded length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xC2 && lead < 0xE0) return 2;
  return 1;
}

// Characters the text layout would start a new line at, replaced by a space of the same UTF-8
// length so that every byte index still means the same character.
void keep_on_one_line(std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      text[i] = ' ';
    } else if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
               static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      text[i + 2] = static_cast<char>(0x82);  // U+2028 / U+2029 -> U+2002 EN SPACE
    }
  }
}

QColor with_opacity(Hsla c, float opacity) {
  QColor q = to_qcolor(c);
  q.setAlphaF(std::clamp(q.alphaF() * opacity, 0.f, 1.f));
  return q;
}

}  // namespace

float ShapedLine::line_height() const { return layout_ ? layout_->line_height : 0; }

ShapedLine shape_line(TextSystem& text_system, std::string text, const TextStyle& style,
                      std::vector<TextRun> runs) {
  ShapedLine out;
  keep_on_one_line(text);
  TextStyle one_line = style;
  one_line.white_space = WhiteSpace::nowrap;
  out.layout_ = text_system.layout(text, one_line, std::nullopt);

  // Runs cover exactly the text: cut what lies past its end, draw the rest in the style's colour.
  std::size_t covered = 0;
  for (TextRun& r : runs) {
    r.len = std::min(r.len, text.size() - covered);
    covered += r.len;
  }
  std::erase_if(runs, [](const TextRun& r) { return r.len == 0; });
  if (covered < text.size()) runs.push_back({text.size() - covered, style.color, std::nullopt});
  out.runs_ = std::move(runs);

  const QTextLayout& tl = *out.layout_->layout;
  const qsizetype units = tl.text().size();
  if (tl.lineCount() > 0) {
    QTextLine line = tl.lineAt(0);
    out.glyphs_.reserve(text.size());
    int unit = 0;
    for (std::size_t i = 0; i < text.size();) {
      out.glyphs_.push_back({i, static_cast<float>(line.cursorToX(
                                    static_cast<int>(std::min<qsizetype>(unit, units)))) -
                                    static_cast<float>(line.x())});
      std::size_t n =
          std::min(sequence_length(static_cast<unsigned char>(text[i])), text.size() - i);
      unit += n == 4 ? 2 : 1;
      i += n;
    }
    out.width_ = std::max(static_cast<float>(line.naturalTextWidth()),
                          static_cast<float>(line.cursorToX(static_cast<int>(units)) - line.x()));
    // The underline sits where the font puts it, below the baseline.
    float below = static_cast<float>(line.descent()) / 2;
    const QList<QGlyphRun> glyph_runs = line.glyphRuns();
    if (!glyph_runs.isEmpty())
      below = static_cast<float>(glyph_runs.front().rawFont().underlinePosition());
    out.underline_y_ = out.layout_->first_baseline + std::max(1.f, std::round(below));
  }
  out.text_ = std::move(text);
  return out;
}

void ShapedLine::paint(PaintContext& cx, Point origin) const {
  if (!layout_ || text_.empty() || runs_.empty()) return;
  QPainter& p = cx.painter();
  const QTextLayout& tl = *layout_->layout;
  // The first run's colour is the pen; the others are drawn over it as formatted ranges.
  QList<QTextLayout::FormatRange> ranges;
  auto unit_of = [&](std::size_t byte) {
    int unit = 0;
    for (std::size_t i = 0; i < byte && i < text_.size();) {
      std::size_t n =
          std::min(sequence_length(static_cast<unsigned char>(text_[i])), text_.size() - i);
      unit += n == 4 ? 2 : 1;
      i += n;
    }
    return unit;
  };
  std::size_t start = 0;
  for (const TextRun& r : runs_) {
    if (start > 0 && r.color != runs_.front().color) {
      QTextLayout::FormatRange range;
      range.start = unit_of(start);
      range.length = unit_of(start + r.len) - range.start;
      range.format.setForeground(with_opacity(r.color, cx.opacity()));
      ranges.push_back(range);
    }
    start += r.len;
  }
  p.save();
  p.setPen(with_opacity(runs_.front().color, cx.opacity()));
  tl.draw(&p, QPointF(origin.x, origin.y), ranges);
  p.restore();

  // Underlines: straight lines of the run's thickness under its characters.
  start = 0;
  for (const TextRun& r : runs_) {
    if (r.underline && r.underline->thickness > 0) {
      auto x_of = [&](std::size_t byte) {
        for (const ShapedGlyph& g : glyphs_)
          if (g.index >= byte) return g.x;
        return width_;
      };
      float x0 = x_of(start), x1 = x_of(start + r.len);
      Hsla color = r.underline->color.value_or(r.color);
      cx.fill_rect({{origin.x + x0, origin.y + underline_y_}, {x1 - x0, r.underline->thickness}},
                   color);
    }
    start += r.len;
  }
}

}  // namespace vantorel::ui
