#include "ui/paint.h"

#include "ui/app.h"
#include "ui/text_system.h"

#include <QLinearGradient>
#include <QSvgRenderer>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vantorel::ui {

namespace {

QRectF to_qrect(const Bounds& b) {
  return QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height);
}

QColor with_opacity(Hsla c, float opacity) {
  c.a *= opacity;
  return to_qcolor(c);
}

Bounds inset(const Bounds& b, const Edges<float>& e) {
  return {{b.origin.x + e.left, b.origin.y + e.top},
          {std::max(0.f, b.size.width - e.left - e.right),
           std::max(0.f, b.size.height - e.top - e.bottom)}};
}

Corners<float> inner_radii(const Corners<float>& r, const Edges<float>& w) {
  return {std::max(0.f, r.top_left - std::max(w.top, w.left)),
          std::max(0.f, r.top_right - std::max(w.top, w.right)),
          std::max(0.f, r.bottom_right - std::max(w.bottom, w.right)),
          std::max(0.f, r.bottom_left - std::max(w.bottom, w.left))};
}

bool any_radius(const Corners<float>& r) {
  return r.top_left > 0 || r.top_right > 0 || r.bottom_right > 0 || r.bottom_left > 0;
}

QBrush fill_brush(const Fill& f, const Bounds& b, float opacity) {
  if (!f.gradient) return QBrush(with_opacity(f.color, opacity));
  // CSS angles: 0deg points up, 90deg to the right; the line spans the box's projection.
  float rad = f.angle * static_cast<float>(M_PI) / 180.f;
  float dx = std::sin(rad), dy = -std::cos(rad);
  float half = (std::fabs(b.size.width * dx) + std::fabs(b.size.height * dy)) / 2;
  Point c = b.center();
  QLinearGradient g(QPointF(c.x - dx * half, c.y - dy * half),
                    QPointF(c.x + dx * half, c.y + dy * half));
  for (const auto& s : f.stops)
    g.setColorAt(std::clamp(s.position, 0.f, 1.f), with_opacity(s.color, opacity));
  return QBrush(g);
}

void box_blur_pass(std::vector<float>& src, std::vector<float>& dst, int w, int h, int r,
                   bool horizontal) {
  int n = horizontal ? w : h, lines = horizontal ? h : w;
  float scale = 1.f / static_cast<float>(2 * r + 1);
  for (int l = 0; l < lines; ++l) {
    auto at = [&](int i) -> float& { return horizontal ? src[l * w + i] : src[i * w + l]; };
    auto out = [&](int i) -> float& { return horizontal ? dst[l * w + i] : dst[i * w + l]; };
    float acc = 0;
    for (int i = -r; i <= r; ++i) acc += (i >= 0 && i < n) ? at(i) : 0;
    for (int i = 0; i < n; ++i) {
      out(i) = acc * scale;
      int add = i + r + 1, sub = i - r;
      if (add < n) acc += at(add);
      if (sub >= 0) acc -= at(sub);
    }
  }
}

}  // namespace

Corners<float> clamp_radii(const Bounds& b, Corners<float> r) {
  float limit = std::min(b.size.width, b.size.height) / 2;
  r.top_left = std::clamp(r.top_left, 0.f, limit);
  r.top_right = std::clamp(r.top_right, 0.f, limit);
  r.bottom_right = std::clamp(r.bottom_right, 0.f, limit);
  r.bottom_left = std::clamp(r.bottom_left, 0.f, limit);
  return r;
}

