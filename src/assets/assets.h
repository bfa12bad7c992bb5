#pragma once

#include "ui/assets.h"

#include <optional>
#include <string_view>
#include <vector>

namespace vantorel::assets {

// The icons the program carries: SVG documents stored in the program under paths
// "icons/<name>.svg", in a fixed order. Every icon is drawn with "currentColor" strokes, so the
// UI tints it with the element's text colour.
class Assets final : public ui::AssetSource {
 public:
  // The bytes of the icon whose path is exactly `path` (case matters); nothing otherwise.
  std::optional<std::vector<unsigned char>> load(std::string_view path) const override;
  // The paths that begin with `prefix`, in table order; every path for "".
  std::vector<std::string_view> list(std::string_view prefix) const;
};

}  // namespace vantorel::assets
