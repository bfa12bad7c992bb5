// The AI rules dialog: switches of the combinations the game allows, edited on a working copy
// that reaches the preferences only when saved.

#include <string>

#include "console_view/shell_parts.h"
#include "protocol/ai_rules.h"
#include "widgets/buttons.h"
#include "widgets/choice_tiles.h"
#include "widgets/colors.h"
#include "widgets/labels.h"
#include "widgets/palette.h"

namespace vantorel::console_view {

namespace {

// Just the comparison with All leaves this file: the click handler turns the preset into a bool,
// so Classic reaches the console as false.
enum class RulesPreset : std::uint8_t { Classic = 0, All = 1 };

// Takes its strings by value and moves them into the element. With flex_1 the two cards of the row
// share its width equally.
ui::Element preset_card(std::string id, std::string title, std::string description,
                        RulesPreset preset, ConsoleContext& cx) {
  return ui::div()
      .id(std::move(id))
      .flex_1()
      .h(54)
      .px(12)
      .rounded(10)
      .bg(widgets::hex_color(widgets::FILL_SUBTLE))
      .flex_col()
      .justify_center()
      .cursor_pointer()
      .child(ui::div()
                 .text_size(13)
                 .font_weight(widgets::FONT_WEIGHT_SEMIBOLD)
                 .child(std::move(title)))
      .child(ui::div()
                 .text_size(11)
                 .text_color(widgets::hex_color(widgets::TEXT_SECONDARY))
                 .child(std::move(description)))
      .on_click(cx.listener(
          [preset](Console& c, const ui::ClickEvent&, ui::EventContext&, ConsoleContext& cx) {
            // Changes the working copy that the tiles are drawn from. The preferences stay as they
            // are until the save button is clicked.
            c.apply_rule_preset(preset == RulesPreset::All, cx);
          }));
}

ui::Element presets(ConsoleContext& cx) {
  return ui::div()
      .flex_col()
      .gap(8)
      .child(widgets::section_title("预设规则"))
      .child(
          ui::div()
              .flex_row()
              .gap(10)
              .child(preset_card("preset-classic", "经典规则", "常见牌型组合", RulesPreset::Classic,
                                 cx))
              .child(preset_card("preset-all", "宽松规则", "包含所有牌型", RulesPreset::All, cx)));
}

// Draws one titled group of tiles. It reads the working copy and never writes it: a click goes to
// the console, which toggles the key. `group_index` is the group's position in the game's list and
// is needed to build the tile ids.
ui::Element rule_group(const protocol::AiRuleGroup& group, std::size_t group_index,
                       const std::map<std::string, bool>& edit, ConsoleContext& cx) {
  ui::Element tiles = ui::div().flex_row().flex_wrap().gap(8);
  for (std::size_t i = 0; i < group.rules.size(); ++i) {
    const protocol::AiRuleOption& rule = group.rules[i];
    // A key missing from the working copy counts as off. find() is used because operator[] would
    // insert the key and does not work on a const map.
    const auto it = edit.find(std::string(rule.key));
    const bool on = it != edit.end() && it->second;
    // Each group owns 16 ids, so tiles of different groups cannot clash while a group has at most
    // 16 rules. Group 0 starts at rule0, group 1 at rule16, and the second rule of group 2 is 2 *
    // 16 + 1, rule33. The tests find tiles by these ids.
    const std::string tile_id = "rule" + std::to_string(group_index * 16 + i);
    // The handler keeps its own copy of the key because it runs on a later click, after this
    // render has returned.
    tiles.child(
        widgets::rule_option(tile_id, std::string(rule.label), on)
            .on_click(cx.listener([key = std::string(rule.key)](
                                      Console& c, const ui::ClickEvent&, ui::EventContext&,
                                      ConsoleContext& cx) { c.toggle_edit_rule(key, cx); })));
  }
  return ui::div()
      .flex_col()
      .gap(8)
      .child(widgets::section_title(std::string(group.title)))
      .child(std::move(tiles));
}

}  // namespace

// Call this only while `rules_edit` holds a value: it is dereferenced for each group without a
// check. The title and the groups both come from the selected game in the preferences.
ui::Element render_rules_layer(Console& c, ConsoleContext& cx) {
  const std::string& game = c.prefs.selection.game;
  ui::Element body = ui::div().mt(18).flex_col().gap(16);
  // The preset cards are offered for this one game; any other selection goes straight to its rule
  // groups.
  if (game == "跑得快") body.child(presets(cx));
  const auto groups = protocol::ai_rule_groups(game);
  for (std::size_t g = 0; g < groups.size(); ++g)
    body.child(rule_group(groups[g], g, *c.rules_edit, cx));

  // The title has to stay the dialog's first child, since the tests read it from there.
  ui::Element dialog =
      ui::div()
          .id("rules-dialog")
          .w(380)
          .p(22)
          .rounded(14)
          .bg(widgets::hex_color(widgets::SURFACE))
          .shadow(large_shadow())
          .flex_col()
          .child(
              ui::div().text_size(18).font_weight(widgets::FONT_WEIGHT_BOLD).child(game + "规则"))
          .child(ui::div()
                     .mt(6)
                     .text_size(12)
                     .text_color(widgets::hex_color(widgets::TEXT_SECONDARY))
                     .child("请与游戏里的规则保持一致，AI 才能正确推算出牌。"))
          .child(std::move(body))
          .child(ui::div()
                     .mt(22)
                     .flex_row()
                     .gap(10)
                     .child(widgets::button("rules-cancel", "取消", widgets::ButtonKind::Secondary)
                                .flex_1()
                                .h(42)
                                .on_click(cx.listener(
                                    [](Console& c, const ui::ClickEvent&, ui::EventContext&,
                                       ConsoleContext& cx) { c.cancel_rules_dialog(cx); })))
                     .child(widgets::button("rules-save", "保存", widgets::ButtonKind::Primary)
                                .flex_1()
                                .h(42)
                                .on_click(cx.listener(
                                    [](Console& c, const ui::ClickEvent&, ui::EventContext&,
                                       ConsoleContext& cx) { c.save_rules_edit(cx); }))));
  // The backdrop gets no click handler here, so a click beside the dialog does not close it. The
  // cancel and save buttons are the ways out that this layer offers.
  return backdrop(true).id("rules-backdrop").child(std::move(dialog));
}

}  // namespace vantorel::console_view
