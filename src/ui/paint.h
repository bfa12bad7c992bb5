#pragma once

#include "ui/element.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QSvgRenderer;

namespace vantorel::ui {

class App;

// Rasterised shadows, tinted icons and wrapped images, kept between frames. Bounded: the least
// recently used entries go first.
class PaintCache {
 public:
  explicit PaintCache(std::size_t capacity = 256) : capacity_(capacity) {}
  ~PaintCache();
  const QImage& shadow(Size box, const Corners<float>& radii, const BoxShadow& shadow, float dpr,
                       Point& origin_out);
  const QImage* icon(const App& app, const std::string& path, Size size, Hsla tint, float dpr);
  const QImage* image(const ImageData& image);
  std::size_t size() const { return images_.size(); }
  std::size_t shadow_renders() const { return shadow_renders_; }

 private:
  struct Entry {
    QImage image;
    Point origin;
    std::list<std::string>::iterator lru;
  };
  Entry* find(const std::string& key);
  Entry& insert(const std::string& key, QImage image, Point origin);
  std::size_t capacity_;
  std::unordered_map<std::string, Entry> images_;
  std::list<std::string> lru_;
  std::unordered_map<std::string, std::shared_ptr<QSvgRenderer>> svgs_;
  std::size_t shadow_renders_ = 0;
};

// What a canvas callback draws with. Colours are multiplied by the element's opacity.
class PaintContext {
 public:
  PaintContext(QPainter& p, float opacity) : painter_(p), opacity_(opacity) {}
  void fill_polygon(const std::vector<Point>& points, Hsla color);
  void stroke_polyline(const std::vector<Point>& points, float width, Hsla color);
  void fill_rect(const Bounds& b, Hsla color);
  void fill_rounded_rect(const Bounds& b, float radius, Hsla color);
  QPainter& painter() { return painter_; }
  float opacity() const { return opacity_; }

 private:
  QPainter& painter_;
  float opacity_;
};

QPainterPath rounded_rect_path(const Bounds& b, Corners<float> radii);
Corners<float> clamp_radii(const Bounds& b, Corners<float> radii);
// A separable three-pass box blur approximating a Gaussian of the given standard deviation.
void blur_alpha(QImage& alpha8, float sigma);

// Paints a laid-out tree in paint order (children after their parent, later siblings above).
void paint_tree(QPainter& painter, ElementNode& root, PaintCache& cache, const App& app, float dpr);
// The same, skipping what lies outside `visible` (the painter's area, in its device-independent
// pixels, such as the window's rectangle): elements there are not painted.
void paint_tree(QPainter& painter, ElementNode& root, PaintCache& cache, const App& app, float dpr,
                std::optional<Bounds> visible);

}  // namespace vantorel::ui