namespace {

// The quarter circle of radius `r` in the corner whose circle's bounding square starts at (x, y),
// as the one cubic Bezier curve QPainterPath::arcTo would make of it (same control points),
// without arcTo's general angle handling. `quadrant` counts from the top-right corner
// clockwise; each curve runs clockwise on screen.
void corner_curve(QPainterPath& path, double x, double y, double r, int quadrant) {
  const double k = r * 0.5522847498;  // the circle's Bezier constant, as Qt uses it
  switch (quadrant) {
    case 0:  // top right: from the top edge down to the right edge
      path.cubicTo(x + r + k, y, x + 2 * r, y + r - k, x + 2 * r, y + r);
      break;
    case 1:  // bottom right
      path.cubicTo(x + 2 * r, y + r + k, x + r + k, y + 2 * r, x + r, y + 2 * r);
      break;
    case 2:  // bottom left
      path.cubicTo(x + r - k, y + 2 * r, x, y + r + k, x, y + r);
      break;
    default:  // top left
      path.cubicTo(x, y + r - k, x + r - k, y, x + r, y);
      break;
  }
}

}  // namespace

QPainterPath rounded_rect_path(const Bounds& b, Corners<float> radii) {
  QPainterPath path;
  radii = clamp_radii(b, radii);
  float l = b.left(), t = b.top(), r = b.right(), bt = b.bottom();
  if (!any_radius(radii)) {
    path.addRect(to_qrect(b));
    return path;
  }
  path.reserve(18);
  path.moveTo(l + radii.top_left, t);
  path.lineTo(r - radii.top_right, t);
  if (radii.top_right > 0) corner_curve(path, r - 2 * radii.top_right, t, radii.top_right, 0);
  path.lineTo(r, bt - radii.bottom_right);
  if (radii.bottom_right > 0)
    corner_curve(path, r - 2 * radii.bottom_right, bt - 2 * radii.bottom_right, radii.bottom_right,
                 1);
  path.lineTo(l + radii.bottom_left, bt);
  if (radii.bottom_left > 0)
    corner_curve(path, l, bt - 2 * radii.bottom_left, radii.bottom_left, 2);
  path.lineTo(l, t + radii.top_left);
  if (radii.top_left > 0) corner_curve(path, l, t, radii.top_left, 3);
  path.closeSubpath();
  return path;
}

void blur_alpha(QImage& img, float sigma) {
  if (sigma <= 0) return;
  int w = img.width(), h = img.height();
  std::vector<float> a(static_cast<std::size_t>(w) * h), b(a.size());
  for (int y = 0; y < h; ++y) {
    const uchar* line = img.constScanLine(y);
    for (int x = 0; x < w; ++x) a[y * w + x] = line[x];
  }
  // Three box passes of this width approximate the Gaussian.
  int box = static_cast<int>(std::lround(std::sqrt(4.f * sigma * sigma + 1.f)));
  int r = std::max(1, box / 2);
  for (int pass = 0; pass < 3; ++pass) {
    box_blur_pass(a, b, w, h, r, true);
    box_blur_pass(b, a, w, h, r, false);
  }
  for (int y = 0; y < h; ++y) {
    uchar* line = img.scanLine(y);
    for (int x = 0; x < w; ++x)
      line[x] = static_cast<uchar>(std::clamp(std::lround(a[y * w + x]), 0L, 255L));
  }
}

PaintCache::~PaintCache() = default;

PaintCache::Entry* PaintCache::find(const std::string& key) {
  auto it = images_.find(key);
  if (it == images_.end()) return nullptr;
  lru_.splice(lru_.begin(), lru_, it->second.lru);
  return &it->second;
}

PaintCache::Entry& PaintCache::insert(const std::string& key, QImage image, Point origin) {
  while (images_.size() >= capacity_ && !lru_.empty()) {
    images_.erase(lru_.back());
    lru_.pop_back();
  }
  lru_.push_front(key);
  auto& e = images_[key];
  e.image = std::move(image);
  e.origin = origin;
  e.lru = lru_.begin();
  return e;
}

