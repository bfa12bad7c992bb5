// The main page: the status card's title, elapsed line, badge and summary; the start button's
// state with its hint; the AI section's switch and fade; reset and end; the page's geometry.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "console_view/testing/console_view_harness.h"
#include "widgets/colors.h"

namespace vantorel::console_view {
namespace {

using console::CaptureStatus;
using console::Console;
using testing::texts_under;
using testing::ViewHarness;

// Colours are compared as hex text, which makes a failed check readable. The second overload sends
// a table's RGB number through hex_color first, so both sides of a comparison have gone through
// the same conversion.
std::string hex_of(const ui::Hsla& c) { return widgets::testing::hex(c); }
std::string hex_of(std::uint32_t rgb) { return hex_of(widgets::hex_color(rgb)); }

// An element that is not there gives a text no page shows, so a wrong path fails the comparison
// with a clear message instead of following a null pointer.
std::string text_of(ViewHarness& v, std::string_view path) {
  ui::ElementNode* n = v.find(path);
  return n ? texts_under(*n) : std::string("<missing>");
}

// The first text element under `path`, for its resolved colour.
const ui::ElementNode* first_text(const ui::ElementNode& n) {
  // Depth first, and the node itself counts: a text node passed in is returned at once. A subtree
  // without text gives null.
  if (n.kind == ui::ElementKind::text) return &n;
  for (const ui::Element& c : n.children)
    if (const ui::ElementNode* t = first_text(c.node())) return t;
  return nullptr;
}

// Sets ending and status directly on a running round and reads back the title and both circles of
// the dot.
TEST(MainPage, StatusTitleAndColourFollowTheRound) {
  struct Case {
    bool ending;
    std::string status;
    std::string title;
    std::uint32_t color;
  };
  // The second and third rows carry the same status and differ in ending alone, which pins down
  // that ending wins over the lost connection.
  const std::vector<Case> cases = {
      {false, "正在建局", "记牌中", 0x2E9D6A},
      {false, "连接中断，正在恢复本局", "恢复连接中", 0xB25E00},
      {true, "连接中断，正在恢复本局", "正在结束记牌", 0xB25E00},
      {true, "正在结束记牌", "正在结束记牌", 0xB25E00},
  };
  // One harness serves all cases. That works because each case writes both fields the title
  // depends on, so nothing carries over from the case before.
  ViewHarness v;
  v.start();
  console::fake::start_round_on_window(v.h);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.status + (k.ending ? " (ending)" : ""));
    v.act([&](Console& c, auto& cx) {
      c.ending = k.ending;
      c.status = k.status;
      cx.notify();
    });
    EXPECT_EQ(text_of(v, "status-title"), k.title);
    ui::ElementNode* dot = v.find("status-dot");
    ASSERT_NE(dot, nullptr);
    // Child 0 of the dot is the solid centre; the outer element is the halo with the same colour
    // at 15 % opacity.
    EXPECT_EQ(hex_of(dot->children.at(0).node().frame.style.background.color), hex_of(k.color));
    EXPECT_EQ(hex_of(dot->frame.style.background.color),
              hex_of(widgets::hex_color(k.color).opacity(0.15f)));
  }
}

// The elapsed line reads just the number of cards, so the same card value can fill the whole hand.
tracking::GameSnapshot snapshot_of(std::size_t hand, std::uint64_t game_count) {
  tracking::GameSnapshot s;
  s.hand_cards.assign(hand, 3);
  s.game_count = game_count;
  return s;
}

