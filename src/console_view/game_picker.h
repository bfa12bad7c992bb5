#pragma once

// The game picker of the console's main page: a header that switches between the three favourite
// games and the whole catalogue, an animated grid of game tiles, and the options tray of the
// chosen game. Where each tile stands is a plain function of the favourites, so it can be checked
// without drawing.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/selection.h"

namespace vantorel::console_view {

// Tile geometry: 71.333 x 44 tiles 8 px apart, three to a row 230 px wide.
inline constexpr float kTileColumnStep = 79.333336f;
inline constexpr float kTileRowStep = 52;
inline constexpr float kTileLayerWidth = 230;
inline constexpr float kFavoritesHeight = 44;
inline constexpr float kCatalogueHeight = 200;

// One game of the catalogue in the grid.
struct TilePlace {
  std::string_view game;
  std::size_t catalogue_index = 0;
  // Favourites first, in their order; then the other games in catalogue order.
  std::size_t position = 0;
  bool favorite = false;
  bool visible = false;
  float left() const { return static_cast<float>(position % 3) * kTileColumnStep; }
  float top() const { return static_cast<float>(position / 3) * kTileRowStep; }
};

// Every game of the catalogue, in catalogue order, placed for these favourites; names that are not
// in the catalogue are never shown.
std::vector<TilePlace> tile_places(const std::vector<std::string>& favorites, bool show_all);

// The options tray shows for the games with a choice of player count and for the custom deck,
// while the favourites are shown.
bool tray_shown_for(const protocol::Selection& selection, bool show_all);

}  // namespace vantorel::console_view