const QImage& PaintCache::shadow(Size box, const Corners<float>& radii, const BoxShadow& s,
                                 float dpr, Point& origin_out) {
  char key[256];
  Rgba c = s.color.to_rgba();
  std::snprintf(key, sizeof key,
                "shadow:%.2f:%.2f:%.2f:%.2f:%.2f:%.2f:%.2f:%.2f:%.2f:%.3f:%.3f:%.3f:%.3f",
                box.width, box.height, radii.top_left, radii.top_right, radii.bottom_right,
                radii.bottom_left, s.blur, s.spread, dpr, c.r, c.g, c.b, c.a);
  if (Entry* e = find(key)) {
    origin_out = e->origin;
    return e->image;
  }
  ++shadow_renders_;
  float sigma = s.blur / 2;
  float extent = std::ceil(sigma * 3);
  Bounds shape{{extent, extent},
               {std::max(0.f, box.width + 2 * s.spread), std::max(0.f, box.height + 2 * s.spread)}};
  Corners<float> rr{
      std::max(0.f, radii.top_left + s.spread), std::max(0.f, radii.top_right + s.spread),
      std::max(0.f, radii.bottom_right + s.spread), std::max(0.f, radii.bottom_left + s.spread)};
  int w = static_cast<int>(std::ceil((shape.size.width + 2 * extent) * dpr));
  int h = static_cast<int>(std::ceil((shape.size.height + 2 * extent) * dpr));
  QImage mask(std::max(1, w), std::max(1, h), QImage::Format_Alpha8);
  mask.fill(0);
  {
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(dpr, dpr);
    p.fillPath(rounded_rect_path(shape, rr), QColor(0, 0, 0, 255));
  }
  blur_alpha(mask, sigma * dpr);
  QImage colored(mask.size(), QImage::Format_ARGB32_Premultiplied);
  colored.fill(to_qcolor(s.color));
  {
    QPainter p(&colored);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, mask);
  }
  colored.setDevicePixelRatio(dpr);
  origin_out = {-extent - s.spread, -extent - s.spread};
  return insert(key, std::move(colored), origin_out).image;
}

const QImage* PaintCache::shape(const std::string& key, int width, int height,
                                const std::function<void(QPainter&)>& draw) {
  if (auto it = shapes_.find(key); it != shapes_.end()) {
    shape_lru_.splice(shape_lru_.begin(), shape_lru_, it->second.lru);
    return &it->second.image;
  }
  if (shapes_met_.size() >= 4096) shapes_met_.clear();
  if (shapes_met_.insert(key).second) return nullptr;
  shapes_met_.erase(key);
  // Room for a few thousand small boxes (16 MiB of pixels); moving shapes make new entries each
  // frame, and the oldest go first.
  constexpr std::size_t kPixelBudget = std::size_t{4} << 20;
  constexpr std::size_t kMaxShapes = 4096;
  const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  while (!shape_lru_.empty() &&
         (shape_pixels_ + pixels > kPixelBudget || shapes_.size() >= kMaxShapes)) {
    auto old = shapes_.find(shape_lru_.back());
    shape_pixels_ -= static_cast<std::size_t>(old->second.image.width()) *
                     static_cast<std::size_t>(old->second.image.height());
    shapes_.erase(old);
    shape_lru_.pop_back();
  }
  ++shape_renders_;
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
  }
  shape_lru_.push_front(key);
  Shape& e = shapes_[key];
  e.image = std::move(image);
  e.lru = shape_lru_.begin();
  shape_pixels_ += pixels;
  return &e.image;
}