// Checks the rounding of the minutes at its edges, the two texts for the hand, and the badge,
// which needs a count other than 0.
TEST(MainPage, ElapsedLineAndRoundBadge) {
  struct Case {
    const char* name;
    // Seconds from the round's start to the render; negative: the clock reads earlier.
    int seconds;
    std::optional<tracking::GameSnapshot> snapshot;
    std::string line;
    std::optional<std::string> badge;
  };
  // 59 s and 60 s stand on either side of the first full minute. 3725 s is 62 minutes and 5
  // seconds, which shows that minutes are not turned into hours. A snapshot with 17 cards and
  // count 0 has a hand text but no badge.
  const std::vector<Case> cases = {
      {"just started", 0, std::nullopt, "已记 0 分钟 · 等待识别完整手牌", std::nullopt},
      {"59 s", 59, snapshot_of(0, 0), "已记 0 分钟 · 等待识别完整手牌", std::nullopt},
      {"60 s", 60, snapshot_of(17, 0), "已记 1 分钟 · 本局起手 17 张", std::nullopt},
      {"an hour", 3725, snapshot_of(20, 12), "已记 62 分钟 · 本局起手 20 张", "第 12 局"},
      {"clock behind", -30, snapshot_of(17, 1), "已记 0 分钟 · 本局起手 17 张", "第 1 局"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh harness per case, because advancing the clock adds up and the seconds are meant to
    // count from this case's own round start.
    ViewHarness v;
    v.start();
    console::fake::start_round_on_window(v.h);
    if (k.seconds >= 0) {
      v.h.t.advance(std::chrono::seconds(k.seconds));
    } else {
      v.act([&](Console& c, auto&) {
        // For a negative case the round's start moves ahead of the clock instead of the clock
        // moving back: -30 puts the start 30 s after now, and the elapsed time must read 0.
        c.round_started = v.h.t.app().now() + std::chrono::seconds(-k.seconds);
      });
    }
    // The snapshot is set after the clock has moved, and the notify makes the page render with the
    // new time as well.
    v.act([&](Console& c, auto& cx) {
      c.snapshot = k.snapshot;
      cx.notify();
    });
    EXPECT_EQ(text_of(v, "elapsed"), k.line);
    EXPECT_EQ(v.has("round-badge"), k.badge.has_value());
    if (k.badge) {
      EXPECT_EQ(text_of(v, "round-badge"), *k.badge);
    }
  }
}

// Walks through the capture states first with advice off, then through the values of ai_available
// with capture working, so each row of the summary varies by itself.
TEST(MainPage, SummaryRowsTellRecognitionAndAiAdvice) {
  struct Case {
    const char* name;
    CaptureStatus capture;
    bool ai_this_round;
    std::uint8_t ai_available;
    prefs::AiPosition position;
    std::vector<std::pair<std::string, std::uint32_t>> values;  // after the game's row
  };
  const std::uint32_t ok = 0x2E9D6A, bad = 0xC4352F, grey = 0x5F5E59, ink = 0x37352F;
  // With ai_this_round false the value 2 in ai_available must add no row; the same value with the
  // flag set gives 正在开启. The last case has the position set to the right, yet a refused round
  // shows no place.
  const std::vector<Case> cases = {
      {"window frames",
       CaptureStatus::WindowFrames,
       false,
       2,
       prefs::AiPosition::Center,
       {{"正常", ok}}},
      {"picture frames",
       CaptureStatus::PictureFrames,
       false,
       2,
       prefs::AiPosition::Center,
       {{"正常", ok}}},
      {"window closed",
       CaptureStatus::Closed,
       false,
       2,
       prefs::AiPosition::Center,
       {{"牌桌窗口已关闭", bad}}},
      {"waiting",
       CaptureStatus::WaitingFirstFrame,
       false,
       2,
       prefs::AiPosition::Center,
       {{"采集中断", bad}}},
      {"no capture", CaptureStatus::Idle, false, 2, prefs::AiPosition::Center, {{"采集中断", bad}}},
      {"capture error",
       CaptureStatus::Failed,
       false,
       2,
       prefs::AiPosition::Center,
       {{"采集中断", bad}}},
      {"AI asked",
       CaptureStatus::WindowFrames,
       true,
       2,
       prefs::AiPosition::Center,
       {{"正常", ok}, {"正在开启", grey}}},
      {"AI on, centre",
       CaptureStatus::WindowFrames,
       true,
       1,
       prefs::AiPosition::Center,
       {{"正常", ok}, {"已开启 · 牌桌中央", ink}}},
      {"AI on, right",
       CaptureStatus::WindowFrames,
       true,
       1,
       prefs::AiPosition::Right,
       {{"正常", ok}, {"已开启 · 牌桌右侧", ink}}},
      {"AI refused",
       CaptureStatus::WindowFrames,
       true,
       0,
       prefs::AiPosition::Right,
       {{"正常", ok}, {"未开启", grey}}},
  };
  // Shared by all cases; each one writes all four fields that the summary's variable rows read.
  ViewHarness v;
  v.start();
  console::fake::start_round_on_window(v.h);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    v.act([&](Console& c, auto& cx) {
      c.capture_status = k.capture;
      c.ai_this_round = k.ai_this_round;
      c.ai_available = k.ai_available;
      c.prefs.ai_position = k.position;
      cx.notify();
    });
    ui::ElementNode* rows = v.find("summary");
    ASSERT_NE(rows, nullptr);
    // The extra one is the game's row, which stands first in every case. The check also guards the
    // indexing in the loop below.
    ASSERT_EQ(rows->children.size(), k.values.size() + 1);
    EXPECT_EQ(texts_under(rows->children[0].node()), "玩法斗地主 · 3 人");
    for (std::size_t i = 0; i < k.values.size(); ++i) {
      // A summary row has two children, the label at 0 and the value at 1.
      const ui::ElementNode& value = rows->children[i + 1].node().children.at(1).node();
      EXPECT_EQ(texts_under(value), k.values[i].first);
      // Taken from the text element itself, because the colour is set on the value's column and
      // has to arrive at the text inside it.
      EXPECT_EQ(hex_of(first_text(value)->frame.style.text.color), hex_of(k.values[i].second));
    }
  }
}

