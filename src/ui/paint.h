#pragma once

#include "ui/element.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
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
  // A shape rasterised once and drawn again as an image: `key` names everything that decides its
  // pixels, `draw` paints it into a transparent image of `width` x `height` device pixels. A
  // shape met for the first time is not kept (null: draw it directly), so that one that changes
  // every frame, such as a sliding thumb, costs no more than drawing it; met again, it is.
  // Kept apart from the other images, within a budget of pixels.
  const QImage* shape(const std::string& key, int width, int height,
                      const std::function<void(QPainter&)>& draw);
  // Off: shapes are drawn directly every time (what the kept images must look like).
  void set_keep_shapes(bool keep) { keep_shapes_ = keep; }
  bool keeps_shapes() const { return keep_shapes_; }
  std::size_t size() const { return images_.size(); }
  std::size_t shadow_renders() const { return shadow_renders_; }
  std::size_t shape_renders() const { return shape_renders_; }
  std::size_t shapes() const { return shapes_.size(); }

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
  struct Shape {
    QImage image;
    std::list<std::string>::iterator lru;
  };
  std::unordered_map<std::string, Shape> shapes_;
  std::list<std::string> shape_lru_;
  std::size_t shape_pixels_ = 0;
  std::size_t shape_renders_ = 0;
  std::unordered_set<std::string> shapes_met_;
  bool keep_shapes_ = true;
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