const QImage* PaintCache::icon(const App& app, const std::string& path, Size size, Hsla tint,
                               float dpr) {
  char buf[160];
  Rgba c = tint.to_rgba();
  std::snprintf(buf, sizeof buf, ":%.2f:%.2f:%.2f:%.3f:%.3f:%.3f:%.3f", size.width, size.height,
                dpr, c.r, c.g, c.b, c.a);
  std::string key = "svg:" + path + buf;
  if (Entry* e = find(key)) return &e->image;
  auto& renderer = svgs_[path];
  if (!renderer) {
    const AssetSource* source = app.asset_source();
    auto bytes = source ? source->load(path) : std::nullopt;
    if (!bytes) return nullptr;
    renderer = std::make_shared<QSvgRenderer>(QByteArray(
        reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size())));
  }
  if (!renderer->isValid()) return nullptr;
  int w = std::max(1, static_cast<int>(std::lround(size.width * dpr)));
  int h = std::max(1, static_cast<int>(std::lround(size.height * dpr)));
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    renderer->render(&p, QRectF(0, 0, w, h));
    // The icon's own colours only give the shape: it is drawn in the tint.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRect(0, 0, w, h), to_qcolor(tint));
  }
  img.setDevicePixelRatio(dpr);
  return &insert(key, std::move(img), {}).image;
}

const QImage* PaintCache::image(const ImageData& data) {
  if (!data.valid()) return nullptr;
  std::string key = "img:" + std::to_string(data.id);
  if (Entry* e = find(key)) return &e->image;
  auto* keep = new std::shared_ptr<const std::vector<std::uint8_t>>(data.pixels);
  QImage img(
      data.pixels->data(), data.width, data.height, data.stride, QImage::Format_ARGB32,
      [](void* p) { delete static_cast<std::shared_ptr<const std::vector<std::uint8_t>>*>(p); },
      keep);
  return &insert(key, std::move(img), {}).image;
}

void PaintContext::fill_polygon(const std::vector<Point>& points, Hsla color) {
  QPolygonF poly;
  for (auto p : points) poly << QPointF(p.x, p.y);
  QPainterPath path;
  path.addPolygon(poly);
  path.closeSubpath();
  painter_.fillPath(path, with_opacity(color, opacity_));
}

void PaintContext::stroke_polyline(const std::vector<Point>& points, float width, Hsla color) {
  QPolygonF poly;
  for (auto p : points) poly << QPointF(p.x, p.y);
  QPen pen(with_opacity(color, opacity_), width);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  painter_.save();
  painter_.setPen(pen);
  painter_.setBrush(Qt::NoBrush);
  painter_.drawPolyline(poly);
  painter_.restore();
}

void PaintContext::fill_rect(const Bounds& b, Hsla color) {
  painter_.fillRect(to_qrect(b), with_opacity(color, opacity_));
}

void PaintContext::fill_rounded_rect(const Bounds& b, float radius, Hsla color) {
  painter_.fillPath(rounded_rect_path(b, {radius, radius, radius, radius}),
                    with_opacity(color, opacity_));
}

namespace {

// Where the painter rounds its geometry: the inner outline must lie inside the outer one for the
// odd-even rule to give the same ring as cutting one outline out of the other.
bool inner_outline_inside(const Bounds& inner, const Corners<float>& radii) {
  return clamp_radii(inner, radii) == radii;
}

// A border's ring: the outer outline and the inner one in a single path, filled by the odd-even
// rule. That rasterises like the outer outline minus the inner one without computing the
// boolean operation, as long as the inner outline lies inside (which it does unless the inner
// radii had to shrink to fit; those rare rings are cut out as before).
QPainterPath border_ring(const Bounds& b, const Corners<float>& radii, const Edges<float>& w) {
  Bounds in = inset(b, w);
  Corners<float> ir = inner_radii(radii, w);
  bool positive = w.top >= 0 && w.right >= 0 && w.bottom >= 0 && w.left >= 0;
  if (!positive || !inner_outline_inside(in, ir))
    return rounded_rect_path(b, radii).subtracted(rounded_rect_path(in, ir));
  QPainterPath ring = rounded_rect_path(b, radii);
  ring.addPath(rounded_rect_path(in, ir));
  ring.setFillRule(Qt::OddEvenFill);
  return ring;
}

// A rectangle far larger than any window: no limit.
constexpr Bounds kUnbounded{{-1e9f, -1e9f}, {2e9f, 2e9f}};

bool overlaps(const Bounds& a, const Bounds& b) {
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() &&
         b.top() < a.bottom();
}

Bounds outset(const Bounds& b, float d) {
  return {{b.origin.x - d, b.origin.y - d}, {b.size.width + 2 * d, b.size.height + 2 * d}};
}

Bounds united(const Bounds& a, const Bounds& b) {
  float l = std::min(a.left(), b.left()), t = std::min(a.top(), b.top());
  float r = std::max(a.right(), b.right()), bt = std::max(a.bottom(), b.bottom());
  return {{l, t}, {r - l, bt - t}};
}

struct Painter {
  QPainter& p;
  PaintCache& cache;
  const App& app;
  float dpr;
  // What can still show, in logical pixels: the visible area narrowed by every clipping
  // ancestor, each taken a margin wider than itself because the painter rounds rectangular
  // clips to whole device pixels.
  Bounds visible = kUnbounded;
  // A device pixel in logical pixels, at least one: antialiased edges and rounded clips reach
  // that far past the exact geometry.
  float bleed = 1;

