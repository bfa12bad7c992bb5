// Pictures of the card panel in each layout, written into the build folder for a person to look
// at, with a few pixel checks of what a picture must show.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "board/testing/screenshot.h"
#include "panel/corner_scale.h"
#include "panel/corner_size.h"
#include "panel/testing/panel_fixture.h"

namespace vantorel::panel {
namespace {

using testing::GameState;
using testing::PanelWindow;

constexpr float kShotScale = 2;
constexpr int kMargin = 32;  // device pixels around the window

// The corner panel floats over the game's table; docked panels sit on the desktop beside it.
QImage shoot(ui::testing::TestApp& t, PanelWindow& panel, const std::string& name, QRgb backdrop) {
  panel.window().set_scale_factor(kShotScale);
  QImage image = t.screenshot(panel.window());
  EXPECT_TRUE(
      board::testing::save_picture(board::testing::on_backdrop({image}, backdrop, kMargin), name))
      << name;
  return image;
}

QColor pixel_at(const QImage& image, float x, float y) {
  return image.pixelColor(static_cast<int>(x * kShotScale), static_cast<int>(y * kShotScale));
}

// The corner window as the dock thread sizes it for a 1280 × 720 game at the default prefs.
struct CornerWindow {
  CornerScale scale;
  ui::Size size;
};
CornerWindow corner_window(const GameState& game, bool interactive) {
  const auto model = game.model();
  const float base = corner_base_height(corner_seat_count(&game.rules));
  const std::uint64_t columns =
      board::board_columns(game.prefs.hide_finished, model.remaining).size();
  const CornerScale s = corner_scale(game.prefs.corner_lanes, base, game.prefs.corner_scale,
                                     game.prefs.corner_rack_only, columns, 1280, 720);
  return {
      s,
      {std::round(s.base_width * s.scale), std::round(base * s.scale + (interactive ? 60 : 20))}};
}

TEST(PanelScreenshot, SideLayoutWithThreeSeats) {
  ui::testing::TestApp t;
  GameState game;
  PanelWindow panel(t, {300, 620}, PanelStyle::Side, false, game.model(), true);
  const QImage image = shoot(t, panel, "panel_side.png", board::testing::kDesktopBackdrop);
  // The header's mark, a light face of a rank still out, and the panel's dark body.
  EXPECT_EQ(pixel_at(image, 23, 22), QColor(0x23, 0x83, 0xE2));
  EXPECT_EQ(pixel_at(image, 150, 480), QColor(0x17, 0x19, 0x1E));
  // The rounded top-right corner leaves the window transparent there.
  EXPECT_EQ(pixel_at(image, 299.5f, 0.5f).alpha(), 0);
}

TEST(PanelScreenshot, SideLayoutReconnectingOnTheLeft) {
  ui::testing::TestApp t;
  GameState game;
  game.status = "连接中断，正在恢复本局";
  PanelWindow panel(t, {300, 620}, PanelStyle::Side, true, game.model(), true);
  shoot(t, panel, "panel_side_reconnecting.png", board::testing::kDesktopBackdrop);
}

TEST(PanelScreenshot, SideLayoutBeforeTheHandIsSeen) {
  ui::testing::TestApp t;
  GameState game;
  game.snapshot.hand_cards.clear();
  game.capture = CaptureStatus::WaitingFirstFrame;
  PanelWindow panel(t, {300, 620}, PanelStyle::Side, false, game.model(), true);
  shoot(t, panel, "panel_side_waiting.png", board::testing::kDesktopBackdrop);
}

TEST(PanelScreenshot, FoldedSideTab) {
  ui::testing::TestApp t;
  GameState game;
  PanelWindow panel(t, {28, 200}, PanelStyle::Side, false, game.model(), true);
  // No room beside the game: the dock shows the thin tab.
  panel.dock(DockEvent{DockEvent::Layout{PanelStyle::Side, false, true}});
  shoot(t, panel, "panel_side_tab.png", board::testing::kDesktopBackdrop);
}

TEST(PanelScreenshot, EdgeLayoutBelowTheGame) {
  ui::testing::TestApp t;
  GameState game;
  game.prefs.hide_finished = true;
  PanelWindow panel(t, {1000, 84}, PanelStyle::Edge, false, game.model(), true);
  shoot(t, panel, "panel_edge.png", board::testing::kDesktopBackdrop);
}

TEST(PanelScreenshot, FoldedEdgeBarAboveTheGame) {
  ui::testing::TestApp t;
  GameState game;
  PanelWindow panel(t, {180, 28}, PanelStyle::Edge, true, game.model(), true);
  panel.update([](Panel& p, ui::Context<Panel>& cx) { p.set_collapsed(true, cx); });
  shoot(t, panel, "panel_edge_bar.png", board::testing::kDesktopBackdrop);
}

TEST(PanelScreenshot, CornerFullLayoutLateInTheGame) {
  ui::testing::TestApp t;
  GameState game;
  game.snapshot = testing::late_game_snapshot();
  game.prefs.corner_lanes = 200;  // narrow lanes keep only the newest plays
  const CornerWindow corner = corner_window(game, false);
  PanelWindow panel(t, corner.size, PanelStyle::Corner, false, game.model(), true);
  panel.dock(DockEvent{
      DockEvent::Scale{corner.scale.forced_rack, corner.scale.scale, corner.scale.base_width}});
  shoot(t, panel, "panel_corner.png", board::testing::kTableBackdrop);
}

TEST(PanelScreenshot, CornerTakingTheMouseWithItsToolbar) {
  ui::testing::TestApp t;
  GameState game;
  const CornerWindow corner = corner_window(game, true);
  PanelWindow panel(t, corner.size, PanelStyle::Corner, false, game.model(), true);
  panel.dock(DockEvent{
      DockEvent::Scale{corner.scale.forced_rack, corner.scale.scale, corner.scale.base_width}});
  panel.dock(DockEvent{DockEvent::Hover{false, true}});
  shoot(t, panel, "panel_corner_interactive.png", board::testing::kTableBackdrop);
}

TEST(PanelScreenshot, CornerRackOnly) {
  ui::testing::TestApp t;
  GameState game;
  game.prefs.corner_rack_only = true;
  const CornerWindow corner = corner_window(game, true);
  PanelWindow panel(t, corner.size, PanelStyle::Corner, true, game.model(), true);
  panel.dock(DockEvent{
      DockEvent::Scale{corner.scale.forced_rack, corner.scale.scale, corner.scale.base_width}});
  panel.dock(DockEvent{DockEvent::Hover{false, true}});
  shoot(t, panel, "panel_corner_rack_only.png", board::testing::kTableBackdrop);
}

}  // namespace
}  // namespace vantorel::panel
