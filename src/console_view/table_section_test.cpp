// The table section in the console window: the chooser card's two faces, the header, the click
// guards, the placement slots and controls, and their look as golden dumps and a screenshot.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console_view/table_section_placement.h"
#include "console_view/testing/page_harness.h"

namespace vantorel::console_view {
namespace {

using console::CaptureStatus;
using console::Console;
using testing::find_node;
using testing::Page;
using testing::PageHarness;
using testing::text_of;
using Change = std::function<void(Console&, ui::Context<Console>&)>;

// A preview of `w` x `h` pixels: a blue-green field with a light frame 4 px inside its edge and
// a red square in its centre, so a stretched, letterboxed or cropped drawing shows.
std::shared_ptr<const BgraImage> preview_picture(int w, int h) {
  // The buffer holds four bytes per pixel with no row padding. The product is formed in int before
  // the cast, which suits the sizes used here: 1280 x 720 x 4 is 3,686,400.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h * 4));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows follow each other from the top, so pixel (x, y) starts at byte (y * w + x) * 4. With
      // w = 320, pixel (2, 1) starts at byte 1288.
      std::uint8_t* p = &px[static_cast<std::size_t>((y * w + x) * 4)];
      const bool edge = x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
      // Both axes use h / 6 as the half-extent, which keeps the mark square at every aspect ratio.
      // At h = 180 it spans 59 pixels each way, so a stretched drawing turns it into a rectangle.
      const bool centre = std::abs(x - w / 2) < h / 6 && std::abs(y - h / 2) < h / 6;
      // Bytes are written blue, green, red, alpha. Edge is tested before centre, so the frame wins
      // where they would meet. Outside both, blue climbs with x and shows a horizontal crop: at w
      // = 320 and x = 160 it is 0x60 + 48 = 0x90. The largest ramp value stays below 0xC0, so the
      // cast loses nothing.
      p[0] = edge ? 0xF0 : centre ? 0x30 : static_cast<std::uint8_t>(0x60 + x * 0x60 / w);
      p[1] = edge ? 0xF0 : centre ? 0x30 : 0x70;
      p[2] = edge ? 0xF0 : centre ? 0xE0 : 0x20;
      p[3] = 0xFF;
    }
  return std::make_shared<const BgraImage>(std::move(px), w, h);
}

std::shared_ptr<const ui::ImageData> icon_picture() {
  std::vector<std::uint8_t> px(16 * 16 * 4, 0xFF);
  // Every byte starts at 0xFF and only green is lowered, which leaves an opaque pink icon that
  // differs from the preview's colours and from a blank box.
  for (std::size_t i = 0; i < px.size(); i += 4) px[i + 1] = 0x80;
  return ui::make_bgra_image(16, 16, std::move(px));
}

// Frames of a capture arrive: a window's (with its icon cached) or a picture's.
void live(Console& c, bool window, bool recognized, std::array<std::uint64_t, 15> counts = {},
          int w = 320, int h = 180) {
  // The frame is built completely before it moves into the console. A recognised frame with the
  // default counts stands for a readable table without cards, which is different from an
  // unrecognised frame.
  auto f = detector::RecognitionFrame{};
  f.preview = preview_picture(w, h);
  f.recognized = recognized;
  f.counts = counts;
  c.frame = std::move(f);
  // The section is live only when a frame is held and the status is one of the two frame states,
  // so both are set together. Setting one alone leaves the placeholder card on show.
  c.capture_status = window ? CaptureStatus::WindowFrames : CaptureStatus::PictureFrames;
  c.target_is_window = window;
  c.target_label = window ? "微信小游戏 斗地主" : "table.png";
  if (window) {
    // The window has to be stored before the next line, because the icon's cache key is computed
    // from it. The same key finds the icon again when the header is drawn.
    c.table_window = console::fake::candidate(0x100, "微信小游戏 斗地主");
    c.icon_cache[console::WindowKey::of(*c.table_window)] = icon_picture();
  } else {
    // A picture has no window behind it. Clearing the field keeps a window set by an earlier call
    // from lending the picture its icon.
    c.table_window.reset();
  }
}

// A console window showing the section, after `setup` ran in one update of the controller.
struct Shown {
  // The order matters: stored animations are dropped first, then the window starts, then the setup
  // runs. If the window started before the reset, its first drawing could continue a fade left by
  // the previous case, and alpha checks would depend on test order.
  explicit Shown(const Change& setup = {}, console::StartOptions options = {}) {
    // The animation store outlives each window: every case starts from resting slots.
    for (const char* key : {"zone:left", "zone:right", "zone:top", "zone:bottom", "zone:top-right",
                            "zone:bottom-right", "seg:panel-style:3", "seg:place:3", "seg:place:2"})
      widgets::forget_animation(key);
    p.start(std::move(options));
    set(setup);
  }
  void set(const Change& f) { p.set(f); }
  const ui::ElementNode* node(std::string_view id) { return p.node(id); }
  bool exists(std::string_view id) { return p.exists(id); }
  bool tab_stop(std::string_view id) {
    // A node counts only with a tab index and an explicit true in tab_stop. A missing node also
    // gives false, so a negative check alone does not prove that the element was drawn.
    const ui::ElementNode* n = node(id);
    return n != nullptr && n->tab_index && n->tab_stop.value_or(false);
  }
  const Console& c() { return p.h.c(); }
  PageHarness p{Page::table_section};
};

// A round runs on the captured window 0x100, whose one frame arrived before the start.
void start_round(Shown& s) { console::fake::start_round_on_window(s.p.h); }

std::string hex_of(const ui::Hsla& c) { return widgets::testing::hex(c); }

// ---- the chooser card

TEST(TableSection, PlaceholderTextsAndWhetherTheCardOpensThePicker) {
  struct Case {
    const char* name;
    Change setup;
    // The card's texts in drawing order, joined by a bar: title first, then subtitle.
    const char* texts;
    // One flag covers three expectations: a pointer cursor is set, the card is a tab stop, and a
    // click opens the picker.
    bool clickable;
  };
  // Two rows isolate parts of the live condition. Picking on screen hides the picture although a
  // recognised frame is held, and a frame status without a held frame falls back to the text for
  // nothing captured.
  const std::vector<Case> cases = {
      {"nothing captured", {}, "未选择牌桌|点这里选择正在打牌的窗口", true},
      {"picking on screen over live frames",
       [](Console& c, auto&) {
         live(c, true, true);
         c.picking_on_screen = true;
       },
       "正在选择窗口…|请在屏幕上点一下游戏窗口", false},
      {"waiting for the first frame",
       [](Console& c, auto&) { c.capture_status = CaptureStatus::WaitingFirstFrame; },
       "正在获取画面…|正在等待第一帧画面", false},
      {"window closed", [](Console& c, auto&) { c.capture_status = CaptureStatus::Closed; },
       "牌桌窗口已关闭|点这里重新选择", true},
      {"capture error with its text",
       [](Console& c, auto&) {
         c.capture_status = CaptureStatus::Failed;
         c.error = "无法读取窗口画面: BadMatch";
       },
       "无法获取画面|无法读取窗口画面: BadMatch", true},
      {"capture error without text",
       [](Console& c, auto&) {
         c.capture_status = CaptureStatus::Failed;
         c.error.reset();
       },
       "无法获取画面|点这里重新选择", true},
      {"window frames but no frame held",
       [](Console& c, auto&) { c.capture_status = CaptureStatus::WindowFrames; },
       "未选择牌桌|点这里选择正在打牌的窗口", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Shown s(k.setup);
    const ui::ElementNode* card = s.node("table-chooser");
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(s.exists("table-live"));
    EXPECT_EQ(text_of(card), k.texts);
    // Only the presence of a cursor style is compared. An inert card must leave it unset, not
    // merely set it to another shape.
    EXPECT_EQ(card->frame.style.cursor.has_value(), k.clickable);
    EXPECT_EQ(s.tab_stop("table-chooser"), k.clickable);
    // The click's own result is ignored because some rows draw a card that takes no click. What
    // counts is whether the picker opened.
    s.p.h.t.click(s.p.window(), "table-chooser");
    EXPECT_EQ(s.c().picker_open, k.clickable);
  }
}

TEST(TableSection, TrackingPlaceholdersNeverOpenThePicker) {
  struct Case {
    const char* name;
    bool demo;
    Change setup;
    const char* texts;
  };
  const std::vector<Case> cases = {
      {"demonstration without a frame", true, {}, "没有牌桌画面|牌桌窗口可能已经关闭"},
      {"round on a window that closed", false,
       [](Console& c, auto&) { c.capture_status = CaptureStatus::Closed; },
       "牌桌窗口已关闭|点这里重新选择"},
      {"round whose capture failed", false,
       [](Console& c, auto&) {
         c.capture_status = CaptureStatus::Failed;
         c.error.reset();
       },
       "无法获取画面|点这里重新选择"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Shown s({}, console::fake::start_options(k.demo));
    // The round needs its captured window, so it starts before the row's setup closes or fails
    // that capture. The demonstration row starts no round and relies on its panel.
    if (!k.demo) start_round(s);
    s.set(k.setup);
    // This repeats the section's tracking condition. Without it the negative checks below could
    // pass in a row that never tracked anything.
    ASSERT_TRUE(s.c().round || (s.c().demo && s.c().panel));
    EXPECT_EQ(text_of(s.node("table-chooser")), k.texts);
    EXPECT_FALSE(s.tab_stop("table-chooser"));
    s.p.h.t.click(s.p.window(), "table-chooser");
    EXPECT_FALSE(s.c().picker_open);
  }
}

TEST(TableSection, ClicksThatArriveAfterTheStateChangedDoNothing) {
  struct Case {
    const char* name;
    // Applied once the clickable card is on screen. Each row breaks a different condition for
    // opening the picker.
    Change after_drawing;
  };
  const std::vector<Case> cases = {
      {"an overlay opened",
       [](Console& c, auto&) { c.rules_edit = std::map<std::string, bool>{}; }},
      {"the update dialog opened", [](Console& c, auto&) { console::fake::show_update_dialog(c); }},
      {"a frame arrived", [](Console& c, auto&) { live(c, true, false); }},
      {"the capture restarted",
       [](Console& c, auto&) { c.capture_status = CaptureStatus::WaitingFirstFrame; }},
      {"picking on screen began", [](Console& c, auto&) { c.picking_on_screen = true; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Shown s;
    ASSERT_TRUE(s.exists("table-chooser"));
    // Changed without a redraw: the click meets the card as it was drawn.
    s.p.h.act([&](Console& c, ui::Context<Console>& cx) { k.after_drawing(c, cx); });
    // The click has to reach the card as drawn. A picker that stays closed then shows that the
    // handler checks the state at click time, and not that the click missed.
    EXPECT_TRUE(s.p.h.t.click(s.p.window(), "table-chooser"));
    EXPECT_FALSE(s.c().picker_open);
  }
}

TEST(TableSection, UnderAnOverlayTheSectionMakesNoTabStops) {
  // A non-empty optional is enough to open the rules dialog; the map inside may have no entries.
  Shown s([](Console& c, auto&) { c.rules_edit = std::map<std::string, bool>{}; });
  EXPECT_FALSE(s.tab_stop("table-chooser"));
  // The first and last options of both controls stand for the whole row of options.
  for (const char* id : {"panel-style0", "panel-style2", "place0", "place2"})
    EXPECT_FALSE(s.tab_stop(id)) << id;
  // The placement is no round or capture action: a slot click is still applied.
  const std::size_t saves = s.p.h.world.prefs->saves.size();
  ASSERT_TRUE(s.p.h.t.click(s.p.window(), "zone:top"));
  EXPECT_EQ(s.p.h.world.prefs->saves.size(), saves + 1);
  EXPECT_EQ(s.c().prefs.style, prefs::PanelStyle::Edge);
  s.set([](Console& c, auto&) {
    c.rules_edit.reset();
    live(c, true, true);
  });
  // The link must be a tab stop while nothing covers the window. Otherwise the false after the
  // dialog opens would prove nothing about the overlay.
  EXPECT_TRUE(s.tab_stop("change-table"));
  s.set([](Console& c, auto&) { console::fake::show_update_dialog(c); });
  EXPECT_FALSE(s.tab_stop("change-table"));
  EXPECT_TRUE(s.p.h.t.click(s.p.window(), "change-table"));
  EXPECT_FALSE(s.c().picker_open);
}

// ---- the live face and the header

TEST(TableSection, StatusPill) {
  struct Case {
    const char* name;
    bool round;
    Change setup;
    const char* text;
    // The dot's colour as 0xRRGGBB: green while a round runs or the table is recognised, grey
    // before recognition.
    std::uint32_t dot;
  };
  const std::vector<Case> cases = {
      {"round with games counted", true,
       [](Console& c, auto&) {
         // The snapshot has to exist before its game count is written, since writing through an
         // empty optional is undefined.
         c.snapshot = tracking::GameSnapshot{};
         c.snapshot->game_count = 3;
       },
       "记牌中 · 第 3 局", 0x3ECF8E},
      {"round before the first game", true,
       [](Console& c, auto&) { c.snapshot = tracking::GameSnapshot{}; }, "记牌中", 0x3ECF8E},
      {"recognised cards", false,
       [](Console& c, auto&) {
         // The pill shows the sum of the fifteen counts: 1 + 2 + 4 + 1 + 10 = 18.
         live(c, true, true, {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 1, 10});
       },
       "识别正常 · 画面 18 张", 0x3ECF8E},
      {"recognised without cards", false, [](Console& c, auto&) { live(c, false, true); },
       "识别正常 · 画面 0 张", 0x3ECF8E},
      {"not recognised yet", false, [](Console& c, auto&) { live(c, true, false); },
       "开始记牌后识别", 0xB7B5B0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Shown s;
    // The round starts first because the round rows' setup then replaces the snapshot. In the
    // other order, starting the round could overwrite the values under test.
    if (k.round) start_round(s);
    s.set(k.setup);
    const ui::ElementNode* pill = s.node("table-status");
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(text_of(pill), k.text);
    // The dot is read as the pill's first child, so an empty pill has to end the test here before
    // front() is called on it.
    ASSERT_FALSE(pill->children.empty());
    // Expected and drawn colours pass through the same hex conversion, so rounding between RGB and
    // HSLA affects both sides alike.
    EXPECT_EQ(hex_of(pill->children.front().node().frame.style.background.color),
              hex_of(widgets::hex_color(k.dot)));
    // The pill belongs to the live face. Drawing the chooser card beside it would mean that both
    // faces are shown at once.
    EXPECT_FALSE(s.exists("table-chooser"));
  }
}

TEST(TableSection, HeaderNamesTheLiveTarget) {
  struct Case {
    const char* name;
    bool round;
    Change setup;
    const char* target;  // null: no target row
    bool icon;
    // The link that changes the table is missing while a round is tracked, although the target's
    // name and icon stay.
    bool link;
  };
  const std::vector<Case> cases = {
      {"picture", false, [](Console& c, auto&) { live(c, false, true); }, "table.png", false, true},
      {"window", false, [](Console& c, auto&) { live(c, true, true); }, "微信小游戏 斗地主", true,
       true},
      {"window while tracking", true, {}, "微信小游戏 斗地主", true, false},
      {"picking on screen", false,
       [](Console& c, auto&) {
         live(c, true, true);
         c.picking_on_screen = true;
       },
       nullptr, false, false},
      {"no capture", false, {}, nullptr, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Shown s;
    if (k.round) start_round(s);
    s.set(k.setup);
    const ui::ElementNode* row = s.node("table-target");
    // The row must exist exactly when a target is expected, so this catches a row that is missing
    // and one that should not be there.
    ASSERT_EQ(row != nullptr, k.target != nullptr);
    // The expected text grows from the heading. A live picture gives "牌桌|table.png|更换", a tracked
    // window drops the last part, and without a target only the heading remains.
    EXPECT_EQ(text_of(s.node("table-header")), std::string("牌桌") +
                                                   (k.target ? std::string("|") + k.target : "") +
                                                   (k.link ? "|更换" : ""));
    if (!row) continue;
    const ui::ElementNode& first = row->children.front().node();
    // The icon box is recognised by position: when the row's first child is not the label, it must
    // be the box. An element placed before the label would be taken for an icon.
    const bool icon_box = first.id != "table-target-label";
    EXPECT_EQ(icon_box, k.icon);
    if (icon_box) {
      EXPECT_EQ(first.frame.bounds.size.width, 18);
      EXPECT_EQ(first.frame.bounds.size.height, 18);
    }
    EXPECT_EQ(s.exists("change-table"), k.link);
    if (k.link) {
      s.p.h.t.click(s.p.window(), "change-table");
      EXPECT_TRUE(s.c().picker_open);
    }
  }
}

TEST(TableSection, IconBoxIsAnEmptySquareUntilTheIconArrives) {
  Shown s([](Console& c, auto&) {
    live(c, true, true);
    // The helper has just cached an icon, so the cache is emptied afterwards to show a window
    // whose icon is still unknown.
    c.icon_cache.clear();
  });
  const ui::ElementNode* row = s.node("table-target");
  ASSERT_NE(row, nullptr);
  const ui::ElementNode& box = row->children.front().node();
  EXPECT_TRUE(box.children.empty());
  EXPECT_EQ(box.frame.bounds.size.width, 18);
  EXPECT_EQ(box.frame.bounds.size.height, 18);
  // Only the cache changes here, so the image must come from the lookup during the redraw, without
  // a new frame or target.
  s.set([](Console& c, auto&) {
    c.icon_cache[console::WindowKey::of(*c.table_window)] = icon_picture();
  });
  // The row is looked up again because the update draws a new tree; the pointer taken earlier
  // belongs to the old drawing.
  row = s.node("table-target");
  ASSERT_EQ(row->children.front().node().children.size(), 1u);
  EXPECT_EQ(row->children.front().node().children.front().node().kind, ui::ElementKind::image);
}

TEST(TableSection, LongErrorTextStaysInsideTheCard) {
  Shown s([](Console& c, auto&) {
    c.capture_status = CaptureStatus::Failed;
    std::string text;
    // Forty repeats give 400 characters, far more than one line of the card can hold.
    for (int i = 0; i < 40; ++i) text += "窗口画面读取失败: ";
    c.error = text;
  });
  const ui::ElementNode* card = s.node("table-chooser");
  const ui::ElementNode* subtitle = s.node("table-chooser-subtitle");
  ASSERT_NE(card, nullptr);
  ASSERT_NE(subtitle, nullptr);
  const ui::Bounds& cb = card->frame.bounds;
  const ui::Bounds& sb = subtitle->frame.bounds;
  // The subtitle must stay between the card's top and bottom edges and be at least 40 pixels
  // narrower than the card, so long text has to be wrapped or cut short inside it.
  EXPECT_GE(sb.origin.y, cb.origin.y);
  EXPECT_LE(sb.origin.y + sb.size.height, cb.origin.y + cb.size.height);
  EXPECT_LE(sb.size.width, cb.size.width - 40);
}

// ---- geometry

TEST(TableSection, SectionFillsTheMainRowBesideTheLeftColumn) {
  Shown s;
  const ui::Bounds section = s.node("table-section")->frame.bounds;
  // These are window coordinates. The section's right edge lies at 300 + 440 = 740 and its bottom
  // edge at 54 + 488 = 542.
  EXPECT_EQ(section.origin.x, 300);
  EXPECT_EQ(section.origin.y, 54);
  EXPECT_EQ(section.size.width, 440);
  EXPECT_EQ(section.size.height, 488);
  const ui::Bounds canvas = s.node("table-canvas")->frame.bounds;
  const ui::Bounds plate = s.node("table-plate")->frame.bounds;
  EXPECT_EQ(plate.size.width, 404);
  EXPECT_EQ(plate.size.height, 266);
  // Centring is checked by comparing the gaps on both sides, here and for the vertical axis. The
  // half pixel of tolerance admits a gap that does not divide evenly.
  EXPECT_NEAR(plate.origin.x - canvas.origin.x,
              canvas.origin.x + canvas.size.width - (plate.origin.x + plate.size.width), 0.5);
  EXPECT_NEAR(plate.origin.y - canvas.origin.y,
              canvas.origin.y + canvas.size.height - (plate.origin.y + plate.size.height), 0.5);
  // The controls and caption end inside the section.
  const ui::Bounds caption = s.node("placement-caption")->frame.bounds;
  EXPECT_LE(caption.origin.y + caption.size.height, section.origin.y + section.size.height);
  const ui::Bounds card = s.node("table-chooser")->frame.bounds;
  // The offsets are relative to the plate, so they hold wherever the plate is centred. They leave
  // 50 pixels to the left of the card and 38 above it, where the left and top slots lie.
  EXPECT_EQ(card.origin.x - plate.origin.x, 50);
  EXPECT_EQ(card.origin.y - plate.origin.y, 38);
}

// ---- placement slots and controls

const char* const kSlotIds[] = {"zone:left",   "zone:right",     "zone:top",
                                "zone:bottom", "zone:top-right", "zone:bottom-right"};

// The slot drawn as current: solid, dark and holding the miniature; -1 when none or several.
int drawn_slot(Shown& s) {
  int found = -1;
  for (int i = 0; i < 6; ++i) {
    const ui::ElementNode* n = s.node(kSlotIds[i]);
    if (n == nullptr) return -1;
    // Only a finished fade passes 0.99. Halfway through, a slot has its miniature but is not fully
    // dark, and the mismatch below returns -1. Callers therefore advance the clock before asking
    // for the slot.
    const bool dark = n->frame.style.background.color.a > 0.99f;
    const bool miniature = !n->children.empty();
    if (dark != miniature) return -1;
    if (!dark) continue;
    // A second dark slot is an error, and so is a pointer cursor on the current one. The current
    // slot still takes clicks but does not present itself as clickable.
    if (found != -1 || n->frame.style.cursor) return -1;
    found = i;
  }
  return found;
}

// The labels of a segmented control, the selected one in brackets.
std::string options_of(Shown& s, const std::string& id) {
  std::string out;
  // Options are counted up from 0 until an id is missing, so the helper works for controls with
  // two or three options. A gap in the ids would end the list early.
  for (int i = 0;; ++i) {
    const ui::ElementNode* n = s.node(id + std::to_string(i));
    if (n == nullptr) return out;
    if (!out.empty()) out += " ";
    // Selection is read from the label's semibold weight, the one sign used here, so a change of
    // the selected label's weight has to be repeated in this line.
    const bool on = n->frame.style.text.font_weight == widgets::FONT_WEIGHT_SEMIBOLD;
    out += (on ? "[" : "") + text_of(n) + (on ? "]" : "");
  }
}

void set_prefs(Console& c, prefs::PanelStyle style, prefs::PanelPlace side, prefs::PanelPlace edge,
               prefs::PanelPlace corner) {
  // All three places are written together with the style, so a test controls the stored places of
  // the inactive styles too. The collapse flags are left alone.
  c.prefs.style = style;
  c.prefs.side_place = side;
  c.prefs.edge_place = edge;
  c.prefs.corner_place = corner;
}

TEST(TableSection, CurrentSlotPlaceOptionsAndCaptionFollowThePrefs) {
  using prefs::PanelPlace;
  using prefs::PanelStyle;
  const PanelPlace A = PanelPlace::Auto, F = PanelPlace::First, S = PanelPlace::Second;
  struct Case {
    PanelStyle style;
    PanelPlace side, edge, corner;
    bool collapse;  // both collapse flags
    int slot;
    const char* styles;
    const char* places;
    const char* caption;
  };
  const char* corner = "浮在牌桌画面上，点击会穿透到游戏；按住 Ctrl 可以拖动。";
  // The inactive styles carry places of their own, often different from the active one, so reading
  // the wrong field shows. In the first row the side place is automatic while edge and corner hold
  // Second and First; only the side place gives slot 1. Flipping the collapse flags changes the
  // caption of the automatic side and edge rows alone.
  const std::vector<Case> cases = {
      {PanelStyle::Side, A, S, F, false, 1, "[侧边] 上下 角落", "[自动] 靠右 靠左",
       "自动：先贴右侧，放不下换左侧，再放不下改用角落悬浮。"},
      {PanelStyle::Side, A, S, F, true, 1, "[侧边] 上下 角落", "[自动] 靠右 靠左",
       "自动：先贴右侧，放不下换左侧，再放不下收起为竖条。"},
      {PanelStyle::Side, F, A, A, false, 1, "[侧边] 上下 角落", "自动 [靠右] 靠左",
       "贴在牌桌窗口外侧，与牌桌等高，跟着牌桌移动。"},
      {PanelStyle::Side, S, F, F, true, 0, "[侧边] 上下 角落", "自动 靠右 [靠左]",
       "贴在牌桌窗口外侧，与牌桌等高，跟着牌桌移动。"},
      {PanelStyle::Edge, S, A, S, false, 2, "侧边 [上下] 角落", "[自动] 上方 下方",
       "自动：先贴上方，放不下换下方，再放不下改用角落悬浮。"},
      {PanelStyle::Edge, S, A, S, true, 2, "侧边 [上下] 角落", "[自动] 上方 下方",
       "自动：先贴上方，放不下换下方，再放不下收起为竖条。"},
      {PanelStyle::Edge, A, F, A, false, 2, "侧边 [上下] 角落", "自动 [上方] 下方",
       "贴在牌桌窗口外侧，与牌桌等宽，跟着牌桌移动。"},
      {PanelStyle::Edge, A, S, A, false, 3, "侧边 [上下] 角落", "自动 上方 [下方]",
       "贴在牌桌窗口外侧，与牌桌等宽，跟着牌桌移动。"},
      {PanelStyle::Corner, S, S, A, false, 5, "侧边 上下 [角落]", "[右下] 右上", corner},
      {PanelStyle::Corner, S, S, S, true, 5, "侧边 上下 [角落]", "[右下] 右上", corner},
      {PanelStyle::Corner, A, A, F, false, 4, "侧边 上下 [角落]", "右下 [右上]", corner},
  };
  // One window serves all rows, so each row also moves the choice away from the row before it.
  Shown s;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.places) + " / " + k.caption);
    s.set([&](Console& c, auto&) {
      set_prefs(c, k.style, k.side, k.edge, k.corner);
      c.prefs.collapse_when_no_room = k.collapse;
      c.prefs.edge_collapse_when_no_room = k.collapse;
    });
    // Half a second is well past the 140 ms fade, so the old slot has lost its miniature and the
    // new one is solid.
    s.p.h.t.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(drawn_slot(s), k.slot);
    EXPECT_EQ(options_of(s, "panel-style"), k.styles);
    EXPECT_EQ(options_of(s, "place"), k.places);
    EXPECT_EQ(text_of(s.node("placement-caption")), k.caption);
  }
}

TEST(TableSection, SlotClickSetsStyleAndPlaceInOneSave) {
  using prefs::PanelPlace;
  using prefs::PanelStyle;
  // Each of the six slots is clicked from each of the three styles, in 18 fresh windows, so no
  // result depends on an earlier click.
  for (int slot = 0; slot < 6; ++slot)
    for (PanelStyle from : {PanelStyle::Side, PanelStyle::Edge, PanelStyle::Corner}) {
      SCOPED_TRACE(std::string(kSlotIds[slot]) + " from style " +
                   std::to_string(static_cast<int>(from)));
      Shown s([&](Console& c, auto&) {
        set_prefs(c, from, PanelPlace::Auto, PanelPlace::Auto, PanelPlace::Auto);
      });
      // The count is taken after the setup, so only saves caused by the clicks are measured.
      const std::size_t saves = s.p.h.world.prefs->saves.size();
      ASSERT_TRUE(s.p.h.t.click(s.p.window(), kSlotIds[slot]));
      ASSERT_EQ(s.p.h.world.prefs->saves.size(), saves + 1);
      // This refers to an element inside the list of saves. It must not be read after the second
      // click below, because a growing vector may move its elements.
      const prefs::Prefs& saved = s.p.h.world.prefs->saves.back();
      // Slots come in pairs: 0 and 1 belong to the side style, 2 and 3 to the edge style, 4 and 5
      // to the corner style.
      const PanelStyle want_style = slot < 2   ? PanelStyle::Side
                                    : slot < 4 ? PanelStyle::Edge
                                               : PanelStyle::Corner;
      EXPECT_EQ(saved.style, want_style);
      // The slot's own place is set; the other styles' places are kept.
      const PanelPlace want = slot % 2 == 0 ? (slot == 0 ? PanelPlace::Second : PanelPlace::First)
                                            : (slot == 1 ? PanelPlace::First : PanelPlace::Second);
      // First is the right, top and top-right slot; Second is the left, bottom and bottom-right
      // one. Slot 0 therefore expects Second and slot 1 First, while in the later pairs the even
      // slot is First. All places began as automatic, so a stray write to another style would
      // show.
      EXPECT_EQ(saved.side_place, slot < 2 ? want : PanelPlace::Auto);
      EXPECT_EQ(saved.edge_place, slot >= 2 && slot < 4 ? want : PanelPlace::Auto);
      EXPECT_EQ(saved.corner_place, slot >= 4 ? want : PanelPlace::Auto);
      s.p.h.t.advance(std::chrono::milliseconds(500));
      EXPECT_EQ(drawn_slot(s), slot);
      // The current slot saves again when clicked.
      ASSERT_TRUE(s.p.h.t.click(s.p.window(), kSlotIds[slot]));
      EXPECT_EQ(s.p.h.world.prefs->saves.size(), saves + 2);
    }
}

TEST(TableSection, ControlsWriteThePlaceOfTheCurrentStyleOnly) {
  using prefs::PanelPlace;
  using prefs::PanelStyle;
  Shown s([](Console& c, auto&) {
    set_prefs(c, PanelStyle::Side, PanelPlace::Auto, PanelPlace::Second, PanelPlace::First);
  });
  const std::size_t saves = s.p.h.world.prefs->saves.size();
  // "上下" keeps the stored edge place: the bottom slot at once.
  ASSERT_TRUE(s.p.h.t.click(s.p.window(), "panel-style1"));
  s.p.h.t.advance(std::chrono::milliseconds(500));
  // Only the style was clicked, so slot 3 can come only from the edge place Second stored before.
  // The side place must survive the switch as well.
  EXPECT_EQ(drawn_slot(s), 3);
  EXPECT_EQ(s.c().prefs.side_place, PanelPlace::Auto);
  // "上方" is the edge's first place.
  ASSERT_TRUE(s.p.h.t.click(s.p.window(), "place1"));
  // For side and edge the options are automatic, First, Second, so option 1 writes First. The
  // corner place is checked too because this click must not reach another style.
  EXPECT_EQ(s.c().prefs.edge_place, PanelPlace::First);
  EXPECT_EQ(s.c().prefs.corner_place, PanelPlace::First);
  // Under the corner style the first option is the bottom right.
  ASSERT_TRUE(s.p.h.t.click(s.p.window(), "panel-style2"));
  ASSERT_TRUE(s.p.h.t.click(s.p.window(), "place0"));
  // The corner control has no automatic option and lists the bottom right first, so option 0
  // writes Second. Mapping the option's index straight to a place would be wrong here.
  EXPECT_EQ(s.c().prefs.corner_place, PanelPlace::Second);
  EXPECT_EQ(s.c().prefs.edge_place, PanelPlace::First);
  // One save per click.
  EXPECT_EQ(s.p.h.world.prefs->saves.size(), saves + 4);
}

TEST(TableSection, PlaceControlsAreTabStopsUnlessAnOverlayIsOpen) {
  struct Case {
    prefs::PanelStyle style;
    bool overlay;
    // Tab indices in drawing order: 52 to 54 for the style options and from 56 for the places. The
    // corner style has two places, so 58 is absent.
    std::vector<int> stops;
  };
  const std::vector<Case> cases = {
      {prefs::PanelStyle::Side, false, {52, 53, 54, 56, 57, 58}},
      {prefs::PanelStyle::Corner, false, {52, 53, 54, 56, 57}},
      {prefs::PanelStyle::Edge, true, {}},
  };
  for (const Case& k : cases) {
    Shown s([&](Console& c, auto&) {
      c.prefs.style = k.style;
      if (k.overlay) console::fake::show_update_dialog(c);
    });
    // The indices are collected control by control and compared as a list, so a changed order
    // fails as well as a missing stop.
    std::vector<int> stops;
    for (const std::string id : {"panel-style", "place"})
      for (int i = 0; i < 3; ++i)
        if (const ui::ElementNode* n = s.node(id + std::to_string(i));
            n && n->tab_index && n->tab_stop.value_or(false))
          stops.push_back(*n->tab_index);
    EXPECT_EQ(stops, k.stops);
  }
}

TEST(TableSection, MovingTheChoiceCrossFadesTheSlots) {
  Shown s([](Console& c, auto&) { c.prefs.style = prefs::PanelStyle::Side; });
  // The starting fade has to finish first, so that the click is the one change being animated.
  s.p.h.t.advance(std::chrono::milliseconds(500));
  ASSERT_EQ(drawn_slot(s), 1);
  ASSERT_TRUE(s.p.h.t.click(s.p.window(), "zone:left"));
  // Both helpers look the node up on every call, so they read the latest drawing and not the one
  // from before the clock moved.
  auto fill = [&](const char* id) { return s.node(id)->frame.style.background.color.a; };
  auto miniature = [&](const char* id) { return !s.node(id)->children.empty(); };
  // No time has passed since the click, so the old slot is still solid and the new one still
  // clear, although the preference has already changed.
  EXPECT_NEAR(fill("zone:right"), 1, 0.02);
  EXPECT_NEAR(fill("zone:left"), 0, 0.02);
  // 70 ms is half of the 140 ms fade. Both slots are partly filled and both hold a miniature,
  // which is why the bounds are loose and not exact alphas.
  s.p.h.t.advance(std::chrono::milliseconds(70));
  s.p.dump();
  EXPECT_GT(fill("zone:right"), 0.1);
  EXPECT_LT(fill("zone:right"), 0.9);
  EXPECT_GT(fill("zone:left"), 0.1);
  EXPECT_TRUE(miniature("zone:right"));
  EXPECT_TRUE(miniature("zone:left"));
  // This brings the total to 170 ms, past the end of the fade, so the old slot must have dropped
  // its miniature.
  s.p.h.t.advance(std::chrono::milliseconds(100));
  EXPECT_FALSE(miniature("zone:right"));
  EXPECT_EQ(drawn_slot(s), 0);
}

TEST(TableSection, CornerSlotsOnALivePictureAreOutlinedInWhite) {
  struct Case {
    bool live;
    std::uint32_t corner_base;
    std::uint32_t corner_hover;
  };
  // Over a live picture the outline is white both at rest and under the pointer. On the
  // placeholder it goes from a lighter grey to a dark one.
  for (const Case& k : {Case{true, 0xFFFFFF, 0xFFFFFF}, Case{false, 0xA5A29C, 0x37352F}}) {
    Shown s([&](Console& c, auto&) {
      // The side style leaves both corner slots unchosen; a current slot is drawn dark and has no
      // dashed outline to measure.
      c.prefs.style = prefs::PanelStyle::Side;
      if (k.live) live(c, true, true);
    });
    for (const char* id : {"zone:top-right", "zone:bottom-right"}) {
      const ui::Hsla border = s.node(id)->frame.style.border_color;
      // The colour is compared at full opacity, and its alpha of 0.8 is checked separately with a
      // tolerance.
      EXPECT_EQ(hex_of(border.opacity(1)), hex_of(widgets::hex_color(k.corner_base))) << id;
      EXPECT_NEAR(border.a, 0.8, 0.01) << id;
    }
    // The side slots never lie on the picture.
    EXPECT_EQ(hex_of(s.node("zone:top")->frame.style.border_color.opacity(1)),
              hex_of(widgets::hex_color(0xA5A29C)));
    // Under the pointer: the outline in the hover colour and a fill of it at 0.1.
    ASSERT_TRUE(s.p.h.t.hover(s.p.window(), "zone:top-right"));
    const ui::Style& hovered = s.node("zone:top-right")->frame.style;
    EXPECT_EQ(hex_of(hovered.border_color), hex_of(widgets::hex_color(k.corner_hover)));
    EXPECT_EQ(hex_of(hovered.background.color.opacity(1)),
              hex_of(widgets::hex_color(k.corner_hover)));
    EXPECT_NEAR(hovered.background.color.a, 0.1, 0.01);
  }
}

// ---- the look

struct LookCase {
  // The name heads the state's part of the golden dump and forms its screenshot's file name, so
  // renaming a case changes both.
  const char* name;
  bool round;
  Change setup;
};

// The list is built once and shared, so the dump and the screenshots cover the same states in the
// same order.
const std::vector<LookCase>& look_cases() {
  static const std::vector<LookCase> cases = {
      {"empty", false, {}},
      {"waiting", false,
       [](Console& c, auto&) { c.capture_status = CaptureStatus::WaitingFirstFrame; }},
      {"picture live 16x9", false,
       [](Console& c, auto&) {
         // The counts add up to 3 + 1 = 4 cards, the number shown in the pill.
         live(c, false, true, {3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
       }},
      {"window live 4x3 edge bottom", false,
       [](Console& c, auto&) {
         // 240 x 180 is a 4:3 picture, unlike the default 320 x 180, so this case shows how a
         // narrower frame fits the card.
         live(c, true, false, {}, 240, 180);
         c.prefs.style = prefs::PanelStyle::Edge;
         c.prefs.edge_place = prefs::PanelPlace::Second;
       }},
      {"tracking corner", true,
       [](Console& c, auto&) {
         // This replaces the frame that the round started with by a larger 16:9 one, which has to
         // be scaled down to the card.
         live(c, true, true, {}, 1280, 720);
         c.snapshot = tracking::GameSnapshot{};
         c.snapshot->game_count = 12;
         c.prefs.style = prefs::PanelStyle::Corner;
         c.prefs.corner_place = prefs::PanelPlace::First;
       }},
      {"closed", false, [](Console& c, auto&) { c.capture_status = CaptureStatus::Closed; }},
      {"error", false,
       [](Console& c, auto&) {
         c.capture_status = CaptureStatus::Failed;
         c.error = "无法读取窗口画面: 窗口已经不在了";
       }},
      {"picking", false, [](Console& c, auto&) { c.picking_on_screen = true; }},
      {"overlay open", false,
       [](Console& c, auto&) { c.rules_edit = std::map<std::string, bool>{}; }},
  };
  return cases;
}

// The window lives on the heap, so a caller can replace one look by another through assignment.
// The new window is then built before the old one is destroyed.
std::unique_ptr<Shown> look(const LookCase& k) {
  auto s = std::make_unique<Shown>();
  if (k.round) start_round(*s);
  s->set(k.setup);
  // Fades started by the setup must end before anything is captured, or the dump would hold values
  // from the middle of an animation.
  s->p.h.t.advance(std::chrono::milliseconds(500));
  return s;
}

TEST(TableSection, LookOfEachState) {
  // All states go into one text compared with a single golden file, so their order and headings
  // are part of what is pinned.
  std::string out;
  for (const LookCase& k : look_cases()) {
    auto s = look(k);
    out += "== " + std::string(k.name) + " ==\n" + s->p.dump();
  }
  // Keyboard focus on the chooser card shows its ring.
  auto s = look(look_cases().front());
  // A single tab press in a fresh window has to reach the card. A new tab stop placed before it
  // would move the ring and change this part of the dump.
  s->p.h.t.key(s->p.window(), "tab");
  out += "== keyboard focus ==\n" + s->p.dump();
  // The pointer over the chooser card.
  s = look(look_cases().front());
  s->p.h.t.hover(s->p.window(), "table-chooser");
  out += "== chooser hovered ==\n" + s->p.dump();
  EXPECT_EQ(testing::golden("table_section.txt", out), "");
}

TEST(TableSection, Screenshots) {
  for (const LookCase& k : look_cases()) {
    auto s = look(k);
    std::string name = std::string("table_section_") + k.name + ".png";
    // Case names contain spaces, so "tracking corner" is saved as
    // table_section_tracking_corner.png.
    std::replace(name.begin(), name.end(), ' ', '_');
    // A failed save is reported with its file name and the loop goes on, so one bad state does not
    // hide the others.
    EXPECT_TRUE(s->p.save_screenshot(name)) << name;
  }
}

}  // namespace
}  // namespace vantorel::console_view
