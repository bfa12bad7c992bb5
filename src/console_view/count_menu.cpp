/*
 * Builds the pop-up grid that sets the hand size, the bottom cards or the count of one card kind
 * in a custom game. During a render, render_count_menu checks that the menu may still show, gets
 * the numbers from count_menu_content, passes the resulting size to place_count_menu and draws the
 * grid over a backdrop filling the window. Clicks return to the console through edit_custom_counts
 * and on_count_backdrop. Rendering also changes state: it resets count_menu when the menu may no
 * longer show or has finished fading, and drops the stored animation values with it.
 */
#include "console_view/count_menu.h"

#include <algorithm>
#include <array>

#include "console_view/pages.h"
#include "protocol/catalogue.h"
#include "ui/window.h"
#include "widgets/animations.h"
#include "widgets/colors.h"
#include "widgets/easing.h"
#include "widgets/hover_styles.h"
#include "widgets/icons.h"
#include "widgets/palette.h"

namespace vantorel::console_view {

namespace {

using console::CountTarget;
using widgets::hex_color;

// These sizes serve both the drawing and the computed width and height, which place the menu
// before it is laid out. A change to one must reach both.
constexpr float kCellSize = 30;
constexpr float kCellGap = 4;
constexpr float kPadding = 12;
constexpr float kTitleLine = 17;  // the line box of the 12 px title
constexpr float kTitleGap = 8;
// The row's height of 30 plus the margin of 8 below it.
constexpr float kAutoRow = kCellSize + 8;
constexpr float kChipGap = 7;
constexpr float kWindowMargin = 8;
constexpr float kSlide = 4;
// At or below this opacity a closing menu counts as gone and its state is dropped.
constexpr float kGone = 0.001f;

// The keys name the menu and not its target, so a menu that changes target while open glides to
// the new place instead of starting afresh.
constexpr const char* kShownKey = "count:shown";
constexpr const char* kXKey = "count:x";
constexpr const char* kYKey = "count:y";
constexpr const char* kArrowKey = "count:arrow";

const widgets::AnimationSpec kOpen{widgets::ease_emphasized, 140};
const widgets::AnimationSpec kClose{widgets::ease_standard, 110};
const widgets::AnimationSpec kGlide{widgets::ease_emphasized, 160};
const widgets::AnimationSpec kOption{widgets::ease_standard, 140};

// Two black shadows at 10 %: the menus and dialogs of the console window.
std::vector<ui::BoxShadow> large_shadow() {
  const ui::Hsla shade = hex_color(widgets::SHADOW).opacity(0.1f);
  return {{shade, {0, 10}, 15, -3}, {shade, {0, 4}, 6, -4}};
}

// The fade t mixes the background from subtle to ink and the text from ink to white together, so
// the label stays readable midway. The hover style is left off the selected cell, whose dark fill
// it would disturb.
ui::Element count_option(const std::string& key, bool selected) {
  const float t = widgets::animate_to(key, std::nullopt, selected ? 1.f : 0.f, kOption);
  ui::Element cell =
      ui::div()
          .h(kCellSize)
          .rounded(widgets::RADIUS_CHIP)
          .flex_row()
          .items_center()
          .text_size(widgets::FONT_SIZE_BODY)
          .cursor_pointer()
          .bg(widgets::mix_color(hex_color(widgets::FILL_SUBTLE), hex_color(widgets::INK), t))
          .text_color(widgets::mix_color(hex_color(widgets::INK), hex_color(0xFFFFFF), t));
  if (selected) return std::move(cell).font_weight(widgets::FONT_WEIGHT_SEMIBOLD);
  return widgets::menu_item_hover(std::move(cell));
}

// An anchor counts only once it has been measured with a positive width; a missing entry, an empty
// one or a zero width all give nothing.
std::optional<ui::Bounds> found_anchor(const console::Console& c, CountTarget target) {
  auto it = c.count_anchors.find(target);
  if (it == c.count_anchors.end() || !it->second || it->second->size.width <= 0)
    return std::nullopt;
  return *it->second;
}

// The menu edits the custom game's counts, so it needs that game selected and its chips on view:
// no full game list, window picker or running round, and no demonstration with a panel.
bool menu_may_show(const console::Console& c, bool anchor_found) {
  return c.prefs.selection.game == protocol::kCustomGame && !c.show_all_games && !c.picker_open &&
         !c.round && anchor_found && !(c.demo && c.panel);
}

// An absolute, empty element takes no room in the layout of its parent.
ui::Element nothing() { return ui::div().absolute(); }

}  // namespace

std::uint32_t cards_per_player_bound(const protocol::Custom& custom, std::uint32_t people) {
  return protocol::automatic_hand(custom.counts, custom.bottom, people);
}

// Kinds 0 to 12 run from "3" up to "2", so kind 8 is "J"; 13 and 14 are the two jokers. A kind
// beyond the table gives an empty label.
std::string card_kind_label(std::uint8_t kind) {
  static constexpr std::array<const char*, protocol::kCardKinds> kLabels = {
      "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A", "2", "小", "大"};
  return kind < kLabels.size() ? kLabels[kind] : "";
}

// n cells of 30 with n - 1 gaps of 4 make 34n - 4; padding of 24 and borders of 2 bring that to
// 34n + 22. Ten columns give 362.
float CountMenuContent::width() const { return static_cast<float>(columns) * 34 + 22; }

// Two rows take 2 × 30 + 4 = 64; padding, title and title gap add 24 + 17 + 8, giving 113 before
// the borders. The automatic row adds 38.
float CountMenuContent::height() const {
  const auto r = static_cast<float>(rows());
  float h = r * kCellSize + std::max(0.f, r - 1) * kCellGap + 2 * kPadding + kTitleLine +
            kTitleGap + 2 * widgets::BORDER_WIDTH;
  if (auto_cards) h += kAutoRow;
  return h;
}

CountMenuContent count_menu_content(CountTarget target, const protocol::Selection& sel) {
  const protocol::Custom& custom = sel.custom;
  CountMenuContent m;
  std::uint32_t first = 0, last = 0;
  switch (target.kind) {
    case CountTarget::kHand: {
      const std::uint32_t bound = cards_per_player_bound(custom, sel.people);
      m.title = "每人手牌";
      m.key_part = "hand";
      first = 1;
      // A stored hand above the automatic share stays selectable up to the ceiling. With a share
      // of 17 and a hand of 20, the list runs to 20 if the ceiling allows it.
      last = std::max(bound, std::min(custom.hand, kHandMenuCeiling));
      // In automatic mode no number is marked, since the automatic row carries the mark instead.
      if (!custom.auto_hand) m.selected = custom.hand;
      m.auto_cards = bound;
      m.auto_selected = custom.auto_hand;
      break;
    }
    case CountTarget::kBottom:
      m.title = "底牌";
      m.key_part = "bottom";
      last = 10;
      m.selected = custom.bottom;
      break;
    default: {
      // Clamped because the kind indexes the counts below.
      const std::uint8_t kind = std::min<std::uint8_t>(target.index, protocol::kCardKinds - 1);
      m.title = card_kind_label(kind) + " 用几张";
      m.key_part = "r" + std::to_string(kind);
      // A deck holds four of each ordinary kind and one of each joker, so two decks offer 0 to 8
      // for a "3" and 0 to 2 for a joker.
      last = kind < 13 ? 4 * custom.decks : custom.decks;
      m.selected = custom.counts[kind];
      break;
    }
  }
  for (std::uint32_t v = first; v <= last; ++v) {
    m.numbers.push_back(v);
    m.labels.push_back(v == 0 && target.kind == CountTarget::kRank ? "不用" : std::to_string(v));
  }
  // A hand list wraps after ten numbers, while the others stay on one row: 0 to 10 bottom cards
  // take 11 columns. The renderer steps by this value, so zero would make its loop endless.
  m.columns = target.kind == CountTarget::kHand ? 10 : std::max<std::size_t>(m.numbers.size(), 1);
  return m;
}

CountMenuPlace place_count_menu(CountTarget target, const ui::Bounds& anchor, ui::Size viewport,
                                float width, float height) {
  CountMenuPlace p;
  p.arrow_x = anchor.left() + anchor.size.width / 2;
  // Centres the menu on the chip, then holds it inside the margins. With a 760 wide viewport, a
  // width of 362 and a chip centred at 700, 519 becomes 390. The left margin is applied last, so
  // it wins when the menu is too wide for both.
  p.x = std::max(std::min(p.arrow_x - width / 2, viewport.width - kWindowMargin - width),
                 kWindowMargin);
  const float below = anchor.bottom() + kChipGap;
  const bool fits_below = below + height <= viewport.height - kWindowMargin;
  // Card kinds open downwards when there is room; the hand and bottom menus prefer to open
  // upwards.
  p.above = target.kind != CountTarget::kRank || !fits_below;
  p.y = p.above ? anchor.top() - kChipGap - height : below;
  // Too little room above sends the menu below if it fits there. With a chip from 100 to 130 and a
  // height of 150, y would be -57, so it becomes 137. If neither side fits, the menu is pinned to
  // the top margin and may cover the chip.
  if (p.above && p.y < kWindowMargin) {
    if (fits_below) {
      p.above = false;
      p.y = below;
    } else {
      p.y = kWindowMargin;
    }
  }
  return p;
}

// Turns the chip's centre into an offset inside the menu, kept from 10 to width - 24 so that the
// arrow stays clear of the rounded corners. A centre of 700 with the menu at 390 gives 303.
float count_menu_arrow_left(float arrow_x, float menu_x, float width) {
  return std::min(std::max(arrow_x - menu_x - 7, 10.f), width - 24);
}

// Run whenever the menu is gone, so that the next opening fades in from zero and does not glide
// over from the old chip.
void forget_count_menu_animations() {
  for (const char* key : {kShownKey, kXKey, kYKey, kArrowKey}) widgets::forget_animation(key);
}

// Must run before the caller tests count_menu, since it may reset it, and also when no menu is
// open, to clear the animation values.
ui::Element render_count_menu(console::Console& c, ui::Window& window,
                              ui::Context<console::Console>& cx) {
  if (!c.count_menu) {
    forget_count_menu_animations();
    return nothing();
  }
  const CountTarget target = c.count_menu->target;
  const std::optional<ui::Bounds> anchor = found_anchor(c, target);
  if (!menu_may_show(c, anchor.has_value())) {
    // Closes at once without a fade, because the chip or page that the menu belonged to is no
    // longer there.
    c.count_menu.reset();
    forget_count_menu_animations();
    return nothing();
  }

  // No stored opacity means a new opening, so leftover positions are dropped and the menu appears
  // at its chip.
  if (!widgets::animated_value(kShownKey)) forget_count_menu_animations();
  float s = 0;
  // A closing menu is still drawn while it fades over 110 ms, and its state is kept until the fade
  // ends.
  if (c.count_menu->closing) {
    s = widgets::animate_to(kShownKey, std::nullopt, 0, kClose);
    if (s <= kGone) {
      c.count_menu.reset();
      forget_count_menu_animations();
      return nothing();
    }
  } else {
    s = widgets::animate_to(kShownKey, 0.f, 1, kOpen);
  }

  const CountMenuContent content = count_menu_content(target, c.prefs.selection);
  const float width = content.width();
  const CountMenuPlace place =
      place_count_menu(target, *anchor, window.viewport_size(), width, content.height());
  const float x = widgets::animate_to(kXKey, std::nullopt, place.x, kGlide);
  const float y = widgets::animate_to(kYKey, std::nullopt, place.y, kGlide);
  const float arrow = widgets::animate_to(kArrowKey, std::nullopt, place.arrow_x, kGlide);
  // Uses the gliding x and arrow values rather than the final ones, so the arrow stays attached to
  // the menu while both move.
  const float arrow_left = count_menu_arrow_left(arrow, x, width);

  ui::Element panel = ui::div()
                          .p(kPadding)
                          .rounded(widgets::RADIUS_CONTROL)
                          .bg(hex_color(widgets::SURFACE))
                          .border_1()
                          .border_color(hex_color(widgets::BORDER))
                          .shadow(large_shadow())
                          .flex_col();
  panel = std::move(panel).child(ui::div()
                                     .text_size(widgets::FONT_SIZE_CAPTION)
                                     .line_height_px(kTitleLine)
                                     .font_weight(widgets::FONT_WEIGHT_SEMIBOLD)
                                     .text_color(hex_color(widgets::TEXT_SECONDARY))
                                     .mb(kTitleGap)
                                     .child(content.title));
  if (content.auto_cards) {
    ui::Element row =
        count_option("count:option:hand:auto", content.auto_selected)
            .id("count-auto")
            .mb(8)
            .px(10)
            .child("自动（" + std::to_string(*content.auto_cards) + " 张，按牌数平分）")
            .on_click(cx.listener([](console::Console& c, const ui::ClickEvent&, ui::EventContext&,
                                     ui::Context<console::Console>& cx) {
              // False asks for the automatic hand, and the number passed with it is 0; the cells
              // below pass true with their own value.
              c.edit_custom_counts(CountTarget::kHand, 0, false, 0, cx);
            }));
    panel = std::move(panel).child(std::move(row));
  }
  ui::Element grid = ui::div().flex_col().gap(kCellGap);
  for (std::size_t start = 0; start < content.numbers.size(); start += content.columns) {
    ui::Element line = ui::div().flex_row().gap(kCellGap);
    const std::size_t end = std::min(content.numbers.size(), start + content.columns);
    for (std::size_t i = start; i < end; ++i) {
      const std::uint32_t v = content.numbers[i];
      // An empty selection equals no number, so in automatic mode none of the cells is marked.
      const bool selected = content.selected == v;
      line = std::move(line).child(
          count_option("count:option:" + content.key_part + ":" + std::to_string(v), selected)
              .id("count", v)
              .w(kCellSize)
              .justify_center()
              .font_family(std::string(widgets::FONT_FAMILY_DIGITS))
              .child(content.labels[i])
              .on_click(
                  cx.listener([target, v](console::Console& c, const ui::ClickEvent&,
                                          ui::EventContext&, ui::Context<console::Console>& cx) {
                    c.edit_custom_counts(target.kind, target.index, true, v, cx);
                  })));
    }
    grid = std::move(grid).child(std::move(line));
  }
  panel = std::move(panel).child(std::move(grid));

  ui::Element pointer = ui::div().absolute().left(arrow_left);
  pointer = place.above ? std::move(pointer).bottom(-7.f) : std::move(pointer).top(-7.f);
  pointer = std::move(pointer).child(widgets::chevron(place.above));

  // The menu emerges from its chip: above, it starts 4 lower and rises; below, it starts 4 higher
  // and sinks. At s = 0.5 the offset is 2.
  const float slide = (1 - s) * (place.above ? kSlide : -kSlide);
  ui::Element menu = ui::div()
                         .id("count-menu")
                         .absolute()
                         .left(x)
                         .top(y + slide)
                         .w(width)
                         .opacity(s)
                         .block_pointer()
                         .on_mouse_down(ui::MouseButton::left,
                                        [](const ui::MouseDownEvent&, ui::EventContext& ecx) {
                                          // Keeps a press on the menu from reaching the backdrop's
                                          // handler, which would treat it as a press outside.
                                          ecx.stop_propagation();
                                        })
                         .child(std::move(panel))
                         .child(std::move(pointer));

  // Covers the window so that nothing beneath takes the pointer while the menu is open or fading
  // out.
  return ui::div()
      .id("count-backdrop")
      .absolute()
      .inset_0()
      .block_pointer()
      .on_mouse_down(ui::MouseButton::left,
                     cx.listener([](console::Console& c, const ui::MouseDownEvent& e,
                                    ui::EventContext&, ui::Context<console::Console>& cx) {
                       c.on_count_backdrop(e.position, cx);
                     }))
      // The wheel would scroll the page under the open menu and leave it beside nothing.
      .on_scroll_wheel(
          [](const ui::ScrollWheelEvent&, ui::EventContext& ecx) { ecx.stop_propagation(); })
      .child(std::move(menu));
}

}  // namespace vantorel::console_view
