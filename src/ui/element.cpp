/*
 * Builds each kind of element by creating a node of that kind and moving the content into it, to
 * be styled by chaining afterwards. A string child becomes a text element, and a probe is a canvas
 * with an empty paint function.
 */
#include "ui/element.h"

namespace vantorel::ui {

Element&& Element::child(std::string content) { return child(text(std::move(content))); }

Element div() { return Element(ElementKind::div); }

Element text(std::string content) {
  Element e(ElementKind::text);
  e.node().text = std::move(content);
  return e;
}

Element svg(std::string path) {
  Element e(ElementKind::svg);
  e.node().svg_path = std::move(path);
  return e;
}

Element img(std::shared_ptr<const ImageData> image) {
  Element e(ElementKind::image);
  e.node().image = std::move(image);
  return e;
}

Element canvas(PrepaintFn prepaint, PaintFn paint) {
  Element e(ElementKind::canvas);
  e.node().prepaint = std::move(prepaint);
  e.node().paint = std::move(paint);
  return e;
}

Element probe(PrepaintFn on_bounds) { return canvas(std::move(on_bounds), nullptr); }

}  // namespace vantorel::ui
