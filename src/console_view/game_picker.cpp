/*
 * Builds the picker from the console's state on each render, while the animation values live
 * between renders under string keys. render_game_picker() reserves the grid's animated height with
 * an empty box, puts the tray below it, and lays the tiles over the box as an absolute layer.
 * tile_places() decides where each game belongs, and tile() turns that into a sliding, fading
 * element. The tray needs two things kept in the console: the last selection it showed, so it can
 * fade out with its old rows, and the height its probe measured.
 */
#include "console_view/game_picker.h"

#include <algorithm>
#include <optional>

#include "console_view/custom_deck.h"
#include "console_view/pages.h"
#include "protocol/catalogue.h"
#include "ui/window.h"
#include "widgets/animations.h"
#include "widgets/choice_tiles.h"
#include "widgets/colors.h"
#include "widgets/easing.h"
#include "widgets/focus_navigation.h"
#include "widgets/height_probe.h"
#include "widgets/hover_styles.h"
#include "widgets/icons.h"
#include "widgets/labels.h"
#include "widgets/palette.h"

namespace vantorel::console_view {

namespace {

using console::Console;
using widgets::hex_color;

// Tab order: the header link comes first, then the tiles by grid position, so position 4 gets tab
// index 6.
constexpr int kLinkTab = 1;
constexpr int kFirstTileTab = 2;
// An opacity at or below this counts as fully faded out, and the element is no longer built.
constexpr float kGone = 0.001f;
// The space above the tray is part of its animated height, so it closes together with the tray
// instead of vanishing in one jump.
constexpr float kTrayGap = 8;

const widgets::AnimationSpec kHeadFade{widgets::ease_standard, 180};
const widgets::AnimationSpec kGridHeight{widgets::ease_emphasized, 300};
// A bare duration, not a spec, because tile() builds the spec for each tile with its own stagger.
constexpr float kTileShowMs = 180;
const widgets::AnimationSpec kTileSlide{widgets::ease_emphasized, 300};
const widgets::AnimationSpec kTileHide{widgets::ease_standard, 120};
const widgets::AnimationSpec kTileSelect{widgets::ease_standard, 140};
const widgets::AnimationSpec kTrayShow{widgets::ease_standard, 180, 60};
const widgets::AnimationSpec kTrayHide{widgets::ease_standard, 120};
const widgets::AnimationSpec kTrayHeight{widgets::ease_emphasized, 300};
const widgets::AnimationSpec kTrayGame{widgets::ease_standard, 180};

bool overlay_open(const Console& c) { return c.modal_open(); }

// Keys name the game, not its position, so a tile keeps its animation when the favourites are
// reordered. Part 'x' of "自定义" gives "picker:x:自定义".
std::string tile_key(char part, std::string_view game) {
  return std::string("picker:") + part + ":" + std::string(game);
}

ui::Element header(Console& c, bool focusable, ui::Context<Console>& cx) {
  // The key text changes with the mode, which restarts the fade. Opacity runs from 0.3 to 1, so p
  // = 0.5 gives 0.65, and the swapped title and link text never disappear completely.
  const float p =
      widgets::animate_on_change("picker:head", c.show_all_games ? "all" : "fav", kHeadFade);
  const float fade = 0.3f + 0.7f * p;
  ui::Element content = ui::div().flex_row().items_center().gap(2).opacity(fade);
  if (c.show_all_games) {
    content = std::move(content).child("收起");
  } else {
    content = std::move(content)
                  .child("全部玩法 " + std::to_string(protocol::GAME_NAMES.size()))
                  .child(widgets::icon("icons/right.svg", 12, hex_color(widgets::TEXT_SECONDARY)));
  }
  ui::Element link = widgets::row_hover(
      ui::div()
          .id("all-games")
          .h(24)
          .pl(8)
          .pr(4)
          .rounded(widgets::RADIUS_CHIP)
          .flex_row()
          .items_center()
          .text_size(widgets::FONT_SIZE_CAPTION)
          .font_weight(widgets::FONT_WEIGHT_SEMIBOLD)
          .text_color(hex_color(widgets::TEXT_SECONDARY))
          .cursor_pointer()
          .child(std::move(content))
          .on_click(cx.listener([](Console& c, const ui::ClickEvent&, ui::EventContext&,
                                   ui::Context<Console>& cx) { c.toggle_all_games(cx); })));
  if (focusable) link = widgets::focus_ring(c.focus_visible, std::move(link), kLinkTab);
  return ui::div()
      .h(24)
      .mb(8)
      .flex_row()
      .items_center()
      .justify_between()
      .child(widgets::section_title(c.show_all_games ? "全部玩法" : "常玩").opacity(fade))
      .child(std::move(link));
}

struct DrawnTile {
  ui::Element element;
  int group = 0;  // paint order: 0 fading out, 1 others, 2 favourites, 3 the selected favourite
};

// Returns nothing for a hidden tile that has finished fading. A tile that is still fading is
// returned without click handler or focus ring.
std::optional<DrawnTile> tile(Console& c, const TilePlace& place, std::size_t favorites,
                              bool focusable, ui::Context<Console>& cx) {
  const std::string o_key = tile_key('o', place.game);
  const std::string x_key = tile_key('x', place.game);
  const std::string y_key = tile_key('y', place.game);
  float opacity = 0, x = place.left(), y = place.top();
  if (place.visible) {
    const std::optional<float> before = widgets::animated_value(o_key);
    // A tile coming back from nothing must appear at its place. Its old x and y are dropped before
    // the slides below, or it would glide in from where it last stood.
    if (!before || *before <= kGone) {
      widgets::forget_animation(x_key);
      widgets::forget_animation(y_key);
    }
    // Favourites start at once and the others follow one by one: with 3 favourites, position 3
    // waits 0 ms and position 5 waits 28 ms. The comparison also keeps the unsigned subtraction
    // from wrapping.
    const float stagger =
        14.f * static_cast<float>(place.position > favorites ? place.position - favorites : 0);
    opacity =
        widgets::animate_to(o_key, std::nullopt, 1, {widgets::ease_standard, kTileShowMs, stagger});
    x = widgets::animate_to(x_key, std::nullopt, x, kTileSlide);
    y = widgets::animate_to(y_key, std::nullopt, y, kTileSlide);
  } else {
    opacity = widgets::animate_to(o_key, std::nullopt, 0, kTileHide);
    if (opacity <= kGone) return std::nullopt;
    // A tile on its way out stays where its slide had brought it, rather than heading for the
    // place it has among the new favourites.
    x = widgets::animated_value(x_key).value_or(x);
    y = widgets::animated_value(y_key).value_or(y);
  }
  const bool selected = place.game == c.prefs.selection.game;
  const float s = widgets::animate_to(tile_key('s', place.game), std::nullopt, selected ? 1.f : 0.f,
                                      kTileSelect);
  // The id uses the catalogue index, which does not change when favourites do.
  ui::Element e = widgets::game_tile("game" + std::to_string(place.catalogue_index),
                                     std::string(place.game), s, false)
                      .absolute()
                      .left(x)
                      .top(y)
                      .opacity(opacity);
  if (!place.visible) return DrawnTile{std::move(e), 0};
  // The handler owns a copy of the name because `place` belongs to a vector that is gone once
  // tile_layer() returns.
  e = std::move(e).on_click(
      cx.listener([game = std::string(place.game)](Console& c, const ui::ClickEvent&,
                                                   ui::EventContext&, ui::Context<Console>& cx) {
        c.on_game_tile_click(game, cx);
      }));
  if (focusable)
    e = widgets::focus_ring(c.focus_visible, std::move(e),
                            kFirstTileTab + static_cast<int>(place.position));
  // A selected game that is not a favourite stays in group 1 with the others.
  const int group = !place.favorite ? 1 : selected ? 3 : 2;
  return DrawnTile{std::move(e), group};
}

ui::Element tile_layer(Console& c, float height, bool focusable, ui::Context<Console>& cx) {
  const std::vector<TilePlace> places = tile_places(c.prefs.favorites, c.show_all_games);
  std::vector<DrawnTile> drawn;
  for (const TilePlace& place : places)
    if (auto t = tile(c, place, c.prefs.favorites.size(), focusable, cx))
      drawn.push_back(std::move(*t));
  // Later children are painted over earlier ones, so tiles that cross while sliding overlap by
  // group. The stable sort keeps catalogue order within a group.
  std::stable_sort(drawn.begin(), drawn.end(),
                   [](const DrawnTile& a, const DrawnTile& b) { return a.group < b.group; });
  ui::Element layer = ui::div().absolute().top(0.f).left(0.f).w(kTileLayerWidth).h(height);
  for (DrawnTile& t : drawn) layer = std::move(layer).child(std::move(t.element));
  return layer;
}

// The options tray, or nothing once it has faded out.
std::optional<ui::Element> tray(Console& c, bool focusable, ui::Context<Console>& cx) {
  const bool shown = tray_shown_for(c.prefs.selection, c.show_all_games);
  float opacity = 0;
  if (shown) {
    // Refreshed on every shown frame, so once the tray hides, the rows still show the last
    // selection that had a tray.
    c.picker_tray_cache = c.prefs.selection;
    // Before the first render the fade starts at 1, so a tray that belongs to the opening page is
    // there at once; later ones start from 0.
    opacity = widgets::animate_to("picker:tray-o", c.rendered_once ? 0.f : 1.f, 1, kTrayShow);
  } else {
    if (!c.picker_tray_cache) return std::nullopt;
    opacity = widgets::animate_to("picker:tray-o", std::nullopt, 0, kTrayHide);
  }
  // Written by the height probe below, so this is the height of rows laid out earlier, and 0 until
  // there has been a measurement.
  const float measured = *c.picker_tray_height;
  // False only on the opening frames without a measurement. The tray then takes its natural height
  // in the normal flow, since there is no number to animate to.
  const bool height_mode = measured > 0 || c.rendered_once;
  float height = 0;
  if (height_mode) {
    height = widgets::animate_to("picker:tray-h", std::nullopt, shown ? measured + kTrayGap : 0,
                                 kTrayHeight);
  } else {
    widgets::forget_animation("picker:tray-h");
  }
  // `shown` is tested as well because height and opacity can both still be 0 when the tray opens,
  // and the rows must be built for the probe to measure them.
  if (!(height > 0.5f || opacity > kGone || shown)) return std::nullopt;

  // A copy: the rows may change the kept selection while they are built.
  const protocol::Selection selection = *c.picker_tray_cache;
  const float g =
      shown ? widgets::animate_on_change("picker:tray-game", selection.game, kTrayGame) : 1.f;

  const TrayRowsInput in{selection, shown, !focusable};
  ui::Element content =
      ui::div()
          .flex_col()
          .opacity(g)
          .child(render_tray_rows(c, in, cx))
          .child(
              widgets::height_probe(c.picker_tray_height, cx.weak_entity()).absolute().inset_0());
  ui::Element clip = ui::div().overflow_hidden();
  ui::Element wrapper = ui::div().id("tray").relative().flex_none().opacity(opacity);
  if (height_mode) {
    // Absolute without a bottom edge, the rows keep their full height while the clip grows or
    // shrinks, so the animation does not disturb the measurement. On a change of game they rise
    // from 6 px below: g = 0.5 leaves 3 px.
    content = std::move(content).absolute().top((1 - g) * 6).left(0.f).right(0.f);
    // Rows measured at 100 give a tray of 108 and a clip of 100. While closing, a height of 5
    // would give -3, hence the lower limit of 0.
    clip = std::move(clip).absolute().top(kTrayGap).left(0.f).right(0.f).h(
        std::max(height - kTrayGap, 0.f));
    wrapper = std::move(wrapper).h(height).overflow_hidden();
  } else {
    content = std::move(content).relative();
    clip = std::move(clip).mt(kTrayGap);
  }
  wrapper = std::move(wrapper).child(std::move(clip).child(std::move(content)));
  // The fading rows of the previous game take no clicks.
  if (!shown)
    wrapper =
        std::move(wrapper).child(ui::div().id("tray-cover").absolute().inset_0().block_pointer());
  return wrapper;
}

}  // namespace

std::vector<TilePlace> tile_places(const std::vector<std::string>& favorites, bool show_all) {
  std::vector<TilePlace> places;
  std::size_t others = 0;
  for (std::size_t i = 0; i < protocol::GAME_NAMES.size(); ++i) {
    TilePlace p;
    p.game = protocol::GAME_NAMES[i];
    p.catalogue_index = i;
    auto fav = std::find(favorites.begin(), favorites.end(), p.game);
    p.favorite = fav != favorites.end();
    // With 3 favourites the first other game gets position 3. A favourite missing from the
    // catalogue still counts in size(), so its place in the grid stays empty.
    p.position = p.favorite ? static_cast<std::size_t>(fav - favorites.begin())
                            : favorites.size() + others++;
    p.visible = show_all || p.favorite;
    places.push_back(p);
  }
  return places;
}

bool tray_shown_for(const protocol::Selection& selection, bool show_all) {
  if (show_all) return false;
  return protocol::allowed_player_counts(selection.game).size() > 1 ||
         selection.game == protocol::kCustomGame;
}

ui::Element render_game_picker(Console& c, ui::Window&, ui::Context<Console>& cx) {
  const bool focusable = !overlay_open(c);
  // One row of tiles is 44 high; four rows are 3 * 52 + 44 = 200. The same animated value sizes
  // the empty box and the tile layer, so the tray moves exactly with the grid.
  const float tiles_height =
      widgets::animate_to("picker:tiles-h", std::nullopt,
                          c.show_all_games ? kCatalogueHeight : kFavoritesHeight, kGridHeight);
  ui::Element column =
      ui::div().relative().w_full().flex_col().child(ui::div().flex_none().h(tiles_height));
  if (std::optional<ui::Element> t = tray(c, focusable, cx))
    column = std::move(column).child(std::move(*t));
  // Added after the tray so that tiles still fading out below the first row are painted over it.
  column = std::move(column).child(tile_layer(c, tiles_height, focusable, cx));
  return ui::div()
      .id("game-picker")
      .w_full()
      .flex_col()
      .child(header(c, focusable, cx))
      .child(std::move(column));
}

}  // namespace vantorel::console_view
