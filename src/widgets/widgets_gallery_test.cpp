// The widget gallery: every widget in each of its states on one page, with the icons and the rank
// faces, written as widgets_gallery.png into the build folder for a person to look at.
#include "assets/assets.h"
#include "assets/rank_fonts.h"
#include "widgets/app_mark.h"
#include "widgets/buttons.h"
#include "widgets/choice_tiles.h"
#include "widgets/containers.h"
#include "widgets/hover_styles.h"
#include "widgets/icons.h"
#include "widgets/key_caps.h"
#include "widgets/labels.h"
#include "widgets/note_lines.h"
#include "widgets/panel_preview.h"
#include "widgets/segmented_control.h"
#include "widgets/start_button.h"
#include "widgets/testing/widget_harness.h"
#include "widgets/title_bar.h"
#include "widgets/toggle_switch.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vantorel::widgets {
namespace {

// Pressed includes the hover look as well, since a widget being pressed also has the pointer over
// it.
enum class Look { normal, hover, pressed, focus };

// Lays the group-hover style of each descendant that follows `group` over its own style. The walk
// goes on below children that don't match, because a follower can sit at any depth under the
// group's owner.
void apply_group_hover(ui::ElementNode& n, const std::string& group) {
  for (ui::Element& c : n.children) {
    ui::ElementNode& cn = c.node();
    if (cn.group_hover_name == group && cn.group_hover_style)
      cn.style.refine(*cn.group_hover_style);
    apply_group_hover(cn, group);
  }
}

// Shows an element as it looks in one state without a pointer or a focus: its hover, pressed or
// focus refinement (with the rings shown) laid over its own style.
ui::Element as(Look look, ui::Element e) {
  // The ring flag handed over is already true, so the ring counts as shown. The focus style is
  // then merged by hand, because the element never receives real focus. The early return keeps
  // hover and pressed styles out of this look.
  if (look == Look::focus) {
    e = focus_ring(std::make_shared<bool>(true), std::move(e), 1);
    if (auto& f = e.node().focus_style) e.node().style.refine(*f);
    return e;
  }
  ui::ElementNode& n = e.node();
  if (look != Look::normal) {
    if (n.hover_style) n.style.refine(*n.hover_style);
    // Only an element that names a group affects its descendants; for the rest, hover changes just
    // their own style.
    if (!n.group.empty()) apply_group_hover(n, n.group);
  }
  // Merged last, so it wins wherever hover sets the same property: a pressed title chip ends with
  // the HAIRLINE background, not its hover colour.
  if (look == Look::pressed && n.active_style) n.style.refine(*n.active_style);
  return e;
}

const char* look_name(Look l) {
  switch (l) {
    case Look::normal:
      return "normal";
    case Look::hover:
      return "hover";
    case Look::pressed:
      return "pressed";
    case Look::focus:
      return "focus";
  }
  // Not reached for the four enumerators; it gives the function a result for a value outside them.
  return "";
}

ui::Element caption(std::string text) {
  return ui::div()
      .text_size(FONT_SIZE_NOTE)
      .text_color(hex_color(TEXT_MUTED))
      .child(std::move(text));
}

// A widget with its caption under it.
ui::Element cell(std::string name, ui::Element widget) {
  return ui::div()
      .flex_col()
      .items_start()
      .gap(4)
      .child(std::move(widget))
      .child(caption(std::move(name)));
}

// flex_none keeps each section at its natural height in the page's column. If sections could
// shrink, content might overflow them while the page still seemed to fit, and the height check at
// the end of the test would miss it. Cells wrap, so adding some can make a section taller.
ui::Element section(std::string title, std::vector<ui::Element> cells) {
  return card()
      .flex_none()
      .gap(10)
      .child(section_title(std::move(title)))
      .child(ui::div().flex_row().flex_wrap().items_start().gap(14).children(std::move(cells)));
}

// Also the order from left to right in the rows that show all four states.
constexpr Look kLooks[] = {Look::normal, Look::hover, Look::pressed, Look::focus};

ui::Element buttons_section() {
  std::vector<ui::Element> cells;
  const std::pair<const char*, ButtonKind> kinds[] = {{"Primary", ButtonKind::Primary},
                                                      {"Secondary", ButtonKind::Secondary},
                                                      {"Danger", ButtonKind::Danger},
                                                      {"Disabled", ButtonKind::Disabled}};
  for (auto [name, kind] : kinds) {
    std::vector<ui::Element> row;
    // A new button is built for each look, because `as` merges the refinements into the node's own
    // style and a reused element would carry them into the next look.
    for (Look l : kLooks) row.push_back(cell(look_name(l), as(l, button("b", "确定", kind))));
    cells.push_back(cell(name, ui::div().flex_row().gap(8).children(std::move(row))));
  }
  for (Look l : kLooks)
    cells.push_back(
        cell(std::string("icon ") + look_name(l),
             as(l, icon_button("reset", "icons/refresh.svg", "重新记牌", ButtonKind::Secondary))));
  cells.push_back(
      cell("icon Danger", icon_button("end", "icons/stop.svg", "结束记牌", ButtonKind::Danger)));
  cells.push_back(
      cell("icon Danger hover",
           as(Look::hover, icon_button("end", "icons/stop.svg", "结束记牌", ButtonKind::Danger))));
  cells.push_back(cell("icon Disabled", icon_button("pick", "icons/target.svg", "在屏幕上点选",
                                                    ButtonKind::Disabled)));
  for (Look l : kLooks)
    cells.push_back(
        cell(std::string("link ") + look_name(l), as(l, link_button("change", "更换"))));
  return section("按钮", std::move(cells));
}

ui::Element start_section() {
  std::vector<ui::Element> cells;
  // The states are walked by number, so 0 to 8 must all be valid values of StartButtonState, and a
  // state numbered above 8 appears only once the bound is raised.
  for (int s = 0; s <= 8; ++s) {
    auto state = static_cast<StartButtonState>(s);
    cells.push_back(cell("state " + std::to_string(s), start_button(state)));
  }
  // The number in these two captions is plain text and doesn't follow the enum; it matches the
  // loop's captions only while StartButtonState::Start equals 5.
  cells.push_back(cell("state 5 hover", as(Look::hover, start_button(StartButtonState::Start))));
  cells.push_back(cell("state 5 focus", as(Look::focus, start_button(StartButtonState::Start))));
  return section("开始按钮", std::move(cells));
}

ui::Element title_section() {
  std::vector<ui::Element> cells;
  for (Look l : {Look::normal, Look::hover}) {
    cells.push_back(cell(std::string("minimise ") + look_name(l),
                         as(l, title_bar_button("title-min", "icons/minus.svg",
                                                ui::WindowControlArea::minimize, 44))));
    cells.push_back(cell(std::string("close ") + look_name(l),
                         as(l, title_bar_button("title-close", "icons/close.svg",
                                                ui::WindowControlArea::close, 44))));
  }
  // The chip comes empty, so its icon and label are added before `as` lays the look over it.
  for (Look l : {Look::normal, Look::hover, Look::pressed})
    cells.push_back(cell(std::string("chip ") + look_name(l),
                         as(l, title_chip("settings", FILL_SUBTLE)
                                   .child(icon("icons/gear.svg", 14, hex_color(TEXT_SECONDARY)))
                                   .child("设置"))));
  cells.push_back(cell("badge", badge("第 12 局", FILL_SUBTLE, INK)));
  cells.push_back(cell("section title", section_title("牌桌")));
  cells.push_back(cell("nav row", nav_row("识别预览", true)));
  cells.push_back(cell("nav row, empty", nav_row("", true)));
  cells.push_back(cell("window title bar", ui::div()
                                               .w(300)
                                               .bg(hex_color(WINDOW_BACKGROUND))
                                               .child(window_title_bar("drag", "close", "设置"))));
  // The leading element is 36 wide and switches the title's left padding from 14 to 6, so this
  // title starts at 36 + 6 = 42 px, against 14 px in the cell before.
  cells.push_back(
      cell("window title bar, leading element",
           ui::div()
               .w(300)
               .bg(hex_color(WINDOW_BACKGROUND))
               .child(window_title_bar("drag2", "close2", "识别预览",
                                       ui::div().w(36).h_full().flex_row().center().child(icon(
                                           "icons/left.svg", 14, hex_color(TEXT_SECONDARY)))))));
  return section("标题栏与标签", std::move(cells));
}

// Makes one segment per label, counting from 0, and marks the one whose index equals `selected`.
// With three labels and 1 the middle one is marked; -1 equals no index, so none is.
std::vector<Segment> segs(std::initializer_list<const char*> labels, int selected) {
  std::vector<Segment> out;
  int i = 0;
  for (const char* l : labels) out.push_back({l, i++ == selected, nullptr});
  return out;
}

// The choices; `moving` draws the controls whose selection the test changes to show them mid-way.
ui::Element choices_section(int moving_to) {
  std::vector<ui::Element> cells;
  // Used for the g-focus control alone; the other segmented controls in this section get a null
  // flag.
  const FocusRingFlag on = std::make_shared<bool>(true);
  cells.push_back(
      cell("no selection", ui::div().w(220).child(segmented_control(
                               "g-none", segs({"侧边", "上下", "角落"}, -1), 0, nullptr))));
  cells.push_back(cell("selected", ui::div().w(220).child(segmented_control(
                                       "g-sel", segs({"侧边", "上下", "角落"}, 1), 0, nullptr))));
  // Drawn with 0 on the first render and 2 after the test's update. The id stays the same between
  // the two, so the control moves from its old place instead of being taken for a new one.
  cells.push_back(cell("sliding 0 → 2, mid-way",
                       ui::div().w(220).child(segmented_control(
                           "g-move", segs({"侧边", "上下", "角落"}, moving_to), 0, nullptr))));
  {
    std::vector<Segment> s = segs({"牌桌中央", "牌桌右侧"}, 0);
    ui::Element control = segmented_control("g-focus", std::move(s), 1, on);
    // The first segment shown with its ring.
    ui::Element& track = control.node().children[0];
    // Relies on the tree segmented_control builds: child 0 of the control is the track, and child
    // 1 of the track is the first segment. If that structure changes, these indices must change
    // with it.
    ui::Element& first = track.node().children[1];
    // `as` would style the outer element, but here the ring belongs to an inner segment, so its
    // focus style is merged directly. The segment must have one, since it is dereferenced
    // unchecked.
    first.node().style.refine(*first.node().focus_style);
    cells.push_back(cell("segment focus", ui::div().w(220).child(std::move(control))));
  }
  cells.push_back(cell("switch off", toggle_switch("g-off", false)));
  cells.push_back(cell("switch on", toggle_switch("g-on", true)));
  // Turns on in the same update that moves the thumb above, so one picture catches both part of
  // the way.
  cells.push_back(cell("switch turning on, mid-way", toggle_switch("g-sw-move", moving_to == 2)));
  cells.push_back(cell("switch focus", as(Look::focus, toggle_switch("g-sw-focus", true))));
  // std::to_string(0.3f) gives "0.300000", and its first three characters make the caption "tile
  // p=0.3".
  for (float p : {0.f, 0.3f, 0.7f, 1.f})
    cells.push_back(
        cell("tile p=" + std::to_string(p).substr(0, 3), game_tile("t", "斗地主", p, false)));
  cells.push_back(cell("tile hover", as(Look::hover, game_tile("t", "跑得快", 0, false))));
  cells.push_back(cell("tile focus", as(Look::focus, game_tile("t", "跑得快", 1, false))));
  cells.push_back(cell("tile disabled", game_tile("t", "自定义", 0, true)));
  cells.push_back(cell("rule selected", rule_option("r", "炸弹", true)));
  cells.push_back(cell("rule", rule_option("r", "王炸", false)));
  cells.push_back(cell("rule focus", as(Look::focus, rule_option("r", "王炸", false))));
  return section("选择控件", std::move(cells));
}

ui::Element containers_section() {
  // The switches and the segmented control built here animate under keys made from their ids, so
  // those keys also appear in the clean-up list at the end of the test.
  std::vector<ui::Element> rows;
  rows.push_back(
      setting_row("悬停时变淡", "鼠标移上时降低不透明度", toggle_switch("c-fade", true)));
  rows.push_back(setting_row("只看牌架", std::nullopt, toggle_switch("c-rack", false)));
  std::vector<ui::Element> cells;
  cells.push_back(cell("settings group", ui::div().w(320).flex_col().child(settings_group(
                                             "角落悬浮", "记牌时可用", std::move(rows)))));
  cells.push_back(cell(
      "labeled row, card, divider, footer bar",
      ui::div()
          .w(320)
          .flex_col()
          .child(labeled_row(
              "人数", segmented_control("c-people", segs({"2 人", "3 人", "4 人"}, 1), 0, nullptr)))
          .child(divider())
          .child(card().child("卡片：内边距 14，圆角 12"))
          .child(ui::div().h(8))
          .child(footer_bar()
                     .gap(8)
                     .child(button("f1", "取消", ButtonKind::Secondary))
                     .child(button("f2", "保存", ButtonKind::Primary)))));
  return section("容器与行", std::move(cells));
}

ui::Element pictures_section() {
  std::vector<ui::Element> cells;
  // The placement preview's slots at their sizes: the current one dark, another under the
  // pointer.
  auto slot = [](float w, float h, std::uint8_t kind, bool current) {
    // The current slot gets a solid dark border, a dark fill and the preview for `kind`. Another
    // slot gets a dashed border and no preview, so `kind` has no effect on it.
    ui::Element e =
        ui::div()
            .w(w)
            .h(h)
            .overflow_hidden()
            .rounded(RADIUS_CHIP)
            .border_1()
            .border_color(hex_color(current ? 0x17191E : TEXT_MUTED))
            .when(current, [](ui::Element x) { return std::move(x).bg(hex_color(0x17191E)); })
            .when(!current, [](ui::Element x) { return std::move(x).border_dashed(); })
            .when(current,
                  [kind](ui::Element x) { return std::move(x).child(panel_style_preview(kind)); });
    return current ? std::move(e) : as(Look::hover, preview_slot_hover(std::move(e), INK));
  };
  cells.push_back(cell("side slot", slot(40, 190, 0, true)));
  // The outer caption is empty because this cell only stacks three captioned cells in a column
  // beside the tall side slot.
  cells.push_back(
      cell("", ui::div()
                   .flex_col()
                   .gap(14)
                   .child(cell("edge slot", slot(304, 26, 2, true)))
                   .child(cell("corner slot", slot(132, 20, 4, true)))
                   .child(cell("another slot under the pointer", slot(132, 20, 5, false)))));
  constexpr std::string_view keys[] = {"Ctrl", "Alt", "M"};
  cells.push_back(cell("key caps", ui::div().flex_row().gap(4).children(key_caps(keys))));
  // The sample mixes both line endings, has a blank line in the middle and ends with a newline, so
  // the picture shows how note_lines treats each of these.
  cells.push_back(cell("note lines", ui::div().flex_col().gap(2).text_size(12).children(note_lines(
                                         "修复：角落面板拖动\r\n\r\n新增：跑得快规则\n"))));
  cells.push_back(cell("application mark 48 × 48", ui::img(app_mark_image()).size(48)));
  cells.push_back(cell("application mark 24 × 24", ui::img(app_mark_image()).size(24)));
  cells.push_back(cell("chevrons", ui::div()
                                       .flex_row()
                                       .gap(12)
                                       .p(8)
                                       .bg(hex_color(FILL_SUBTLE))
                                       .child(chevron(true))
                                       .child(chevron(false))));
  return section("示意图、键帽与标志", std::move(cells));
}

// The id sits on the element around the text, so the test can find it and compare the widths of
// the joined and separate forms.
ui::Element rank_line(int weight, bool ligatures, std::string id) {
  return ui::div()
      .id(std::move(id))
      .font_family(std::string(assets::kRankFontFamily))
      .font_weight(weight)
      .text_size(26)
      .ligatures(ligatures)
      .child(ui::text("10"));
}

ui::Element icons_and_fonts_section() {
  std::vector<ui::Element> cells;
  ui::Element icons16 = ui::div().flex_row().gap(8);
  ui::Element icons14 = ui::div().flex_row().gap(8);
  // The paths come from the assets themselves, so an icon added under this prefix appears in both
  // rows without a change here.
  for (std::string_view path : assets::Assets().list("icons/")) {
    icons16 = std::move(icons16).child(icon(std::string(path), 16, hex_color(INK)));
    icons14 = std::move(icons14).child(icon(std::string(path), 14, hex_color(DANGER)));
  }
  cells.push_back(cell("icons 16 INK", std::move(icons16)));
  cells.push_back(cell("icons 14 DANGER", std::move(icons14)));
  // The weight becomes part of the ids, as in "ten-joined-600", and the test looks up exactly
  // these names; a change here needs the same change there.
  for (int weight : {600, 800}) {
    const std::string w = std::to_string(weight);
    cells.push_back(
        ui::div()
            .flex_row()
            .gap(24)
            .child(cell("rank " + w + ": 10 joined", rank_line(weight, true, "ten-joined-" + w)))
            .child(cell("ligatures off", rank_line(weight, false, "ten-apart-" + w)))
            .child(cell("rank " + w, ui::div()
                                         .font_family(std::string(assets::kRankFontFamily))
                                         .font_weight(weight)
                                         .text_size(26)
                                         .child(ui::text("A 2 3 4 5 6 7 8 9 10 J Q K 小 大")))));
  }
  return section("图标与牌面字体", std::move(cells));
}

// The page's only state is the selection target. It starts at 0, so the first render gives the
// moving controls a resting position to leave from.
struct Gallery {
  int moving_to = 0;
  ui::Element render(ui::Window& w, ui::Context<Gallery>&) {
    ui::Element page = ui::div()
                           .id("gallery")
                           .size_full()
                           .flex_col()
                           .gap(12)
                           .p(12)
                           .bg(hex_color(WINDOW_BACKGROUND))
                           .font_family(std::string(FONT_FAMILY_UI))
                           .text_size(FONT_SIZE_BODY)
                           .text_color(hex_color(INK))
                           .child(buttons_section())
                           .child(start_section())
                           .child(title_section())
                           .child(choices_section(moving_to))
                           .child(containers_section())
                           .child(pictures_section())
                           .child(icons_and_fonts_section());
    // Comes after the sections are built, because building a switch is what calls animate_to with
    // its new target.
    request_frame_while_animating(w);
    return page;
  }
};

// The picture is saved but not compared with a stored one. What can fail by itself is the saving,
// the width of the joined "10" and the height of the page.
TEST(WidgetsGallery, EveryWidgetInItsStatesForAPersonToLookAt) {
  testing::WidgetHarness h;
  // Done before the window opens, so the first layout can already use the rank faces.
  assets::register_rank_fonts(h.app());
  ui::Entity<Gallery> gallery;
  // The height of 2300 is repeated in the check at the end; when the gallery grows, both must be
  // raised together.
  ui::Window& w = h.t().open_window({760, 2300}, [&](ui::Window&, ui::App& app) {
    gallery = app.new_entity_value(Gallery{});
    return gallery;
  });
  // 70 ms into the thumb's 240 ms and the switch's 140 ms.
  gallery.update(h.app(), [](Gallery& g, ui::Context<Gallery>& cx) {
    // A switch seen for the first time is drawn in its end position, so this must be a change to a
    // page already shown; starting with 2 would give no movement.
    g.moving_to = 2;
    cx.notify();
  });
  // Lets the changed page render and its animations start before the virtual clock moves. The 70
  // ms then count from that start: half of the switch's time and about 29% of the thumb's.
  h.t().run_until_idle();
  h.t().advance(std::chrono::milliseconds(70));
  w.refresh();
  w.set_scale_factor(2);
  QImage image = h.t().screenshot(w);
  const std::string path = std::string(VANTOREL_BINARY_DIR) + "/widgets_gallery.png";
  ASSERT_TRUE(image.save(path.c_str())) << path;

  // The rank faces draw "10" as one condensed glyph unless a text turns ligatures off.
  for (const char* weight : {"600", "800"}) {
    ui::ElementNode* joined = w.find(std::string("ten-joined-") + weight);
    ui::ElementNode* apart = w.find(std::string("ten-apart-") + weight);
    // Stops the test here if either id is missing, since both pointers are dereferenced next.
    ASSERT_TRUE(joined && apart);
    // Without the ligature both texts would be equally wide and the check would fail. If the
    // separate form is 30 wide, the joined one must be under 24.
    EXPECT_LT(joined->frame.bounds.size.width, apart->frame.bounds.size.width * 0.8f) << weight;
  }
  // Nothing of the page lies outside the window.
  const ui::ElementNode* root = w.root_node();
  float bottom = 0;
  // The page fills the window, so its own height would not reveal an overflow. The lowest bottom
  // edge among its direct children does.
  for (const ui::Element& c : root->children)
    bottom = std::max(bottom, c.node().frame.bounds.origin.y + c.node().frame.bounds.size.height);
  EXPECT_LE(bottom, 2300.f) << "the window shows the whole page";
  // forget_animation takes only a key, with no app or window, so the entries are dropped one by
  // one. A later use of the same id then starts as new instead of moving from the value left here.
  // The "seg:" keys end in the number of segments, so adding a segment to a control changes its
  // key.
  for (const char* key :
       {"seg:g-move:3", "switch:g-sw-move", "seg:g-sel:3", "seg:g-focus:2", "seg:c-people:3",
        "switch:g-off", "switch:g-on", "switch:g-sw-focus", "switch:c-fade", "switch:c-rack"})
    forget_animation(key);
}

}  // namespace
}  // namespace vantorel::widgets
