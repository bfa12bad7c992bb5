/*
 * Builds the tray's option rows for the selected game and, for the custom game, the deck editor
 * with its fifteen card chips and two dropdowns. render_tray_rows is the entry and calls
 * render_custom_editor, which lays out the chips and dropdowns. Rendering reads the selection
 * passed in, while clicks go to the console's methods. Chips and dropdowns each carry a probe that
 * stores their laid-out bounds in the console, where the count menu finds its anchor. Looks and
 * texts are animated under string keys, so two elements must not share one.
 */
#include "console_view/custom_deck.h"

#include <cmath>

#include "board/rank_font.h"
#include "console_view/count_menu.h"
#include "protocol/catalogue.h"
#include "ui/window.h"
#include "widgets/animations.h"
#include "widgets/colors.h"
#include "widgets/containers.h"
#include "widgets/easing.h"
#include "widgets/focus_navigation.h"
#include "widgets/hover_styles.h"
#include "widgets/icons.h"
#include "widgets/labels.h"
#include "widgets/palette.h"
#include "widgets/segmented_control.h"

namespace vantorel::console_view {

namespace {

using console::Console;
using console::CountTarget;
using widgets::hex_color;

// Tab indexes rise in the order the rows are stacked, so a row moved or added in render_tray_rows
// needs its number changed here as well.
constexpr int kDecksTabBase = 16;
constexpr int kPeopleTabBase = 20;
constexpr int kRuleTabBase = 24;
// The fifteen chips add their grid position to this base and fill 28 to 42. The hand dropdown
// follows at 43, so one more chip would collide with it.
constexpr int kChipTabBase = 28;
constexpr int kHandTab = 43;
constexpr int kBottomTab = 44;

const widgets::AnimationSpec kTextChange{widgets::ease_emphasized, 160};
const widgets::AnimationSpec kUsed{widgets::ease_standard, 180};
const widgets::AnimationSpec kOpenLook{widgets::ease_standard, 140};

// A menu that is fading out counts as closed, so its chip starts returning to the normal look
// together with the fade and not after it.
bool menu_open_on(const Console& c, CountTarget target) {
  return c.count_menu && c.count_menu->target == target && !c.count_menu->closing;
}

// Ranks, kinds 0 to 12, have four cards in a deck and the two jokers one: with two decks that is 8
// and 2.
std::uint32_t full_count(std::uint8_t kind, const protocol::Custom& custom) {
  return kind < 13 ? 4 * custom.decks : custom.decks;
}

// Rows of a fading tray take no clicks (a cover lies over them), so they take no focus either.
bool focusable(const TrayRowsInput& in) { return in.shown && !in.overlay_open; }

// When focus is not allowed the element is returned untouched, with no ring and no tab index, but
// it is still drawn.
ui::Element tab_stop(const Console& c, bool allowed, ui::Element e, int index) {
  if (!allowed) return e;
  return widgets::focus_ring(c.focus_visible, std::move(e), index);
}

// Draws one chip of the grid. Its id and tab index come from the position, while its animation
// keys, label and menu target come from the card kind.
ui::Element rank_chip(Console& c, const TrayRowsInput& in, std::size_t position,
                      ui::Context<Console>& cx) {
  const std::uint8_t kind = chip_kind_at(position);
  const protocol::Custom& custom = in.selection.custom;
  const std::uint32_t count = custom.counts[kind];
  const bool used = count != 0;
  const CountTarget target = CountTarget::rank(kind);
  const bool open = menu_open_on(c, target);
  const std::string k = std::to_string(kind);
  // Two separate blends, since a chip can be unused and open at once: u moves the fill and text
  // colour between unused and used, o darkens the border while the menu is open.
  const float u = widgets::animate_to("rank:used:" + k, std::nullopt, used ? 1.f : 0.f, kUsed);
  const float o = widgets::animate_to("rank:open:" + k, std::nullopt, open ? 1.f : 0.f, kOpenLook);

  // The relative position makes the chip the frame for the probe placed absolutely inside it.
  // Equal flex with no minimum width lets the five chips of a row share the space evenly, whatever
  // their text.
  ui::Element chip =
      ui::div()
          .id("rank", static_cast<long long>(position))
          .relative()
          .flex_1()
          .min_w_0()
          .h(40)
          .rounded(widgets::RADIUS_CONTROL)
          .border_1()
          .border_color(widgets::mix_color(hex_color(widgets::BORDER), hex_color(widgets::INK), o))
          .bg(widgets::mix_color(hex_color(widgets::FILL_SUBTLE), hex_color(widgets::SURFACE), u))
          .text_color(
              widgets::mix_color(hex_color(widgets::TEXT_SECONDARY), hex_color(widgets::INK), u))
          .flex_col()
          .items_center()
          .justify_center()
          .gap(2)
          .cursor_pointer();
  // The dashed border marks a kind left out of the deck, but gives way to the solid one while the
  // menu is open.
  if (!used && !open) chip = std::move(chip).border_dashed();
  if (!open) chip = widgets::dropdown_hover(std::move(chip));

  ui::Element label = board::with_font(
      ui::div().text_size(widgets::FONT_SIZE_LARGE).line_height(1.0f).child(card_kind_label(kind)),
      board::rank_font(board::kRankFaceWeight, true));
  // Dark text singles out a count between nothing and the full number, such as 5 of 8. Both 0 and
  // 8 stay grey, and so does a count above the full number.
  const bool partial = count > 0 && count < full_count(kind, custom);
  ui::Element count_line =
      ui::div()
          .font_family(std::string(widgets::FONT_FAMILY_DIGITS))
          .text_size(widgets::FONT_SIZE_CAPTION)
          .line_height(1.1f)
          .text_color(hex_color(partial ? widgets::INK : widgets::TEXT_SECONDARY))
          .child(animated_text("rank:count:" + k, used ? std::to_string(count) + " 张" : "不用"));

  // The target is captured by value because the click comes long after this function has returned.
  // The console and context used in the handler are the ones passed to it, not the ones of this
  // render.
  chip = std::move(chip)
             .child(std::move(label))
             .child(std::move(count_line))
             .child(count_anchor_probe(c, target, cx))
             .on_click(cx.listener(
                 [target](Console& c, const ui::ClickEvent&, ui::EventContext&,
                          ui::Context<Console>& cx) { c.toggle_count_menu(target, cx); }));
  return tab_stop(c, focusable(in), std::move(chip), kChipTabBase + static_cast<int>(position));
}

// Shared by the hand and bottom dropdowns. The name serves as element id and as the ending of both
// animation keys, so it has to differ between dropdowns.
ui::Element count_dropdown(Console& c, const TrayRowsInput& in, const std::string& name,
                           std::string value, CountTarget target, int tab_index,
                           ui::Context<Console>& cx) {
  const float p = widgets::animate_to("count:open:" + name, std::nullopt,
                                      menu_open_on(c, target) ? 1.f : 0.f, kOpenLook);
  ui::Element box =
      ui::div()
          .id(name)
          .relative()
          .h(30)
          .pl(12)
          .pr(8)
          .rounded(widgets::RADIUS_CONTROL)
          .bg(hex_color(widgets::SURFACE))
          .border_1()
          .border_color(widgets::mix_color(hex_color(widgets::BORDER), hex_color(widgets::INK), p))
          .flex_row()
          .items_center()
          .gap(6)
          .cursor_pointer()
          .font_family(std::string(widgets::FONT_FAMILY_DIGITS))
          .text_size(widgets::FONT_SIZE_BODY)
          // The value takes the free width, so the arrow stands at the right end as in any
          // dropdown.
          .child(animated_text("count:text:" + name, std::move(value)).flex_1())
          .child(widgets::icon("icons/down.svg", 12, hex_color(widgets::TEXT_SECONDARY)))
          .child(count_anchor_probe(c, target, cx))
          .on_click(
              cx.listener([target](Console& c, const ui::ClickEvent&, ui::EventContext&,
                                   ui::Context<Console>& cx) { c.toggle_count_menu(target, cx); }));
  // Hover is applied here whether or not the menu is open, unlike on the rank chips. The tab stop
  // comes last and wraps the finished box.
  return tab_stop(c, focusable(in), widgets::dropdown_hover(std::move(box)), tab_index);
}

// Compares both position and size, as the menu is centred on the chip and a wider chip shifts it
// too. Differences up to half a pixel are ignored. The comparison is with the last stored bounds,
// so two steps of 0.3 px add up to 0.6 and do count.
bool moved(const ui::Bounds& a, const ui::Bounds& b) {
  return std::fabs(a.left() - b.left()) > 0.5f || std::fabs(a.top() - b.top()) > 0.5f ||
         std::fabs(a.size.width - b.size.width) > 0.5f ||
         std::fabs(a.size.height - b.size.height) > 0.5f;
}

}  // namespace

// Shows a text that rises into place when it changes. The progress p drives both offset and
// opacity: at 0.4 the text sits (1 - 0.4) * 5 = 3 px low at 40% opacity, and at 1 it stands in
// place, fully opaque. The key ties the text to its previous value between renders.
ui::Element animated_text(const std::string& key, std::string text) {
  const float p = widgets::animate_on_change(key, text, kTextChange);
  return ui::div().relative().top((1 - p) * 5).opacity(p).child(std::move(text));
}

ui::Element editor_row(std::string label, ui::Element control) {
  return ui::div()
      .flex_row()
      .h(32)
      .items_center()
      .child(ui::div()
                 .flex_none()
                 .text_size(widgets::FONT_SIZE_BODY)
                 .text_color(hex_color(widgets::TEXT_SECONDARY))
                 .child(std::move(label)))
      // A column, so the control takes the box's whole width.
      .child(ui::div().flex_1().min_w_0().flex_col().child(std::move(control)));
}

// Gives the deck's total and, when some cards stay undealt, how many. With 108 cards, four
// players, a hand of 20 and a bottom of 8, 88 are dealt and 20 are left over.
std::string custom_pool_text(const protocol::Selection& selection) {
  const protocol::Custom& custom = selection.custom;
  // Sums are kept in 64 bits because a settings file can hold a huge hand: four players times
  // 4,000,000,000 cards would overflow 32 bits.
  const std::uint64_t sum = protocol::card_total(custom.counts);
  const std::uint64_t dealt =
      std::uint64_t{selection.people} * custom.hand + std::uint64_t{custom.bottom};
  std::string text = "共 " + std::to_string(sum) + " 张";
  // The comparison also protects the unsigned subtraction, which would wrap to an enormous number
  // when more cards are dealt than the deck has.
  if (sum > dealt) text += " · " + std::to_string(sum - dealt) + " 张不发";
  return text;
}

std::string hand_dropdown_text(const protocol::Custom& custom) {
  return std::to_string(custom.hand) + (custom.auto_hand ? " 张 · 自动" : " 张");
}

// Returns an invisible element that records where its chip was laid out. The bounds live in a
// shared cell, which the callback keeps alive even if the console drops its entry, while the
// console itself is held weakly so that the callback does not extend its life.
ui::Element count_anchor_probe(Console& c, CountTarget target, ui::Context<Console>& cx) {
  std::shared_ptr<ui::Bounds> cell = c.count_anchor(target);
  ui::Element probe =
      ui::probe([cell, weak = cx.weak_entity()](const ui::Bounds& bounds, ui::Window& window) {
        // Leaving early for an unmoved chip is what ends the cycle: without it each layout would
        // request another frame, and that frame another layout.
        if (!moved(*cell, bounds)) return;
        *cell = bounds;
        // The menu of the current frame was built from the old bounds, so a render is requested
        // for the next one. If the console is gone by then, the weak handle has nothing to update.
        window.on_next_frame([weak](ui::Window&, ui::App& app) {
          weak.update(app, [](Console&, ui::Context<Console>& cx) { cx.notify(); });
        });
      });
  // Absolute children stand inside the border; the menu stands by the chip's outer edge.
  const float b = -widgets::BORDER_WIDTH;
  // All four edges are moved out by the border width, so the recorded bounds are those of the
  // whole chip, border included.
  return std::move(probe).absolute().top(b).left(b).right(b).bottom(b);
}

// Stacks the title with the card total, the chip grid, and the hand and bottom rows. Values are
// taken from the input's selection, while the console supplies the menu state and the anchors.
ui::Element render_custom_editor(Console& c, const TrayRowsInput& in, ui::Context<Console>& cx) {
  const protocol::Custom& custom = in.selection.custom;
  ui::Element header =
      ui::div()
          .h(20)
          .mb(8)
          .flex_row()
          .items_center()
          .justify_between()
          .child(widgets::section_title("每种牌的张数"))
          .child(ui::div()
                     .font_family(std::string(widgets::FONT_FAMILY_DIGITS))
                     .text_size(widgets::FONT_SIZE_CAPTION)
                     .text_color(hex_color(widgets::TEXT_SECONDARY))
                     .child(animated_text("count:pool", custom_pool_text(in.selection))));

  // Three rows of five cover positions 0 to 14, one for each card kind: row 2, column 4 is 2 * 5 +
  // 4 = 14. The number of kinds and these two loops have to agree.
  ui::Element grid = ui::div().flex_col().gap(6);
  for (std::size_t row = 0; row < 3; ++row) {
    ui::Element line = ui::div().flex_row().gap(6);
    for (std::size_t col = 0; col < 5; ++col)
      line = std::move(line).child(rank_chip(c, in, row * 5 + col, cx));
    grid = std::move(grid).child(std::move(line));
  }

  return ui::div()
      .flex_col()
      .child(widgets::divider())
      .child(std::move(header))
      .child(std::move(grid))
      .child(editor_row("每人手牌", count_dropdown(c, in, "hand", hand_dropdown_text(custom),
                                                   CountTarget::hand(), kHandTab, cx))
                 .mt(8))
      .child(
          editor_row("底牌", count_dropdown(c, in, "bottom", std::to_string(custom.bottom) + " 张",
                                            CountTarget::bottom(), kBottomTab, cx))
              .mt(6));
}

// Adds the rows from top to bottom: decks, players, rules, the editor and finally an error. Rows
// that do not apply to the game are left out, so the tray's height depends on the selection.
ui::Element render_tray_rows(Console& c, const TrayRowsInput& in, ui::Context<Console>& cx) {
  const protocol::Selection& sel = in.selection;
  const bool custom_game = sel.game == protocol::kCustomGame;
  // Gives the segmented controls a default flag when the tray is hidden or covered, under the same
  // condition that withholds tab stops from the chips and dropdowns.
  const widgets::FocusRingFlag ring = focusable(in) ? c.focus_visible : widgets::FocusRingFlag{};
  ui::Element rows = ui::div().flex_col();

  if (custom_game) {
    std::vector<widgets::SegmentOption<std::uint32_t>> options;
    // The option equal to the stored number is marked. If the stored number is neither 1 nor 2, no
    // option is.
    for (std::uint32_t d : {1u, 2u})
      options.push_back({std::to_string(d) + "副", d, d == sel.custom.decks});
    rows = std::move(rows).child(widgets::labeled_row(
        "牌副", widgets::segmented_control("decks", std::move(options), kDecksTabBase, ring, cx,
                                           [](Console& c, const std::uint32_t& d,
                                              ui::Context<Console>& cx) { c.set_decks(d, cx); })));
  }

  const std::vector<std::uint32_t> counts = protocol::allowed_player_counts(sel.game);
  // A game with a single player count leaves nothing to choose and gets no row. The rule row sits
  // inside this branch, so such a game shows no rules either.
  if (counts.size() > 1) {
    std::vector<widgets::SegmentOption<std::uint32_t>> options;
    for (std::uint32_t n : counts)
      options.push_back({std::to_string(n) + "人", n, n == sel.people});
    rows = std::move(rows).child(widgets::labeled_row(
        "人数", widgets::segmented_control("people", std::move(options), kPeopleTabBase, ring, cx,
                                           [](Console& c, const std::uint32_t& n,
                                              ui::Context<Console>& cx) { c.set_people(n, cx); })));
    // The rules are looked up for the game and the player count together, so changing the number
    // of players can change or remove this row.
    const std::vector<std::string_view> rules = protocol::rule_options(sel.game, sel.people);
    if (!rules.empty())
      rows = std::move(rows).child(widgets::labeled_row(
          "玩法", widgets::segmented_control(
                      "rule", widgets::text_segment_options(rules, sel), kRuleTabBase, ring, cx,
                      [](Console& c, const std::string& rule, ui::Context<Console>& cx) {
                        c.set_rule(rule, cx);
                      })));
  }

  if (custom_game) rows = std::move(rows).child(render_custom_editor(c, in, cx));

  // Checked for any game, not just the custom one, and placed below the editor so that the message
  // follows the controls it concerns.
  if (std::optional<std::string> error = sel.rule_error())
    rows = std::move(rows).child(ui::div()
                                     .py(10)
                                     .text_size(widgets::FONT_SIZE_CAPTION)
                                     .text_color(hex_color(widgets::DANGER))
                                     .child(std::move(*error)));
  return rows;
}

}  // namespace vantorel::console_view
