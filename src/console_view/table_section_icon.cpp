/*
 * Looks up the window in the console's icon cache; a missing entry and an entry without an icon
 * both give the empty box, so the layout does not shift.
 */
#include "console_view/table_section_icon.h"

namespace vantorel::console_view {

ui::Element window_icon_box(const console::Console& console, const console::WindowKey& window,
                            float side) {
  ui::Element box = ui::div().size(side).flex_none();
  auto icon = console.icon_cache.find(window);
  if (icon == console.icon_cache.end() || !icon->second) return box;
  return std::move(box).child(ui::img(icon->second).size_full().object_fit(ui::ObjectFit::contain));
}

}  // namespace vantorel::console_view
