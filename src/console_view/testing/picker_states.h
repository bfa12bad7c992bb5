#pragma once

// Test support: the game picker's and the count menu's states as a user reaches them, shared by
// the golden dumps and the pictures for a person to look at.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console_view/testing/picker_fixture.h"
#include "protocol/selection.h"

namespace vantorel::console_view::testing {

struct PickerState {
  std::string name;
  std::function<void(prefs::Prefs&)> prefs;
  // What the user does once the console is up; the animations have finished afterwards.
  std::function<void(PickerFixture&)> reach;
};

// Clicks the element and lets every animation finish; a missing element fails the test.
inline void click_settled(PickerFixture& f, std::string_view path) {
  f.t.run_until_idle();
  if (!f.t.click(f.window(), path)) ADD_FAILURE() << "nothing to click at " << path;
  f.settle();
}

inline std::vector<PickerState> picker_states() {
  auto none = [](PickerFixture&) {};
  return {
      {"favorites", {}, none},
      {"all_games", {}, [](PickerFixture& f) { click_settled(f, "all-games"); }},
      {"two_players", {}, [](PickerFixture& f) { click_settled(f, "people0"); }},
      {"pao_de_kuai", {}, [](PickerFixture& f) { click_settled(f, "game1"); }},
      {"no_options",
       {},
       [](PickerFixture& f) {
         click_settled(f, "all-games");
         click_settled(f, "game8");  // 三打一
       }},
      {"custom", select_custom, none},
      {"custom_edited",
       [](prefs::Prefs& p) {
         select_custom(p);
         p.selection.people = 3;
         p.selection.custom.counts[2] = 0;   // "5" unused
         p.selection.custom.counts[11] = 5;  // some of the aces
         p.selection.custom.auto_hand = false;
         p.selection.custom.hand = 17;
         p.selection.custom.bottom = 3;
       },
       none},
      {"rule_error",
       [](prefs::Prefs& p) {
         select_custom(p);
         p.selection.custom.auto_hand = false;
         p.selection.custom.hand = 0;
       },
       none},
      {"count_menu_rank", select_custom, [](PickerFixture& f) { click_settled(f, "rank12"); }},
      {"count_menu_joker", select_custom, [](PickerFixture& f) { click_settled(f, "rank0"); }},
      {"count_menu_hand", select_custom, [](PickerFixture& f) { click_settled(f, "hand"); }},
      {"count_menu_bottom", select_custom, [](PickerFixture& f) { click_settled(f, "bottom"); }},
      {"overlay_open",
       {},
       [](PickerFixture& f) {
         f.act([](console::Console& c, auto& cx) {
           c.open_rules_dialog("斗地主");
           cx.notify();
         });
         f.settle();
       }},
      {"keyboard_focus",
       {},
       [](PickerFixture& f) {
         f.t.key(f.window(), "tab");
         f.t.key(f.window(), "tab");
         f.settle();
       }},
  };
}

}  // namespace vantorel::console_view::testing
