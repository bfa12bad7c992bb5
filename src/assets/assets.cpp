/*
 * Scans the embedded icon table from front to back. `load` and `list` walk the same names, so a
 * path taken from `list` is found again by `load`.
 */
#include "assets/assets.h"

#include "vantorel_assets_icons.h"

namespace vantorel::assets {

std::optional<std::vector<unsigned char>> Assets::load(std::string_view path) const {
  for (std::string_view name : embedded_icons::resource_names()) {
    if (name != path) continue;
    auto bytes = embedded_icons::resource(name);
    // The copy gives the caller bytes of its own, apart from the table.
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
  }
  return std::nullopt;
}

std::vector<std::string_view> Assets::list(std::string_view prefix) const {
  std::vector<std::string_view> paths;
  for (std::string_view name : embedded_icons::resource_names())
    if (name.starts_with(prefix)) paths.push_back(name);
  return paths;
}

}  // namespace vantorel::assets
