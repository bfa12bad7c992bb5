// What one snapshot push costs the card panel: the console builds the model from the game state,
// hands it to the panel, and the panel window renders, lays out and paints the new frame. The
// side layout shows three lanes full of plays; the corner layout clips its lanes to one line.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <functional>
#include <vector>

#include "panel/testing/panel_fixture.h"

namespace {

using namespace vantorel;
using panel::testing::GameState;
using panel::testing::PanelWindow;

// A long game: every seat has recorded a dozen plays, so the side lanes wrap onto several lines.
tracking::GameSnapshot full_lanes_snapshot(std::uint64_t game) {
  tracking::GameSnapshot s = panel::testing::mid_game_snapshot();
  const std::vector<std::vector<std::int32_t>> more = {{7, 7},          {9}, {4, 5, 6, 7, 8}, {12},
                                                       {10, 10, 10, 1}, {3}, {11, 11},        {13}};
  for (auto* history : {&s.prev_player_history, &s.self_history, &s.next_player_history}) {
    for (const auto& cards : more) {
      history->push_back(tracking::PlayRecord{cards, history->size() + 1});
    }
  }
  s.game_count = game;
  return s;
}

void push_and_draw(benchmark::State& state, panel::PanelStyle mode, ui::Size size,
                   const std::function<void(PanelWindow&)>& dock) {
  ui::testing::TestApp t;
  GameState game;
  game.snapshot = full_lanes_snapshot(3);
  PanelWindow window(t, size, mode, false, game.model());
  dock(window);
  QImage image(static_cast<int>(size.width), static_cast<int>(size.height),
               QImage::Format_ARGB32_Premultiplied);
  // Two snapshots in turn, so that every push changes what the panel shows.
  const tracking::GameSnapshot snapshots[] = {full_lanes_snapshot(3), full_lanes_snapshot(4)};
  std::size_t turn = 0;
  for (auto _ : state) {
    game.snapshot = snapshots[turn++ % 2];
    const panel::PanelModel model = game.model();
    window.entity().update(
        t.app(), [&](panel::Panel& p, ui::Context<panel::Panel>& cx) { p.apply_model(model, cx); });
    t.app().flush_effects();
    window.window().prepare_frame();
    QPainter painter(&image);
    window.window().paint(painter);
  }
  state.counters["renders"] = static_cast<double>(window.window().stats().renders);
}

void BM_SidePanelSnapshotPush(benchmark::State& state) {
  push_and_draw(state, panel::PanelStyle::Side, {300, 620}, [](PanelWindow&) {});
}
BENCHMARK(BM_SidePanelSnapshotPush)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_CornerPanelSnapshotPush(benchmark::State& state) {
  push_and_draw(state, panel::PanelStyle::Corner, {670, 70}, [](PanelWindow& w) {
    w.dock(panel::DockEvent{panel::DockEvent::Scale{false, 0.8f, 838}});
  });
}
BENCHMARK(BM_CornerPanelSnapshotPush)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
