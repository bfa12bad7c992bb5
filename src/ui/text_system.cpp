#include "ui/text_system.h"

#include <QFontDatabase>
#include <QImage>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

// The executable's own loaded image, from its first byte to the end of its initialised data (code,
// read-only data and data): memory there is never freed or reused while the program runs. Both
// bounds are symbols the linker defines for every executable.
extern "C" const char __executable_start;
extern "C" const char edata;

namespace vantorel::ui {

namespace {

// Text is shaped for a 96-dpi device so that a pixel size means the same everywhere; the painter
// scales by the device pixel ratio afterwards.
const QPaintDevice& measuring_device() {
  static QImage* device = [] {
    auto* img = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    img->setDotsPerMeterX(3780);
    img->setDotsPerMeterY(3780);
    return img;
  }();
  return *device;
}

const std::vector<std::string> kFallbacks = {"DejaVu Sans", "Noto Sans CJK SC",
                                             "Noto Sans Mono CJK SC", "DejaVu Sans Mono"};

QString to_qstring(const std::string& s) {
  QString q = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  q.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return q;
}

}  // namespace

bool in_program_image(std::span<const unsigned char> bytes) {
  auto begin = reinterpret_cast<std::uintptr_t>(&__executable_start);
  auto end = reinterpret_cast<std::uintptr_t>(&edata);
  auto first = reinterpret_cast<std::uintptr_t>(bytes.data());
  return !bytes.empty() && first >= begin && first <= end && bytes.size() <= end - first;
}

TextSystem::TextSystem() {
  set_substitutes("Microsoft YaHei UI", {"Noto Sans CJK SC", "DejaVu Sans"});
  set_substitutes("Segoe UI Variable Display", {"DejaVu Sans", "Noto Sans CJK SC"});
  set_substitutes("Segoe UI", {"DejaVu Sans", "Noto Sans CJK SC"});
}

TextSystem::~TextSystem() = default;

void TextSystem::set_substitutes(const std::string& family, std::vector<std::string> subs) {
  substitutes_[family] = std::move(subs);
  cache_.clear();
}

QFont TextSystem::font_for(const TextStyle& st) const {
  QStringList families;
  auto add = [&](const std::string& f) {
    QString q = QString::fromStdString(f);
    if (!f.empty() && !families.contains(q)) families << q;
  };
  if (!st.font_family.empty()) {
    auto it = substitutes_.find(st.font_family);
    if (it != substitutes_.end()) {
      for (const auto& f : it->second) add(f);
    } else {
      add(st.font_family);
    }
  }
  for (const auto& f : kFallbacks) add(f);
  QFont font;
  font.setFamilies(families);
  font.setPointSizeF(st.font_size * 72.0 / measuring_device().logicalDpiY());
  font.setWeight(static_cast<QFont::Weight>(std::clamp(st.font_weight, 100, 900)));
  font.setItalic(st.italic);
  font.setHintingPreference(QFont::PreferNoHinting);
  // Qt 6.4 has no per-font OpenType feature switch; without shaping the glyphs are looked up one
  // character at a time, so no ligature (such as the rank fonts' condensed "10") can form.
  QFont::StyleStrategy strategy = QFont::PreferAntialias;
  if (!st.ligatures) strategy = QFont::StyleStrategy(strategy | QFont::PreferNoShaping);
  font.setStyleStrategy(strategy);
  return font;
}

Result<std::vector<std::string>> TextSystem::register_font(std::span<const unsigned char> bytes) {
  // Qt's font database keeps the data for as long as the application runs and FreeType reads the
  // faces straight from it, so only bytes that live as long as the program may be shared
  // uncopied: those stored in the executable itself (embedded fonts). Anything else is copied.
  const char* first = reinterpret_cast<const char*>(bytes.data());
  const auto size = static_cast<qsizetype>(bytes.size());
  QByteArray data =
      in_program_image(bytes) ? QByteArray::fromRawData(first, size) : QByteArray(first, size);
  int id = QFontDatabase::addApplicationFontFromData(data);
  if (id < 0) return fail("the font data could not be read");
  std::vector<std::string> names;
  for (const QString& f : QFontDatabase::applicationFontFamilies(id))
    names.push_back(f.toStdString());
  cache_.clear();
  return names;
}

void TextSystem::write_cache_key(std::string& key, const std::string& text, const TextStyle& st,
                                 float width) const {
  // Built from raw bytes: formatting numbers as text cost more than the lookups it served. Lengths
  // are given at the front, so no text or family can pass for another. Sizes count to a thousandth
  // of a pixel.
  auto thousandths = [](float v) -> std::int64_t {
    return std::isfinite(v) ? std::llround(static_cast<double>(v) * 1000) : INT64_MIN;
  };
  const std::int64_t numbers[] = {static_cast<std::int64_t>(text.size()),
                                  static_cast<std::int64_t>(st.font_family.size()),
                                  thousandths(st.font_size),
                                  st.font_weight,
                                  thousandths(st.line_height.resolve(st.font_size)),
                                  static_cast<std::int64_t>(st.white_space) |
                                      (st.ligatures ? 2 : 0) << 8 | (st.italic ? 1 : 0) << 16,
                                  thousandths(width)};
  key.clear();
  key.reserve(sizeof numbers + text.size() + st.font_family.size());
  key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
  key += text;
  key += st.font_family;
}

std::shared_ptr<const TextLayoutResult> TextSystem::layout(const std::string& text,
                                                           const TextStyle& st,
                                                           std::optional<float> wrap_width) {
  bool wraps = st.white_space == WhiteSpace::normal && wrap_width.has_value();
  float width = wraps ? std::max(0.f, *wrap_width) : -1.f;
  write_cache_key(lookup_key_, text, st, width);
  if (auto it = cache_.find(lookup_key_); it != cache_.end()) {
    it->second.used = generation_;
    return it->second.result;
  }
  const std::string key = lookup_key_;

  auto result = std::make_shared<TextLayoutResult>();
  result->layout =
      std::make_unique<QTextLayout>(to_qstring(text), font_for(st), &measuring_device());
  QTextLayout& tl = *result->layout;
  QTextOption option;
  option.setWrapMode(wraps ? QTextOption::WordWrap : QTextOption::NoWrap);
  option.setUseDesignMetrics(true);
  tl.setTextOption(option);
  tl.setCacheEnabled(true);
  float lh = st.line_height.resolve(st.font_size);
  result->line_height = lh;
  float y = 0, widest = 0;
  bool first = true;
  tl.beginLayout();
  for (QTextLine line = tl.createLine(); line.isValid(); line = tl.createLine()) {
    // A hair of slack so that text measured at its own width does not wrap again.
    line.setLineWidth(wraps ? width + 0.01 : 1e7);
    float natural = static_cast<float>(line.naturalTextWidth());
    float half_leading = (lh - static_cast<float>(line.ascent() + line.descent())) / 2;
    line.setPosition(QPointF(0, y + half_leading));
    if (first) result->first_baseline = y + half_leading + static_cast<float>(line.ascent());
    first = false;
    widest = std::max(widest, natural);
    result->line_widths.push_back(natural);
    y += lh;
  }
  tl.endLayout();
  if (result->line_widths.empty()) {
    result->line_widths.push_back(0);
    y = lh;
  }
  result->size = {widest, y};
  cache_[key] = {result, generation_};
  return result;
}

float TextSystem::min_content_width(const std::string& text, const TextStyle& st) {
  if (st.white_space == WhiteSpace::nowrap) return layout(text, st, std::nullopt)->size.width;
  return layout(text, st, 0.f)->size.width;
}

void TextSystem::end_frame() {
  ++generation_;
  if (cache_.size() < 256) return;
  for (auto it = cache_.begin(); it != cache_.end();) {
    if (generation_ - it->second.used > 8)
      it = cache_.erase(it);
    else
      ++it;
  }
}

}  // namespace vantorel::ui