  // Where an element's own painting may reach: its box, its shadows, and text that overflows
  // the box. A canvas may draw anywhere, so it has no limit.
  Bounds ink(const ElementNode& n, const Bounds& b) const {
    const Style& s = n.frame.style;
    if (n.kind == ElementKind::canvas && n.paint) return kUnbounded;
    Bounds out = b;
    for (const auto& sh : s.shadows) {
      if (sh.color.a <= 0) continue;
      // As PaintCache::shadow places its image: the blur's reach and the spread around the box.
      float reach = std::ceil(sh.blur / 2 * 3) + sh.spread;
      Bounds shifted{{b.origin.x + sh.offset.x, b.origin.y + sh.offset.y}, b.size};
      out = united(out, outset(shifted, std::max(0.f, reach) + bleed));
    }
    if (n.kind == ElementKind::text && n.frame.text_layout) {
      const TextLayoutResult& tl = *n.frame.text_layout;
      // Aligned lines wider than the box start left of it; glyphs may overhang their line box
      // (italics, accents, a line height below the font's), by no more than the font size.
      float over = std::max(0.f, tl.size.width - b.size.width);
      Bounds text{{b.origin.x - over, b.origin.y},
                  {b.size.width + 2 * over, std::max(b.size.height, tl.size.height)}};
      out = united(out, outset(text, s.text.font_size));
    }
    return outset(out, bleed);
  }