// One button goes through every stage before a round: choosing a window, waiting for a picture,
// logging in and starting. For each stage the test checks label, handler, tab stop, hint and hint
// colour together, since they must tell the same story.
TEST(MainPage, StartButtonAndHintFollowTheConsole) {
  // The defaults describe a console with a working service, a valid selection, no capture and no
  // login. A case names just what differs from that.
  struct Facts {
    bool picking = false;
    CaptureStatus capture = CaptureStatus::Idle;
    bool frame = false;
    bool valid_selection = true;
    bool api = true;
    bool restoring = false;
    bool logged_in = false;
    bool resume = false;
    const char* error = nullptr;
  };
  struct Case {
    const char* name;
    Facts facts;
    std::string label;
    bool clickable;
    std::string hint;  // "<rule error>": the selection's own message
    std::uint32_t hint_color;
  };
  const std::uint32_t grey = 0x5F5E59, warn = 0xB25E00, red = 0xC4352F;
  const CaptureStatus frames = CaptureStatus::WindowFrames;
  // Several cases pin down which fact wins. Picking hides frames that are already there; an
  // invalid selection counts before the missing login; a missing service and a login being
  // restored do too. A frame kept from a closed window does not count, nor do running frames with
  // none kept. An error replaces the hint of a ready button, but not the request to choose a
  // window.
  const std::vector<Case> cases = {
      {"nothing chosen", {}, "选择牌桌窗口", true, "选好牌桌后就能开始记牌", grey},
      {"picking",
       {.picking = true, .capture = frames, .frame = true},
       "正在选择牌桌窗口…",
       false,
       "正在等你选择牌桌窗口",
       grey},
      {"waiting",
       {.capture = CaptureStatus::WaitingFirstFrame},
       "正在获取牌桌画面…",
       false,
       "正在等待第一帧画面",
       grey},
      {"frames, none kept",
       {.capture = frames},
       "选择牌桌窗口",
       true,
       "选好牌桌后就能开始记牌",
       grey},
      {"no profile",
       {.capture = frames, .frame = true, .valid_selection = false},
       "开始记牌",
       false,
       "<rule error>",
       warn},
      {"no service, logged out",
       {.capture = frames, .frame = true, .api = false},
       "开始记牌",
       false,
       "登录服务暂不可用",
       red},
      {"restoring",
       {.capture = frames, .frame = true, .restoring = true},
       "正在恢复登录…",
       false,
       "正在恢复登录",
       grey},
      {"logged out",
       {.capture = CaptureStatus::PictureFrames, .frame = true},
       "登录并开始",
       true,
       "登录后自动开始记牌",
       grey},
      {"ready",
       {.capture = frames, .frame = true, .logged_in = true},
       "开始记牌",
       true,
       "牌桌已就绪",
       grey},
      {"take over",
       {.capture = frames, .frame = true, .logged_in = true, .resume = true},
       "结束那边，在这里开始",
       true,
       "账号正在其他设备记牌",
       warn},
      {"error shown",
       {.capture = frames, .frame = true, .logged_in = true, .error = "出错了"},
       "开始记牌",
       true,
       "出错了",
       red},
      {"capture error keeps the hint",
       {.capture = CaptureStatus::Failed, .error = "出错了"},
       "选择牌桌窗口",
       true,
       "选好牌桌后就能开始记牌",
       grey},
      {"window closed",
       {.capture = CaptureStatus::Closed, .frame = true},
       "选择牌桌窗口",
       true,
       "选好牌桌后就能开始记牌",
       grey},
  };
  ViewHarness v;
  v.start();
  // A copy is kept because the case without a service empties the console's own client, and the
  // cases after it need it back.
  const std::optional<control::ApiClient> api = v.c().api;
  ASSERT_TRUE(api.has_value());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Facts& f = k.facts;
    v.act([&](Console& c, auto& cx) {
      c.picking_on_screen = f.picking;
      c.capture_status = f.capture;
      // Just the presence of a frame matters here, so an empty one will do.
      c.frame = f.frame ? std::optional(detector::RecognitionFrame{}) : std::nullopt;
      // Reset for every case, so the invalid custom deck made below does not stay for the cases
      // that follow.
      c.prefs.selection = protocol::Selection::for_game("斗地主");
      if (!f.valid_selection) {
        // A custom deck with a hand of 0 and the automatic hand switched off breaks the
        // selection's rules, which is what this case needs.
        c.prefs.selection = protocol::Selection::for_game("自定义");
        c.prefs.selection.custom.hand = 0;
        c.prefs.selection.custom.auto_hand = false;
      }
      c.api = f.api ? api : std::nullopt;
      c.restoring_login = f.restoring;
      c.session_id = f.logged_in ? std::optional<std::string>("s-1") : std::nullopt;
      c.resume_next = f.resume;
      c.error = f.error ? std::optional<std::string>(f.error) : std::nullopt;
      cx.notify();
    });
    ui::ElementNode* start = v.find("start");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(texts_under(*start), k.label);
    // A disabled button is one without a click handler, and it must leave the tab order too: stop
    // 60 is there exactly when the button can be clicked.
    EXPECT_EQ(!start->click.empty(), k.clickable);
    EXPECT_EQ(start->tab_index == std::optional(60), k.clickable);
    std::string hint = k.hint;
    // The expected text comes from the selection itself, so the test does not repeat its wording.
    // The check for a non-empty message proves that the selection really is invalid.
    if (hint == "<rule error>") {
      hint = v.c().prefs.selection.rule_error().value_or("");
      EXPECT_FALSE(hint.empty());
    }
    ui::ElementNode* line = v.find("start-hint");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(texts_under(*line), hint);
    EXPECT_EQ(hex_of(line->frame.style.text.color), hex_of(k.hint_color));
  }
}

