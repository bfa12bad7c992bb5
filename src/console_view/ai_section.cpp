// The AI section at the foot of the inspector: the advice switch, the rules row and the strip's
// position, fading in and out as the selection gains or loses AI advice.

#include <string>

#include "console_view/shell_parts.h"
#include "widgets/animations.h"
#include "widgets/colors.h"
#include "widgets/containers.h"
#include "widgets/hover_styles.h"
#include "widgets/icons.h"
#include "widgets/palette.h"
#include "widgets/segmented_control.h"
#include "widgets/toggle_switch.h"

namespace vantorel::console_view {

namespace {

// Both fades in `render_ai_section` use this one key, so they drive the same opacity value. With
// separate keys the fade-out could not carry on from where the fade-in had got to.
constexpr std::string_view kOpacityKey = "ai-card:o";

// A selection without a runtime profile counts as having no advice; that test comes first because
// the profile is dereferenced after it.
bool offers_ai(const protocol::Selection& selection) {
  const auto profile = selection.runtime_profile();
  return profile && profile->ai_supported();
}

// `shown` is passed in because during the fade-out it is the cached selection, not the current
// one. Take game details from it and not from `c.prefs.selection`; login state and preferences are
// still read live.
ui::Element section(const Console& c, const protocol::Selection& shown, ConsoleContext& cx) {
  const bool logged_in = c.session_id.has_value();
  // The stored preference alone is not enough. With `ai_enabled` true but no session, `on` is
  // false: the switch is drawn off, the login hint appears and the rows below are left out, while
  // the preference itself stays unchanged.
  const bool on = c.prefs.ai_enabled && logged_in;
  const ui::Hsla secondary = widgets::hex_color(widgets::TEXT_SECONDARY);
  ui::Element s =
      ui::div()
          .id("ai-section")
          .flex_col()
          .child(widgets::divider())
          .child(ui::div()
                     .h(32)
                     .flex_row()
                     .items_center()
                     .gap(6)
                     .child(widgets::icon("icons/spark.svg", 16, secondary))
                     .child(ui::div()
                                .text_size(13)
                                .font_weight(widgets::FONT_WEIGHT_SEMIBOLD)
                                .child("AI 智能提示"))
                     .child(ui::div().flex_1())
                     .child(widgets::toggle_switch("ai-switch", on)
                                .on_click(cx.listener(
                                    [](Console& c, const ui::ClickEvent&, ui::EventContext&,
                                       ConsoleContext& cx) { c.toggle_ai(cx); }))));
  if (!logged_in) s.child(ui::div().text_size(12).text_color(secondary).child("登录后使用"));
  if (!on) return s;

  // The handler keeps its own copy of the game name, since `shown` is a reference that may have
  // changed by the time of the click. The click therefore opens the rules of the game named in the
  // row.
  s.child(widgets::row_hover(
      ui::div()
          .id("ai-rules")
          .h(36)
          .mt(2)
          .rounded(6)
          .flex_row()
          .items_center()
          .gap(8)
          .text_size(13)
          .cursor_pointer()
          .child(ui::div().w(36).flex_none().text_color(secondary).child("规则"))
          .child(ui::div().flex_1().child(shown.game + "规则"))
          .child(widgets::icon("icons/right.svg", 12, secondary))
          .on_click(cx.listener(
              [game = shown.game](Console& c, const ui::ClickEvent&, ui::EventContext&,
                                  ConsoleContext& cx) { c.on_ai_rules_click(game, cx); }))));
  const prefs::AiPosition place = c.prefs.ai_position;
  // Each option carries its own selected flag, compared with the stored position, so a new
  // position needs an entry here to be selectable and to show as chosen.
  std::vector<widgets::SegmentOption<prefs::AiPosition>> options{
      {"牌桌中央", prefs::AiPosition::Center, place == prefs::AiPosition::Center},
      {"牌桌右侧", prefs::AiPosition::Right, place == prefs::AiPosition::Right},
  };
  s.child(widgets::labeled_row(
      "位置", widgets::segmented_control("ai-position", std::move(options), 0, nullptr, cx,
                                         [](Console& c, const prefs::AiPosition& p,
                                            ConsoleContext& cx) { c.set_ai_position(p, cx); })));
  return s;
}

}  // namespace

// Has two paths: fade in and remember the selection while advice is offered, or fade out what was
// remembered. It returns nothing once there is nothing left to draw.
std::optional<ui::Element> render_ai_section(Console& c, ConsoleContext& cx) {
  const protocol::Selection& selection = c.prefs.selection;
  if (!c.show_all_games && offers_ai(selection)) {
    // Refreshed on each pass while visible, because once the selection changes the preferences no
    // longer hold the one that has to fade out.
    c.ai_card_cache = selection;
    // On the console's first render the start value is already 1, so the section appears at full
    // opacity. Later it starts at 0 and, after a 60 ms delay, takes 180 ms, arriving at 240 ms.
    const float opacity =
        widgets::animate_to(kOpacityKey, c.rendered_once ? 0.f : 1.f, 1.f,
                            {.easing = widgets::ease_standard, .duration_ms = 180, .delay_ms = 60});
    return ui::div().id("ai-card").relative().flex_col().opacity(opacity).child(
        section(c, selection, cx));
  }
  const float opacity = widgets::animate_to(kOpacityKey, std::nullopt, 0.f,
                                            {.easing = widgets::ease_standard, .duration_ms = 120});
  // Below 0.001 the section is dropped entirely, and its click-blocking cover with it. The cache
  // is empty if advice was never shown, and is tested again for advice because its profile is
  // looked up anew on each pass.
  if (opacity <= 0.001f || !c.ai_card_cache || !offers_ai(*c.ai_card_cache)) return std::nullopt;
  // Fading out: the old content stays on show, covered so that nothing in it takes a click.
  return ui::div()
      .id("ai-card")
      .relative()
      .flex_col()
      .opacity(opacity)
      .child(section(c, *c.ai_card_cache, cx))
      .child(ui::div().id("ai-cover").absolute().inset_0().block_pointer());
}

}  // namespace vantorel::console_view
