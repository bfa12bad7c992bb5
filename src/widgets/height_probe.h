#pragma once

#include "ui/element.h"
#include "ui/entity.h"

#include <functional>
#include <memory>

namespace vantorel::widgets {

// The last measured height in px, shared by the view that reads it and the probe that writes it.
using HeightCell = std::shared_ptr<float>;

// An invisible element that measures its own laid-out height once per frame. When the height
// differs from the cell's by more than half a pixel, it stores it and has `notify_view` run at the
// start of the next frame, so that the view renders again with the new height; smaller changes
// (layout jitter) do nothing. The caller sizes and places the probe.
ui::Element height_probe(HeightCell cell, std::function<void(ui::App&)> notify_view);

// The same, notifying `view` (nothing happens once the view is gone).
template <class V>
ui::Element height_probe(HeightCell cell, ui::WeakEntity<V> view) {
  return height_probe(std::move(cell), [view = std::move(view)](ui::App& app) {
    view.update(app, [](V&, ui::Context<V>& cx) { cx.notify(); });
  });
}

}  // namespace vantorel::widgets
