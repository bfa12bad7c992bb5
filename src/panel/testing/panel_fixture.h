#pragma once

// A card panel in a headless window for tests and benchmarks: a realistic three-seat game, the
// model the console would build from it, and a recorder of the panel's commands.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "assets/rank_fonts.h"
#include "panel/panel_model.h"
#include "panel/panel_view.h"
#include "ui/testing/test_app.h"

namespace vantorel::panel::testing {

inline std::vector<tracking::PlayRecord> plays(
    std::initializer_list<std::vector<std::int32_t>> cards) {
  std::vector<tracking::PlayRecord> out;
  std::uint64_t seq = 1;
  for (const auto& c : cards) out.push_back(tracking::PlayRecord{c, seq++});
  return out;
}

inline protocol::Rules three_player_rules() {
  protocol::Rules rules;
  rules.player_count = 3;
  rules.hand_count = 17;
  rules.bottom_count = 3;
  return rules;
}

// Game 3 of a session, mid-way: "上" took the bottom cards and every seat has played a while.
inline tracking::GameSnapshot mid_game_snapshot() {
  tracking::GameSnapshot s;
  s.hand_cards.assign(11, 0);
  s.prev_player_history = plays({{0, 0}, {5}, {8, 8, 8, 2}, {}, {11}, {3, 4, 5, 6, 7}});
  s.self_history = plays({{6, 6}, {9}, {}, {12}});
  s.next_player_history = plays({{1}, {7, 7}, {10, 10, 10, 4}, {2}, {}, {13}});
  const std::uint32_t counts[] = {1, 3, 2, 2, 0, 0, 2, 4, 1, 4, 0, 3, 3, 0, 1};
  for (std::int32_t kind = 0; kind < 15; ++kind) {
    s.remaining_cards.push_back(tracking::CardCount{kind, counts[kind]});
  }
  s.game_count = 3;
  s.landlord_position = 2;
  return s;
}

// Later in the same game: more plays than a narrow lane shows on one line.
inline tracking::GameSnapshot late_game_snapshot() {
  tracking::GameSnapshot s = mid_game_snapshot();
  const auto add = [](std::vector<tracking::PlayRecord>& history,
                      std::initializer_list<std::vector<std::int32_t>> cards) {
    for (const auto& c : cards) history.push_back(tracking::PlayRecord{c, history.size() + 1});
  };
  add(s.prev_player_history, {{7}, {9}, {}, {12}});
  add(s.self_history, {{7, 7}, {10, 10}});
  add(s.next_player_history, {{11}, {8, 8}});
  s.hand_cards.assign(9, 0);
  return s;
}

struct GameState {
  prefs::Prefs prefs;
  protocol::Rules rules = three_player_rules();
  tracking::GameSnapshot snapshot = mid_game_snapshot();
  std::string status = "记牌中";
  bool ending = false;
  CaptureStatus capture = CaptureStatus::WindowFrames;
  bool with_snapshot = true;

  PanelModel model() const {
    PanelSource source(prefs);
    source.rules = &rules;
    source.snapshot = with_snapshot ? &snapshot : nullptr;
    source.status = status;
    source.ending = ending;
    source.capture_status = capture;
    return build_panel_model(source);
  }
};

// Collects the panel's commands in the order emitted.
struct CommandLog {
  std::vector<PanelCommand> commands;
  ui::Subscription subscription;
};

class PanelWindow {
 public:
  // Opens a window of `size` (transparent, as the console opens the panel, when asked) with a
  // panel in `mode`, and pushes `model`.
  PanelWindow(ui::testing::TestApp& t, ui::Size size, PanelStyle mode, bool flip,
              const PanelModel& model, bool transparent = false)
      : t_(t) {
    assets::register_rank_fonts(t.app());
    ui::WindowOptions options;
    options.size = size;
    if (transparent) options.background = ui::WindowBackground::transparent;
    auto handle = t.app().open_window(options, [&](ui::Window&, ui::App& app) {
      panel_ = app.new_entity<Panel>([&](ui::Context<Panel>&) {
        return Panel(mode, flip, label_only_lanes(seat_table(nullptr)), std::nullopt, 0, "");
      });
      return panel_;
    });
    window_ = t.app().window(*handle);
    log_ = t.app().new_entity_value(CommandLog{});
    log_.update(t.app(), [&](CommandLog& log, ui::Context<CommandLog>& cx) {
      log.subscription = cx.subscribe<PanelCommand>(
          panel_, [](CommandLog& l, ui::Entity<Panel>, const PanelCommand& c,
                     ui::Context<CommandLog>&) { l.commands.push_back(c); });
    });
    update([&](Panel& p, ui::Context<Panel>& cx) { p.apply_model(model, cx); });
  }

  template <class F>
  void update(F&& f) {
    panel_.update(t_.app(), std::forward<F>(f));
    t_.run_until_idle();
  }
  void dock(const DockEvent& event) {
    update([&](Panel& p, ui::Context<Panel>& cx) { p.apply_dock_event(event, cx); });
  }

  ui::Window& window() { return *window_; }
  const Panel& panel() const { return panel_.read(t_.app()); }
  const PanelState& state() const { return panel().state(); }
  const std::vector<PanelCommand>& commands() const { return log_.read(t_.app()).commands; }
  ui::Entity<Panel> entity() const { return panel_; }

 private:
  ui::testing::TestApp& t_;
  ui::Entity<Panel> panel_;
  ui::Entity<CommandLog> log_;
  ui::Window* window_ = nullptr;
};

}  // namespace vantorel::panel::testing