  // Paints a solid shape lying within `b` through an image kept in the cache: `draw` paints it at
  // full opacity in the tree's logical pixels, on the painter it is given. The image is made for
  // the box's size and its place within a device pixel, so it holds the very pixels drawing
  // would give, and is laid on whole device pixels at the element's opacity. Shapes too large to
  // keep, or under a transform other than a scale, are drawn directly.
  template <class Draw>
  void through_cache(std::string key, const Bounds& b, float op, const Draw& draw) {
    const QTransform& to_device = p.deviceTransform();
    const double sx = to_device.m11(), sy = to_device.m22();
    const double w = sx * b.size.width, h = sy * b.size.height;
    if (!cache.keeps_shapes() || to_device.type() > QTransform::TxScale || sx <= 0 || sy <= 0 ||
        w * h > 65536) {
      draw(p, op);
      return;
    }
    // The box's corner in device pixels: a whole part, where the image goes, and the fraction
    // past it, which the image is drawn at and which names it (to a 65536th, far finer than the
    // painter's 64ths, so that the shape's points round as they would in place). A pixel of
    // margin on each side holds antialiasing reaching past the box.
    auto place = [](double v, double& whole) {
      whole = std::floor(v);
      double fraction = std::round((v - whole) * 65536) / 65536;
      if (fraction >= 1) {
        whole += 1;
        fraction = 0;
      }
      return fraction;
    };
    double ix = 0, iy = 0;
    const double fx = place(sx * b.origin.x + to_device.dx(), ix);
    const double fy = place(sy * b.origin.y + to_device.dy(), iy);
    const int width = static_cast<int>(std::ceil(fx + w)) + 2;
    const int height = static_cast<int>(std::ceil(fy + h)) + 2;
    auto micro = [](double v) { return static_cast<std::int64_t>(std::llround(v * 1e6)); };
    const std::int64_t numbers[] = {
        std::llround(fx * 65536), std::llround(fy * 65536), micro(sx), micro(sy),
        micro(b.size.width),      micro(b.size.height)};
    key.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
    const QImage* image = cache.shape(key, width, height, [&](QPainter& q) {
      // The box's corner goes to its fraction of a pixel past the margin.
      q.setTransform(QTransform(sx, 0, 0, sy, 1 + fx - sx * b.origin.x, 1 + fy - sy * b.origin.y));
      draw(q, 1.f);
    });
    if (!image) {
      draw(p, op);
      return;
    }
    const QTransform world = p.worldTransform();
    // Device pixels: the world transform undoes the device's own scale.
    const QTransform device_scale = world.inverted() * to_device;
    p.setWorldTransform(QTransform::fromTranslate(ix - 1, iy - 1) * device_scale.inverted());
    p.setOpacity(op);
    p.drawImage(QPointF(0, 0), *image);
    p.setOpacity(1);
    p.setWorldTransform(world);
  }

  // Names a colour exactly, for a cache key.
  static void append_color(std::string& key, const QColor& c) {
    const quint64 rgba = c.rgba64();
    key.append(reinterpret_cast<const char*>(&rgba), sizeof rgba);
  }
  template <class T>
  static void append_floats(std::string& key, const T& values) {
    key.append(reinterpret_cast<const char*>(&values), sizeof values);
  }

  void background(const ElementNode& n, const Bounds& b, const Corners<float>& radii, float op) {
    const Fill& fill = n.frame.style.background;
    if (!any_radius(radii)) {
      p.fillRect(to_qrect(b), fill_brush(fill, b, op));
      return;
    }
    auto draw = [&](QPainter& q, float o) {
      q.fillPath(rounded_rect_path(b, radii), fill_brush(fill, b, o));
    };
    if (fill.gradient) {
      draw(p, op);
      return;
    }
    std::string key = "bg";
    append_floats(key, radii);
    append_color(key, to_qcolor(fill.color));
    through_cache(std::move(key), b, op, draw);
  }

  static void draw_border(QPainter& q, const Style& s, const Bounds& b, const Corners<float>& radii,
                          const QColor& color) {
    const Edges<float>& w = s.border_widths;
    bool uniform = w.top == w.right && w.top == w.bottom && w.top == w.left;
    bool all_rounded = radii.top_left > 0 && radii.top_right > 0 && radii.bottom_right > 0 &&
                       radii.bottom_left > 0;
    // A uniform border rounded at every corner is one stroke along its middle. A filled ring
    // would cover the same pixels a little differently at the curves, and its many spans make Qt
    // hand the fill to its thread pool, which costs more than the stroke. A square corner is
    // left short by a thin stroke, so a border with one is filled as a ring.
    if (s.border_style == BorderStyle::dashed || (uniform && all_rounded)) {
      float bw = std::max({w.top, w.right, w.bottom, w.left});
      Bounds mid = inset(b, {bw / 2, bw / 2, bw / 2, bw / 2});
      Corners<float> r{
          std::max(0.f, radii.top_left - bw / 2), std::max(0.f, radii.top_right - bw / 2),
          std::max(0.f, radii.bottom_right - bw / 2), std::max(0.f, radii.bottom_left - bw / 2)};
      QPen pen(color, bw);
      if (s.border_style == BorderStyle::dashed) pen.setDashPattern({3, 3});
      q.save();
      q.setPen(pen);
      q.setBrush(Qt::NoBrush);
      q.drawPath(rounded_rect_path(mid, r));
      q.restore();
      return;
    }
    q.fillPath(border_ring(b, radii, w), color);
  }

