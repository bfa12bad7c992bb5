/*
 * Stores a laid-out height in a shared cell and puts the notification off to the next frame.
 */
#include "widgets/height_probe.h"

#include "ui/window.h"

#include <cmath>

namespace vantorel::widgets {

ui::Element height_probe(HeightCell cell, std::function<void(ui::App&)> notify_view) {
  return ui::probe([cell = std::move(cell), notify = std::move(notify_view)](
                       const ui::Bounds& bounds, ui::Window& window) {
    const float h = bounds.size.height;
    // A null cell turns the probe off. From a stored 40, a height of 40.5 is ignored and 41 is
    // stored.
    if (!cell || (std::isfinite(*cell) && std::fabs(*cell - h) <= 0.5f)) return;
    *cell = h;
    window.on_next_frame([notify](ui::Window&, ui::App& app) { notify(app); });
  });
}

}  // namespace vantorel::widgets