// Without a login the switch opens the login dialog and leaves the preference alone; with one it
// flips the preference and saves it.
TEST(MainPage, AiSwitchNeedsALoginAndSavesItsChange) {
  struct Case {
    const char* name;
    bool logged_in;
    bool ai_enabled;
    bool drawn_on;
    bool rows_before;
    bool ai_enabled_after;
    bool login_opened;
  };
  // In the first case the preference is already on, but without a login the rows stay hidden, and
  // the click must not turn the preference off.
  const std::vector<Case> cases = {
      {"logged out, preference on", false, true, false, false, true, true},
      {"logged in, off", true, false, false, false, true, false},
      {"logged in, on", true, true, true, true, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ViewHarness v;
    v.start();
    if (k.logged_in) v.log_in();
    v.act([&](Console& c, auto& cx) {
      c.prefs.ai_enabled = k.ai_enabled;
      // An error is planted beforehand so that the test can see a successful switch clear it.
      c.error = "读取窗口失败，没有权限";
      cx.notify();
    });
    EXPECT_EQ(text_of(v, "ai-section").find("登录后使用") != std::string::npos, !k.logged_in);
    EXPECT_EQ(v.has("ai-rules"), k.rows_before);
    EXPECT_EQ(v.has("ai-position0"), k.rows_before);
    // Logging in may have saved something already, so the test counts from here instead of from
    // zero.
    const std::size_t saves = v.h.world.prefs->saves.size();
    ASSERT_TRUE(v.h.t.click(v.w(), "ai-switch"));
    EXPECT_EQ(v.c().prefs.ai_enabled, k.ai_enabled_after);
    EXPECT_EQ(v.c().login != nullptr, k.login_opened);
    if (k.logged_in) {
      // Exactly one save per click; a second one would mean that the change is written twice.
      EXPECT_EQ(v.h.world.prefs->saves.size(), saves + 1);
      EXPECT_FALSE(v.c().error.has_value());
      EXPECT_EQ(v.has("ai-rules"), k.ai_enabled_after);
    } else {
      EXPECT_EQ(v.h.world.prefs->saves.size(), saves);
    }
  }
}

// The position and rules rows are drawn just for a logged-in user with advice switched on, so both
// are set up before the clicks.
TEST(MainPage, AiPositionIsSavedAndRulesRowOpensTheDialogForTheShownGame) {
  ViewHarness v;
  v.start();
  v.log_in();
  v.act([](Console& c, auto& cx) {
    c.prefs.ai_enabled = true;
    cx.notify();
  });
  ASSERT_TRUE(v.h.t.click(v.w(), "ai-position1"));
  EXPECT_EQ(v.c().prefs.ai_position, prefs::AiPosition::Right);
  // The console's copy and the stored one are both checked, since a change that is not saved would
  // be gone at the next start.
  EXPECT_EQ(v.h.world.prefs->stored.ai_position, prefs::AiPosition::Right);
  // Label and value are joined without a separator: 规则 is the label, 斗地主规则 the value.
  EXPECT_EQ(text_of(v, "ai-rules"), "规则斗地主规则");
  ASSERT_TRUE(v.h.t.click(v.w(), "ai-rules"));
  ASSERT_TRUE(v.c().rules_edit.has_value());
  EXPECT_EQ(v.c().rules_edit->size(), 2u);
  EXPECT_TRUE(v.has("rules-dialog"));
}

// -1 stands for a missing element. That keeps it apart from an element that is in the tree at
// opacity 0, as the section is during its delay.
float opacity_of(ViewHarness& v, std::string_view path) {
  ui::ElementNode* n = v.find(path);
  return n ? n->frame.style.opacity : -1.f;
}

// Opening the catalogue hides the AI section and closing it brings the section back. The test
// steps through both fades and checks that a fading section ignores clicks.
TEST(MainPage, AiSectionFadesOutUnclickableAndFadesBackIn) {
  ViewHarness v;
  v.start();
  v.log_in();
  v.h.t.advance(std::chrono::seconds(1));
  // The first frame showed the section at once.
  EXPECT_EQ(opacity_of(v, "ai-card"), 1.f);
  v.act([](Console& c, auto& cx) { c.toggle_all_games(cx); });
  // 60 ms falls inside the fade; the further 80 ms below bring it to 140 ms, when the card must
  // have left the tree.
  v.h.t.advance(std::chrono::milliseconds(60));
  const float fading = opacity_of(v, "ai-card");
  EXPECT_GT(fading, 0.f);
  EXPECT_LT(fading, 1.f);
  // Nothing in the fading section takes a click.
  EXPECT_TRUE(v.h.t.click(v.w(), "ai-switch"));
  // The click is reported as done, but the preference stays off because it never got to the
  // switch.
  EXPECT_FALSE(v.c().prefs.ai_enabled);
  v.h.t.advance(std::chrono::milliseconds(80));
  EXPECT_FALSE(v.has("ai-card"));

  v.act([](Console& c, auto& cx) { c.toggle_all_games(cx); });
  // Fading back in starts with a delay. At 50 ms the card is present but invisible, at 150 ms it
  // is partly visible, and at 250 ms it has reached full opacity.
  v.h.t.advance(std::chrono::milliseconds(50));
  EXPECT_EQ(opacity_of(v, "ai-card"), 0.f);  // still in the delay
  v.h.t.advance(std::chrono::milliseconds(100));
  const float appearing = opacity_of(v, "ai-card");
  EXPECT_GT(appearing, 0.f);
  EXPECT_LT(appearing, 1.f);
  // The cover belongs to the way out; a section that is appearing is not blocked.
  EXPECT_FALSE(v.has("ai-cover"));
  v.h.t.advance(std::chrono::milliseconds(100));
  EXPECT_EQ(opacity_of(v, "ai-card"), 1.f);
}

// When the new game has no advice, the section fades out with the rules text of the game before
// it. Otherwise the row would change its text in the middle of the fade.
TEST(MainPage, SectionKeepsTheLastAiGameWhileFadingOutOfAGameWithoutAdvice) {
  ViewHarness v;
  v.start();
  v.log_in();
  v.act([](Console& c, auto& cx) {
    c.prefs.ai_enabled = true;
    c.prefs.selection = protocol::Selection::for_game("跑得快");
    cx.notify();
  });
  v.h.t.advance(std::chrono::seconds(1));
  ASSERT_TRUE(v.has("ai-rules"));
  // Checks the test's own assumption: 掼蛋 must have no profile, or one without AI support. The
  // second half runs just when a profile exists, so the empty optional is not read.
  ASSERT_TRUE(protocol::Selection::for_game("掼蛋").runtime_profile().has_value() == false ||
              !protocol::Selection::for_game("掼蛋").runtime_profile()->ai_supported());
  v.act([](Console& c, auto& cx) {
    c.prefs.selection = protocol::Selection::for_game("掼蛋");
    cx.notify();
  });
  // After 40 ms the selection is already 掼蛋 while the card is still fading, so an old text here
  // proves that the section remembers the earlier game.
  v.h.t.advance(std::chrono::milliseconds(40));
  EXPECT_EQ(text_of(v, "ai-rules"), "规则跑得快规则");
  EXPECT_TRUE(v.has("ai-cover"));
  v.h.t.advance(std::chrono::milliseconds(200));
  EXPECT_FALSE(v.has("ai-card"));
}

// Two clicks on reset leave one waiting request. Ending the round then asks the session to stop
// and empties the queue.
TEST(MainPage, ResetQueuesAtMostOneRequestAndNoneWhileEnding) {
  ViewHarness v;
  v.start();
  console::fake::start_round_on_window(v.h);
  ASSERT_TRUE(v.h.t.click(v.w(), "reset"));
  ASSERT_TRUE(v.h.t.click(v.w(), "reset"));
  EXPECT_EQ(v.h.world.session->last().resets_waiting(), 1u);
  ASSERT_TRUE(v.h.t.click(v.w(), "end"));
  EXPECT_TRUE(v.c().ending);
  EXPECT_TRUE(v.h.world.session->last().stop_requested());
  EXPECT_EQ(text_of(v, "status-title"), "正在结束记牌");
  ASSERT_TRUE(v.h.t.click(v.w(), "reset"));
  // One request was waiting before the end, so 0 shows two things: that request is gone, and the
  // click made while ending has added none.
  EXPECT_EQ(v.h.world.session->last().resets_waiting(), 0u);
}

// The demonstration shows the tracking layout because it has a panel, not because of a round.
// Ending it removes the panel, and with that the condition for the layout.
TEST(MainPage, EndInTheDemonstrationReturnsToTheIdleLayout) {
  ViewHarness v;
  v.start(console::fake::start_options(true));
  ASSERT_TRUE(v.has("status-card"));
  ASSERT_TRUE(v.h.t.click(v.w(), "end"));
  EXPECT_FALSE(v.c().panel.has_value());
  EXPECT_FALSE(v.has("status-card"));
  EXPECT_TRUE(v.has("inspector"));
}

// 760 x 620: title bar 44, footer 64, body row 512 with 488 of content; 720 = 260 + 20 + 440.
TEST(MainPage, GeometryOfBothLayoutsFitsTheWindowWithoutSlack) {
  struct Case {
    const char* name;
    bool tracking;
    const char* left;
  };
  // Both layouts must give the left column and the table the same rectangles, so nothing jumps
  // when a round starts or ends.
  for (const Case& k : {Case{"idle", false, "inspector"}, Case{"tracking", true, "status-card"}}) {
    SCOPED_TRACE(k.name);
    ViewHarness v;
    v.start();
    if (k.tracking) console::fake::start_round_on_window(v.h);
    // The column starts at 44 + 10 = 54 below the title bar and the row's padding, and its height
    // is 512 - 10 - 14 = 488.
    const ui::Bounds left = v.bounds(k.left);
    EXPECT_EQ(left.origin.x, 20);
    EXPECT_EQ(left.origin.y, 54);
    EXPECT_EQ(left.size.width, 260);
    EXPECT_EQ(left.size.height, 488);
    const ui::Bounds table = v.bounds("table-section");
    EXPECT_EQ(table.origin.x, 300);
    EXPECT_EQ(table.size.width, 440);
    EXPECT_EQ(table.size.height, 488);
    const ui::Bounds footer = v.bounds("footer");
    // 620 - 64 = 556: the footer touches the lower edge of the window.
    EXPECT_EQ(footer.origin.y, 556);
    EXPECT_EQ(footer.size.height, 64);
    // The main button differs by layout, but its right edge stays 20 from the window's edge, at
    // 740.
    const ui::Bounds start = v.bounds(k.tracking ? "end" : "start");
    EXPECT_EQ(start.origin.x + start.size.width, 740);
    if (!k.tracking) {
      // Border-box sizing: the picker gets 260 - 2 - 28.
      ui::ElementNode* inspector = v.find("inspector");
      ASSERT_NE(inspector, nullptr);
      EXPECT_EQ(inspector->children.at(0).node().frame.bounds.size.width, 230);
    }
  }
}

// A window too short for the inspector's content: the column scrolls, keeps its offset across
// renders, and its scrolling takes no width from the content.
TEST(MainPage, InspectorScrollsWithoutAGutter) {
  ViewHarness v;
  v.start();
  v.log_in();
  v.act([](Console& c, auto& cx) {
    // Advice switched on adds rows to the section, which makes the column's content longer.
    c.prefs.ai_enabled = true;
    cx.notify();
  });
  // At a height of 360 the body row keeps 360 - 44 - 64 = 252, and 228 after its padding, too
  // little for picker and AI section together.
  v.w().set_viewport_size({760, 360});
  v.h.t.run_until_idle();
  ui::ElementNode* inspector = v.find("inspector");
  ASSERT_NE(inspector, nullptr);
  // Without an overflow the scroll below would have nothing to move, so the test stops here if the
  // content fits.
  ASSERT_GT(inspector->frame.content_size.height, inspector->frame.bounds.size.height);
  ASSERT_TRUE(v.h.t.scroll(v.w(), "inspector", 40));
  const float offset = v.w().scroll_offset("inspector");
  EXPECT_GT(offset, 0.f);
  // An act that changes nothing but asks for a render, to show that a new tree under the same id
  // keeps the scroll offset.
  v.act([](Console&, auto& cx) { cx.notify(); });
  EXPECT_EQ(v.w().scroll_offset("inspector"), offset);
  // Looked up again, because the render has built a new tree and the earlier pointer belongs to
  // the old one.
  inspector = v.find("inspector");
  ASSERT_NE(inspector, nullptr);
  // Still the full 230 of the unscrolled layout, for the picker and the AI section alike.
  EXPECT_EQ(inspector->children.at(0).node().frame.bounds.size.width, 230);
  EXPECT_EQ(v.bounds("ai-section").size.width, 230);
}

}  // namespace
}  // namespace vantorel::console_view