  void border(const ElementNode& n, const Bounds& b, const Corners<float>& radii, float op) {
    const Style& s = n.frame.style;
    const Edges<float>& w = s.border_widths;
    if ((w.top <= 0 && w.right <= 0 && w.bottom <= 0 && w.left <= 0) || s.border_color.a <= 0)
      return;
    std::string key = "border";
    key += static_cast<char>(s.border_style);
    append_floats(key, w);
    append_floats(key, radii);
    append_color(key, to_qcolor(s.border_color));
    through_cache(std::move(key), b, op, [&](QPainter& q, float o) {
      draw_border(q, s, b, radii, with_opacity(s.border_color, o));
    });
  }

  void text(ElementNode& n, const Bounds& b, float op) {
    auto& tl = n.frame.text_layout;
    if (!tl) return;
    const Style& s = n.frame.style;
    p.setPen(with_opacity(s.text.color, op));
    float factor = s.text.align == TextAlign::center  ? 0.5f
                   : s.text.align == TextAlign::right ? 1.f
                                                      : 0.f;
    for (int i = 0; i < tl->layout->lineCount(); ++i) {
      QTextLine line = tl->layout->lineAt(i);
      float dx = factor * (b.size.width - tl->line_widths[static_cast<std::size_t>(i)]);
      line.draw(&p, QPointF(b.origin.x + dx, b.origin.y));
    }
  }

  void image(ElementNode& n, const Bounds& b) {
    if (!n.image) return;
    const QImage* img = cache.image(*n.image);
    if (!img || b.empty()) return;
    float iw = static_cast<float>(img->width()), ih = static_cast<float>(img->height());
    QRectF src(0, 0, iw, ih), dst = to_qrect(b);
    if (n.fit == ObjectFit::contain) {
      float scale = std::min(b.size.width / iw, b.size.height / ih);
      float w = iw * scale, h = ih * scale;
      dst = QRectF(b.origin.x + (b.size.width - w) / 2, b.origin.y + (b.size.height - h) / 2, w, h);
    } else if (n.fit == ObjectFit::cover) {
      float scale = std::max(b.size.width / iw, b.size.height / ih);
      float w = b.size.width / scale, h = b.size.height / scale;
      src = QRectF((iw - w) / 2, (ih - h) / 2, w, h);
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(dst, *img, src);
    p.restore();
  }

  // The element's own painting: shadows, background, border and content.
  void own(ElementNode& n, const Bounds& b, const Corners<float>& radii, float op) {
    const Style& s = n.frame.style;
    for (const auto& sh : s.shadows) {
      if (sh.color.a <= 0) continue;
      Point origin;
      const QImage& img = cache.shadow(b.size, radii, sh, dpr, origin);
      p.setOpacity(op);
      p.drawImage(QPointF(b.origin.x + sh.offset.x + origin.x, b.origin.y + sh.offset.y + origin.y),
                  img);
      p.setOpacity(1);
    }
    if (s.background.visible()) background(n, b, radii, op);
    border(n, b, radii, op);
    switch (n.kind) {
      case ElementKind::text:
        text(n, b, op);
        break;
      case ElementKind::svg:
        if (const QImage* icon = cache.icon(app, n.svg_path, b.size, s.text.color, dpr)) {
          p.setOpacity(op);
          p.drawImage(QPointF(b.origin.x, b.origin.y), *icon);
          p.setOpacity(1);
        }
        break;
      case ElementKind::image:
        p.setOpacity(op);
        image(n, inset(b, s.border_widths));
        p.setOpacity(1);
        break;
      case ElementKind::canvas:
        if (n.paint) {
          PaintContext cx(p, op);
          p.save();
          n.paint(cx, b);
          p.restore();
        }
        break;
      default:
        break;
    }
  }

  // Clips what follows to a content box. The painter rounds a rectangular clip to whole device
  // pixels, which would let content spill up to a pixel past an edge that falls between pixels
  // (a thin line of it beside the box); such a box is clipped as an outline instead, which covers
  // each edge pixel by the part of it inside, as the box's own background does.
  void clip_to(const Bounds& content, const Corners<float>& radii) {
    if (any_radius(radii)) {
      p.setClipPath(rounded_rect_path(content, radii), Qt::IntersectClip);
      return;
    }
    const QTransform& to_device = p.deviceTransform();
    QRectF r = to_device.mapRect(to_qrect(content));
    auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1.0 / 512; };
    if (to_device.type() <= QTransform::TxScale && whole(r.left()) && whole(r.top()) &&
        whole(r.right()) && whole(r.bottom())) {
      p.setClipRect(to_qrect(content), Qt::IntersectClip);
      return;
    }
    // The painter takes a closed outline of four points for a rectangle and rounds it like one;
    // a fifth point in the middle of the top edge keeps it an outline.
    float l = content.left(), t = content.top(), rt = content.right(), bt = content.bottom();
    QPainterPath outline;
    outline.moveTo(l, t);
    outline.lineTo((l + rt) / 2, t);
    outline.lineTo(rt, t);
    outline.lineTo(rt, bt);
    outline.lineTo(l, bt);
    outline.closeSubpath();
    p.setClipPath(outline, Qt::IntersectClip);
  }

