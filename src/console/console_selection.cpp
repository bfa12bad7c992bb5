// What is tracked: the game, the player count, the rule option, the custom deck with its count
// menu, and the AI rule switches of the rules dialog. Every accepted change is committed:
// normalised, saved, pushed to the panel, redrawn.

#include <algorithm>
#include <chrono>

#include "console/console.h"
#include "console/console_tasks.h"
#include "protocol/ai_rules.h"

namespace vantorel::console {

namespace {
constexpr auto kCountMenuCloseDelay = std::chrono::milliseconds(140);
constexpr std::size_t kFavorites = 3;

bool rule_on_by_default(std::string_view key) {
  static const prefs::Prefs defaults = prefs::Prefs::defaults();
  return defaults.ai_rule_enabled(key);
}
}  // namespace

ui::Task count_menu_close_task(WeakConsole weak, ui::App& app, std::uint64_t serial) {
  co_await app.timer(kCountMenuCloseDelay);
  weak.update(app, [&](Console& c, ui::Context<Console>& cx) {
    // A menu closed, reopened or edited again since carries another stamp.
    if (c.count_menu && c.count_menu->stamp == serial) {
      c.count_menu->closing = true;
      cx.notify();
    }
  });
}

void Console::commit_prefs(ui::Context<Console>& cx) {
  prefs.normalize();
  ports_.prefs->save(prefs);
  push_panel(cx);
  cx.notify();
}

void Console::select_game(std::string_view name, ui::Context<Console>& cx) {
  if (round) return;
  if (show_all_games) {
    auto& favorites = prefs.favorites;
    if (std::find(favorites.begin(), favorites.end(), name) == favorites.end()) {
      favorites.insert(favorites.begin(), std::string(name));
      if (favorites.size() > kFavorites) favorites.resize(kFavorites);
    }
    show_all_games = false;
  }
  if (name != prefs.selection.game) prefs.switch_game(name);
  commit_prefs(cx);
}

void Console::on_game_tile_click(std::string_view name, ui::Context<Console>& cx) {
  if (modal_open()) return;
  select_game(name, cx);
}

void Console::set_people(std::uint32_t people, ui::Context<Console>& cx) {
  if (round) return;
  prefs.selection = prefs.selection.with_people(people);
  commit_prefs(cx);
}

void Console::set_rule(std::string_view rule, ui::Context<Console>& cx) {
  if (round) return;
  prefs.selection = prefs.selection.with_rule(rule);
  commit_prefs(cx);
}

void Console::set_decks(std::uint32_t decks, ui::Context<Console>& cx) {
  if (round) return;
  if (decks < 1 || decks > 2) return;
  const protocol::Custom& current = prefs.selection.custom;
  if (decks == current.decks) return;
  protocol::Custom fresh = current;
  fresh.decks = decks;
  for (std::size_t kind = 0; kind < protocol::kCardKinds; ++kind)
    fresh.counts[kind] = kind < 13 ? 4 * decks : decks;
  // Earlier per-kind edits are dropped; the bottom and the automatic hand stay.
  if (fresh.auto_hand)
    fresh.hand = protocol::automatic_hand(fresh.counts, fresh.bottom, prefs.selection.people);
  prefs.selection = prefs.selection.with_custom(fresh);
  commit_prefs(cx);
}

void Console::edit_custom_counts(std::uint8_t kind, std::uint8_t index, bool has_value,
                                 std::uint32_t value, ui::Context<Console>& cx) {
  if (!round) {
    protocol::Custom& custom = prefs.selection.custom;
    switch (kind) {
      case CountTarget::kRank:
        if (has_value && index < protocol::kCardKinds) custom.counts[index] = value;
        break;
      case CountTarget::kHand:
        if (has_value) {
          custom.hand = value;
          custom.auto_hand = false;
        } else {
          custom.auto_hand = true;
        }
        break;
      case CountTarget::kBottom:
        if (has_value) custom.bottom = value;
        break;
      default:
        break;
    }
    // Computed without wrapping when the bottom exceeds the deck: the hand is then 1.
    if (custom.auto_hand)
      custom.hand = protocol::automatic_hand(custom.counts, custom.bottom, prefs.selection.people);
    commit_prefs(cx);
  }
  // The menu closes 140 ms after a choice, also during a round.
  ++count_menu_serial;
  if (count_menu) count_menu->stamp = count_menu_serial;
  count_menu_close_task(cx.weak_entity(), cx.app(), count_menu_serial);
  cx.notify();
}

void Console::open_rules_dialog(std::string_view game) {
  std::map<std::string, bool> edit;
  for (const auto& group : protocol::ai_rule_groups(game))
    for (const auto& rule : group.rules)
      edit[std::string(rule.key)] = prefs.ai_rule_enabled(rule.key);
  rules_edit = std::move(edit);
}

void Console::on_ai_rules_click(std::string_view game, ui::Context<Console>& cx) {
  if (round) return;
  open_rules_dialog(game);
  cx.notify();
}

void Console::toggle_edit_rule(std::string_view key, ui::Context<Console>& cx) {
  if (rules_edit)
    if (auto it = rules_edit->find(std::string(key)); it != rules_edit->end())
      it->second = !it->second;
  cx.notify();
}

void Console::apply_rule_preset(bool all, ui::Context<Console>& cx) {
  if (rules_edit)
    for (auto& [key, on] : *rules_edit) on = all || rule_on_by_default(key);
  cx.notify();
}

void Console::cancel_rules_dialog(ui::Context<Console>& cx) {
  rules_edit.reset();
  cx.notify();
}

void Console::save_rules_edit(ui::Context<Console>& cx) {
  auto edit = std::exchange(rules_edit, std::nullopt);
  if (!edit) {
    cx.notify();
    return;
  }
  // Keys of the other game stay as stored.
  for (const auto& [key, on] : *edit) prefs.ai_rules[key] = on;
  commit_prefs(cx);
}

}  // namespace vantorel::console
