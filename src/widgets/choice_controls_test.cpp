/*
 * Drives segmented controls, switches and choice tiles through clicks, keys and virtual time, and
 * checks where their parts are drawn. A page reads its values from a shared `Choices`: a test
 * changes a field, refreshes the window, runs it until idle and then measures the laid-out nodes.
 * Running animations are sampled after the clock has been advanced by a chosen part of their
 * duration. Their keys contain the control's id and stay in the thread's store after a window is
 * gone, so tests use different ids and forget their keys at the end.
 */
#include "protocol/selection.h"
#include "widgets/choice_tiles.h"
#include "widgets/segmented_control.h"
#include "widgets/testing/widget_harness.h"
#include "widgets/toggle_switch.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vantorel::widgets {
namespace {

using std::chrono::milliseconds;
using testing::Interaction;
using testing::StateCase;

// Marks the option at index `selected`; -1 matches no index and leaves all unmarked. With three
// labels and 1, only the second is marked.
std::vector<Segment> segments(std::initializer_list<const char*> labels, int selected) {
  std::vector<Segment> out;
  int i = 0;
  for (const char* label : labels) out.push_back({label, i++ == selected, nullptr});
  return out;
}

// A page whose choices a test changes between frames.
struct Choices {
  int selected = 0;
  std::vector<const char*> labels = {"侧边", "上下", "角落"};
  bool on = false;
  // Starts both element ids and, through them, the animation keys: "b" gives "bseg0" to "bseg2"
  // and "bswitch".
  std::string prefix = "t";
};

// The page holds the shared pointer, not a copy of the values, so a change made by the test shows
// at the next render. Without `with_ring` the segments get a null flag and are no tab stops.
testing::Build choices_page(std::shared_ptr<Choices> c, bool with_ring = true) {
  return [c, with_ring](const FocusRingFlag& ring) {
    std::vector<Segment> s;
    for (std::size_t i = 0; i < c->labels.size(); ++i)
      s.push_back({c->labels[i], static_cast<int>(i) == c->selected, nullptr});
    return ui::div()
        .w(300)
        .flex_col()
        .gap(8)
        .child(segmented_control(c->prefix + "seg", std::move(s), 52, with_ring ? ring : nullptr))
        .child(toggle_switch(c->prefix + "switch", c->on));
  };
}

// The thumb is the track's first child, ahead of the segments. This holds only while an option is
// selected; otherwise the first child is segment 0 itself.
ui::ElementNode& thumb_of(ui::Window& w, const std::string& first_segment) {
  ui::ElementNode* seg = w.find(first_segment);
  EXPECT_NE(seg, nullptr) << first_segment;
  return seg->frame.parent->children.front().node();
}

// The thumb's position in segments: its left offset in the track over one segment's width.
float thumb_position(ui::Window& w, const std::string& first_segment) {
  ui::ElementNode& thumb = thumb_of(w, first_segment);
  const ui::ElementNode& track = *thumb.frame.parent;
  // A thumb 100 px wide and 150 px into the track is at 1.5, half-way between the second and third
  // segments.
  return (thumb.frame.bounds.origin.x - track.frame.bounds.origin.x) /
         thumb.frame.bounds.size.width;
}

// Frames follow the display's rate, so the last one may be older than the clock: render once more
// to see the values of this instant.
void render_now(testing::WidgetHarness& h, ui::Window& w) {
  // Advancing the clock alone can leave the last frame some milliseconds behind it, which would
  // spoil a comparison with an exact fraction of the curve.
  w.refresh();
  h.t().run_until_idle();
}

// The number of options is part of the thumb's key: prefix "m" with three labels gives
// "seg:mseg:3". It is taken from the current labels, so a test that changes their number must
// forget the earlier key itself.
void forget_keys(const Choices& c) {
  forget_animation("seg:" + c.prefix + "seg:" + std::to_string(c.labels.size()));
  forget_animation("switch:" + c.prefix + "switch");
}

TEST(ChoiceControls, StatesOfSegmentsAndSwitches) {
  testing::WidgetHarness h;
  // Each page has its own prefix because their targets differ: with shared keys, `last_on` would
  // slide away from the place `first` left behind instead of being drawn at rest.
  auto none = std::make_shared<Choices>(Choices{.selected = -1, .prefix = "a"});
  auto first = std::make_shared<Choices>(Choices{.selected = 0, .on = false, .prefix = "b"});
  auto last_on = std::make_shared<Choices>(Choices{.selected = 2, .on = true, .prefix = "c"});
  std::vector<StateCase> cases = {
      {"no selection, switch off", choices_page(none)},
      {"first selected", choices_page(first)},
      {"last selected, switch on", choices_page(last_on)},
      {"segment under the pointer", choices_page(first), Interaction::hover, "bseg1"},
      {"switch under the pointer", choices_page(first), Interaction::hover, "bswitch"},
      {"keyboard focus on the first segment", choices_page(first), Interaction::keyboard_focus},
      {"without a ring flag no tab stops", choices_page(first, false), Interaction::keyboard_focus},
  };
  EXPECT_GOLDEN("choice_controls.txt", state_dumps(h, cases, {320, 90}));
  for (const auto& c : {none, first, last_on}) forget_keys(*c);
}

// The thumb slides over 240 ms on the emphasized curve, the labels cross-fade by their distance
// from it and the new label's weight changes at once; the switch's knob and colour follow over
// 140 ms. Mid-way both are dumped for the golden file.
TEST(ChoiceControls, SelectionChangesAnimateAndEnd) {
  testing::WidgetHarness h;
  auto c = std::make_shared<Choices>(Choices{.selected = 0, .prefix = "m"});
  ui::Window& w = h.open(choices_page(c), {320, 90});
  EXPECT_FLOAT_EQ(thumb_position(w, "mseg0"), 0);
  // Keys seen for the first time sit at their target, so opening the window starts no run.
  EXPECT_FALSE(w.animation_frame_pending());

  c->selected = 2;
  c->on = true;
  w.refresh();
  h.t().run_until_idle();
  EXPECT_FLOAT_EQ(thumb_position(w, "mseg0"), 0) << "a retarget starts from where the thumb is";
  EXPECT_TRUE(w.animation_frame_pending());
  EXPECT_EQ(w.find("mseg2")->children[0].node().frame.style.text.font_weight, 600);
  EXPECT_EQ(w.find("mseg0")->children[0].node().frame.style.text.font_weight, 400);

  h.t().advance(milliseconds(70));  // half of the switch's run
  render_now(h, w);
  std::string halfway_switch = h.dump(w);
  // Both runs began at the same change, so 70 + 50 = 120 ms is half of the thumb's 240, while the
  // switch is at 120 of its 140.
  h.t().advance(milliseconds(50));  // half of the thumb's run
  render_now(h, w);
  const float a = thumb_position(w, "mseg0");
  // The thumb travels from 0 to 2, so its position is twice the eased progress.
  EXPECT_NEAR(a, 2 * ease_emphasized(0.5f), 1e-3f);
  // The middle label is darkest where the thumb passes it; the old one has faded back.
  auto colour_of = [&](const char* id) {
    return testing::hex(w.find(id)->children[0].node().frame.style.text.color);
  };
  // A label's darkness is 1 minus its distance from the thumb, held within 0 and 1. For the middle
  // label a thumb at 1.7 gives 0.3, three tenths of the way from TEXT_SECONDARY to INK.
  const float t1 = std::clamp(1 - std::fabs(a - 1), 0.f, 1.f);
  EXPECT_EQ(colour_of("mseg1"),
            testing::hex(mix_color(hex_color(TEXT_SECONDARY), hex_color(INK), t1)));
  // The thumb is at least one whole segment away from the first label by now, so that label has
  // the plain unselected colour.
  EXPECT_EQ(colour_of("mseg0"), "#5F5E59");
  std::string halfway_thumb = h.dump(w);

  const auto frames_before = w.stats().animation_frames;
  // Reaches 320 ms after the change, past the end of both runs. No refresh is made here: the
  // frames counted below were requested by the window itself.
  h.t().advance(milliseconds(200));
  EXPECT_FLOAT_EQ(thumb_position(w, "mseg0"), 2);
  EXPECT_GT(w.stats().animation_frames, frames_before) << "frames ran while it moved";
  EXPECT_FALSE(w.animation_frame_pending()) << "and stopped when it ended";
  // Taken after the last frame, so that one further render in the next 500 ms would be noticed.
  const auto renders_after_end = w.stats().renders;
  h.t().advance(milliseconds(500));
  EXPECT_EQ(w.stats().renders, renders_after_end) << "no frame after the end";
  EXPECT_GOLDEN("choice_controls_animated.txt", "== switch half-way ==\n" + halfway_switch +
                                                    "== thumb half-way ==\n" + halfway_thumb +
                                                    "== ended ==\n" + h.dump(w));
  forget_keys(*c);
}

TEST(ChoiceControls, ThumbAppearsInPlaceAfterNoSelectionOrAnotherOptionCount) {
  testing::WidgetHarness h;
  auto c = std::make_shared<Choices>(Choices{.selected = 2, .prefix = "p"});
  ui::Window& w = h.open(choices_page(c), {320, 90});
  const std::string key3 = "seg:pseg:3";
  // Without this check the later "forgotten" test would also pass if the key had never existed.
  ASSERT_TRUE(animated_value(key3).has_value());

  c->selected = -1;
  w.refresh();
  h.t().run_until_idle();
  EXPECT_FALSE(animated_value(key3).has_value()) << "forgotten without a selection";
  ui::ElementNode* track = w.find("pseg0")->frame.parent;
  // With a selection the track would have a fourth child, the thumb.
  EXPECT_EQ(track->children.size(), 3u) << "no thumb";
  for (const char* id : {"pseg0", "pseg1", "pseg2"}) {
    const auto& label = w.find(id)->children[0].node().frame.style.text;
    EXPECT_EQ(testing::hex(label.color), "#5F5E59") << id;
    EXPECT_EQ(label.font_weight, 400) << id;
  }

  // The key was forgotten, so this selection counts as its first sight. Had the entry stayed, the
  // thumb would slide here from its old place at 2.
  c->selected = 0;
  w.refresh();
  h.t().run_until_idle();
  EXPECT_FLOAT_EQ(thumb_position(w, "pseg0"), 0) << "drawn under the new selection at once";
  EXPECT_FALSE(w.animation_frame_pending());

  // Another game with two rules: a new key, so the thumb does not slide from the old place.
  c->labels = {"经典", "不洗牌"};
  c->selected = 1;
  w.refresh();
  h.t().run_until_idle();
  EXPECT_FLOAT_EQ(thumb_position(w, "pseg0"), 1);
  EXPECT_FALSE(w.animation_frame_pending());
  // The labels now number two, so `forget_keys` only reaches "seg:pseg:2"; the key for three
  // options has to be dropped by name.
  forget_animation(key3);
  forget_keys(*c);
}

TEST(ChoiceControls, TwoMarkedOptionsPutTheThumbUnderTheFirst) {
  testing::WidgetHarness h;
  ui::Window& w = h.open([](const FocusRingFlag&) {
    // -1 marks nothing, and the next line then marks two options, which the helper cannot do by
    // itself.
    std::vector<Segment> s = segments({"甲", "乙", "丙"}, -1);
    s[1].selected = s[2].selected = true;
    return ui::div().w(300).child(segmented_control("twice", std::move(s), 0, nullptr));
  });
  EXPECT_FLOAT_EQ(thumb_position(w, "twice0"), 1);
  // Both marked labels take the selected weight; only the thumb has to settle for one of them.
  EXPECT_EQ(w.find("twice1")->children[0].node().frame.style.text.font_weight, 600);
  EXPECT_EQ(w.find("twice2")->children[0].node().frame.style.text.font_weight, 600);
  forget_animation("seg:twice:3");
}

TEST(ChoiceControls, WithAnimationsOffEveryValueJumpsToItsEnd) {
  testing::WidgetHarness h(ui::testing::TestAppOptions{.animations = false});
  auto c = std::make_shared<Choices>(Choices{.selected = 0, .prefix = "off"});
  ui::Window& w = h.open(choices_page(c), {320, 90});
  c->selected = 2;
  c->on = true;
  w.refresh();
  // One render at an unchanged clock must be enough to show the end values, as no time passes in
  // this test.
  h.t().run_until_idle();
  EXPECT_FLOAT_EQ(thumb_position(w, "offseg0"), 2);
  ui::ElementNode* sw = w.find("offswitch");
  EXPECT_EQ(testing::hex(sw->frame.style.background.color), "#37352F");
  // 16 px is the knob's place when on; 2 px would be off.
  EXPECT_EQ(sw->children[0].node().frame.bounds.origin.x - sw->frame.bounds.origin.x, 16);
  EXPECT_FALSE(w.animation_frame_pending());
  EXPECT_FALSE(animations_running());
  forget_keys(*c);
}

// A switch shown for the first time is drawn where it ends; a change moves its knob from 2 to 16
// px over 140 ms.
TEST(ChoiceControls, SwitchKnobSlidesFourteenPixels) {
  testing::WidgetHarness h;
  auto c = std::make_shared<Choices>(Choices{.on = true, .prefix = "k"});
  ui::Window& w = h.open(choices_page(c), {320, 90});
  // Finds the switch anew at each call, so it measures the latest frame and not a node kept from
  // an earlier one.
  auto knob_x = [&] {
    ui::ElementNode* sw = w.find("kswitch");
    return sw->children[0].node().frame.bounds.origin.x - sw->frame.bounds.origin.x;
  };
  EXPECT_FLOAT_EQ(knob_x(), 16);
  c->on = false;
  w.refresh();
  h.t().run_until_idle();
  // No time has passed since the change, so the knob is still where it was.
  EXPECT_FLOAT_EQ(knob_x(), 16);
  h.t().advance(milliseconds(70));
  render_now(h, w);
  // The knob goes from 16 down to 2, so the eased progress of 70 of 140 ms is taken off as a share
  // of 14 px.
  EXPECT_NEAR(knob_x(), 16 - 14 * ease_standard(0.5f), 1e-3f);
  h.t().advance(milliseconds(70));
  render_now(h, w);
  EXPECT_FLOAT_EQ(knob_x(), 2);
  forget_keys(*c);
}

// A view that makes its segmented control with its own context: clicks hand the option's value
// to the handler as an update of the view.
struct Picker {
  // One flag serves both the navigation wrapper and the segments, so keys handled by the wrapper
  // can show the rings on the segments.
  FocusRingFlag ring = make_focus_ring_flag();
  std::vector<std::uint32_t> chosen;
  std::uint32_t current = 3;
  ui::Element render(ui::Window&, ui::Context<Picker>& cx) {
    std::vector<SegmentOption<std::uint32_t>> options;
    // Ids count positions while values are the numbers of people: "people0" stands for 2,
    // "people1" for 3 and "people2" for 4.
    for (std::uint32_t people : {2u, 3u, 4u})
      options.push_back({std::to_string(people) + " 人", people, people == current});
    return with_focus_navigation(
        ring, ui::div().size_full().child(segmented_control(
                  "people", std::move(options), 20, ring, cx,
                  [](Picker& p, const std::uint32_t& people, ui::Context<Picker>& pcx) {
                    // Records every click in order, moves the mark, and notifies so that the view
                    // renders again with the new `current`.
                    p.chosen.push_back(people);
                    p.current = people;
                    pcx.notify();
                  })));
  }
};

TEST(ChoiceControls, SegmentClicksHandTheirValueToTheViewsHandler) {
  testing::WidgetHarness h;
  ui::Entity<Picker> picker;
  ui::Window& w = h.t().open_window({300, 60}, [&](ui::Window&, ui::App& app) {
    // The entity is kept outside the callback so the test can read what the handler stored.
    picker = app.new_entity_value(Picker{});
    return picker;
  });
  ASSERT_TRUE(h.t().click(w, "people0"));
  ASSERT_TRUE(h.t().click(w, "people2"));
  EXPECT_EQ(picker.read(h.app()).chosen, (std::vector<std::uint32_t>{2, 4}));
  // Tab reaches the segments at 20 + position; Enter on one clicks it.
  h.t().key(w, "tab");
  EXPECT_EQ(h.t().focused(w), "people0");
  h.t().key(w, "tab");
  // The second Tab has moved on to "people1", so Enter adds 3 to the clicked values 2 and 4.
  h.t().key(w, "enter");
  EXPECT_EQ(picker.read(h.app()).chosen, (std::vector<std::uint32_t>{2, 4, 3}));
  forget_animation("seg:people:3");
}

TEST(ChoiceControls, TextOptionsMarkTheRuleByExactBytes) {
  protocol::Selection s = protocol::Selection::for_game("跑得快");
  s.rule = "经典";
  const std::vector<std::string> labels = {"经典", "经典 ", "不洗牌"};
  auto options = text_segment_options(labels, s);
  // Asserted rather than expected, because the lines below index into the result.
  ASSERT_EQ(options.size(), 3u);
  EXPECT_TRUE(options[0].selected);
  EXPECT_FALSE(options[1].selected) << "a trailing space is another rule";
  EXPECT_FALSE(options[2].selected);
  EXPECT_EQ(options[2].value, "不洗牌");
  EXPECT_EQ(options[2].label, "不洗牌");
  // An array of string views works as well as the vector of strings above, so fixed lists need no
  // conversion.
  constexpr std::string_view fixed[] = {"不洗牌"};
  s.rule = "不洗牌";
  EXPECT_TRUE(text_segment_options(fixed, s).front().selected);
}

TEST(ChoiceControls, TilesAndRuleOptions) {
  testing::WidgetHarness h;
  // Returns a page for one progress `p` and one disabled flag. Both are captured by value, as the
  // page is built after this call has returned.
  auto tile = [](float p, bool disabled) {
    return [p, disabled](const FocusRingFlag&) {
      return ui::div()
          .flex_row()
          .gap(6)
          .child(game_tile("game0", "斗地主", p, disabled))
          .child(rule_option("rule0", "炸弹", true))
          .child(rule_option("rule1", "王炸", false));
    };
  };
  // The pointer cases take `p` through 0, 0.3 and 0.5, so the golden file fixes how the look under
  // the pointer changes as a tile becomes selected. The disabled tile is hovered at 0 as well, for
  // comparison with the enabled one.
  std::vector<StateCase> cases = {
      {"tile unselected, under the pointer", tile(0, false), Interaction::hover, "game0"},
      {"tile a third selected, under the pointer", tile(0.3f, false), Interaction::hover, "game0"},
      {"tile half selected, under the pointer (no hover border)", tile(0.5f, false),
       Interaction::hover, "game0"},
      {"tile selected", tile(1, false)},
      {"tile disabled, under the pointer", tile(0, true), Interaction::hover, "game0"},
      {"rule option under the pointer", tile(1, false), Interaction::hover, "rule1"},
  };
  EXPECT_GOLDEN("choice_tiles.txt", state_dumps(h, cases, {360, 70}));
}

}  // namespace
}  // namespace vantorel::widgets