  void node(ElementNode& n, float parent_opacity) {
    const Style& s = n.frame.style;
    float op = parent_opacity * s.opacity;
    if (op <= 0.001f) return;
    const Bounds& b = n.frame.bounds;
    Corners<float> radii = clamp_radii(b, s.radii);
    // Elements scrolled or clipped out of sight are not painted; their children still are
    // unless this element clips them too, for they may overflow it.
    if (overlaps(ink(n, b), visible)) own(n, b, radii, op);
    if (n.children.empty()) return;
    bool clips = s.overflow_x != Overflow::visible || s.overflow_y != Overflow::visible;
    if (!clips) {
      for (Element& c : n.children) node(c.node(), op);
      return;
    }
    Bounds content = inset(b, s.border_widths);
    Bounds inside = visible.intersect(outset(content, bleed));
    if (inside.empty()) return;
    p.save();
    clip_to(content, inner_radii(radii, s.border_widths));
    Bounds outer = visible;
    visible = inside;
    for (Element& c : n.children) node(c.node(), op);
    visible = outer;
    p.restore();
  }
};

}  // namespace

void paint_tree(QPainter& painter, ElementNode& root, PaintCache& cache, const App& app,
                float dpr) {
  paint_tree(painter, root, cache, app, dpr, std::nullopt);
}

void paint_tree(QPainter& painter, ElementNode& root, PaintCache& cache, const App& app, float dpr,
                std::optional<Bounds> visible) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  Painter pr{painter, cache, app, dpr};
  pr.bleed = std::max(1.f, dpr > 0 ? 1 / dpr : 1.f);
  if (visible) {
    // The area is in the painter's device-independent pixels; the tree is in its logical ones.
    bool invertible = false;
    QTransform to_tree = painter.worldTransform().inverted(&invertible);
    if (invertible) {
      QRectF area = to_tree.mapRect(to_qrect(*visible));
      if (painter.hasClipping()) area &= painter.clipBoundingRect();
      pr.visible = outset({{static_cast<float>(area.x()), static_cast<float>(area.y())},
                           {static_cast<float>(area.width()), static_cast<float>(area.height())}},
                          pr.bleed);
    }
  }
  pr.node(root, 1);
}

}  // namespace vantorel::ui
