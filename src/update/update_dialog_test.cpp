/*
 * Draws the update card and the title bar chip in test windows, one update state at a time, and
 * checks what comes out. The builders at the top make the states, and open_dialog puts one of them
 * on screen with a click counter behind its buttons. Layout is pinned by joining the windows' text
 * dumps and comparing them with a golden file; buttons, titles and cursor are looked up and
 * clicked directly. The progress texts and the notes trimming are plain functions, tested from
 * tables without a window. Render callbacks hold references to test locals, so a window must not
 * be redrawn after those locals are gone.
 */
#include "update/update_dialog.h"

#include <gtest/gtest.h>

#include <functional>

#include "ui/testing/test_app.h"
#include "update/update_texts.h"
#include "widgets/testing/widget_harness.h"

namespace vantorel::update {
namespace {

namespace fs = std::filesystem;
using widgets::testing::WidgetHarness;

// The default size is 100 MiB (100 × 1,048,576 bytes), so the 52'428'800 bytes that downloading()
// assumes are exactly half of it and the card shows 50%. The notes hold a blank line inside, which
// trimming keeps, and a final newline, which it removes.
UpdateOffer offer(std::string notes = "修复了若干问题\r\n\r\n提升识别速度\n",
                  std::uint64_t size = 104'857'600) {
  return UpdateOffer{19, "0.1.19", std::move(notes), std::string(64, 'd'), size, "/download"};
}

UpdateState downloading(bool mandatory, std::uint64_t downloaded = 52'428'800) {
  return UpdateState{UpdateState::Downloading{offer(), downloaded, mandatory, 1}};
}
UpdateState ready(bool mandatory) {
  return UpdateState{UpdateState::Ready{offer(), "/u/Vantorel-Setup-19.exe", mandatory}};
}
UpdateState failed(bool mandatory) {
  return UpdateState{UpdateState::Failed{
      offer(), "无法连接更新服务: 无法建立连接：Connection refused", mandatory}};
}

// The name doubles as the heading in the golden dump and as the screenshot's file name, so two
// cases with one name would overwrite each other's picture.
struct DialogCase {
  std::string name;
  UpdateState state;
  bool round_running = false;
};

// The order is part of the golden file, because the dumps are joined in this sequence. The last
// two cases strain the layout: eight lines of notes with a long failure message, and notes that
// trim to nothing, U+3000 included.
std::vector<DialogCase> dialog_cases() {
  return {
      {"downloading", downloading(false)},
      {"downloading mandatory", downloading(true)},
      {"ready", ready(false)},
      {"ready mandatory", ready(true)},
      {"ready during a round", ready(false), true},
      {"failed", failed(false)},
      {"failed mandatory", failed(true)},
      {"long notes and message",
       UpdateState{UpdateState::Failed{
           offer("1. 修复了若干问题\n2. 提升识别速度\n3. 新增跑得快规则\n4. 改进托盘菜单\n"
                 "5. 面板贴靠更稳定\n6. 减少内存占用\n7. 修正记牌计数\n8. 其他改进"),
           "无法连接更新服务: 无法建立连接：Connection refused: 服务器没有在预期的时间内响应，"
           "请检查网络连接后重试",
           false}}},
      {"notes of white space only",
       UpdateState{UpdateState::Downloading{offer(" \r\n\u3000\t\n "), 0, false, 1}}},
  };
}

struct Clicks {
  int install = 0;
  int dismiss = 0;
  // The handlers capture this object's address, so it must stay where it is while a window can
  // still call them; a copy would count apart from the original.
  UpdateDialogHandlers handlers() {
    return {[this](const ui::ClickEvent&, ui::EventContext&) { ++install; },
            [this](const ui::ClickEvent&, ui::EventContext&) { ++dismiss; }};
  }
};

// Returns the description of the difference, empty when the text matches, which is why the callers
// expect an empty string and print it otherwise.
std::string golden(const std::string& name, const std::string& actual) {
  return ui::testing::compare_golden(std::string(VANTOREL_SOURCE_DIR) + "/src/update/testdata",
                                     name, actual);
}

// The render callback keeps references to the case and the counter, and it runs again on later
// redraws, so both have to outlive the window's last drawing.
ui::Window& open_dialog(WidgetHarness& h, const DialogCase& c, Clicks& clicks) {
  return h.open(
      [&](const widgets::FocusRingFlag&) {
        // The handlers are built anew for each render because the card takes them by value.
        // Version 0.1.18 is one below the offered 0.1.19.
        return render_update_dialog({c.state, c.round_running, "0.1.18"}, clicks.handlers());
      },
      {420, 560});
}

TEST(UpdateDialog, EveryStateDrawn) {
  WidgetHarness h;
  std::string dumps;
  for (const DialogCase& c : dialog_cases()) {
    Clicks clicks;
    ui::Window& w = open_dialog(h, c, clicks);
    dumps += "== " + c.name + " ==\n" + h.dump(w);
    // Spaces become underscores: "ready during a round" is saved as
    // update_dialog_ready_during_a_round.png.
    std::string file = "update_dialog_" + c.name + ".png";
    std::replace(file.begin(), file.end(), ' ', '_');
    // The picture is for looking at; the test asks just that it could be saved, while the text
    // dump is what gets compared.
    EXPECT_TRUE(h.t().screenshot(w).save((std::string(VANTOREL_BINARY_DIR) + "/" + file).c_str()));
    h.app().close_window(w.handle());
  }
  const std::string difference = golden("update_dialog.txt", dumps);
  EXPECT_TRUE(difference.empty()) << difference;
}

TEST(UpdateDialog, ButtonsByStateAndMandatory) {
  struct Want {
    bool close, install, later, retry, notice;
    std::string title;
  };
  // The rule behind the table: a mandatory update shows the notice and offers neither close nor
  // later. Ready brings install, Failed brings retry, and a download brings neither of the two. An
  // optional Ready card is dismissed by later, the other optional cards by close.
  const std::pair<DialogCase, Want> cases[] = {
      {{"downloading", downloading(false)}, {true, false, false, false, false, "发现新版本"}},
      {{"downloading mandatory", downloading(true)},
       {false, false, false, false, true, "需要更新"}},
      {{"ready", ready(false)}, {false, true, true, false, false, "发现新版本"}},
      {{"ready mandatory", ready(true)}, {false, true, false, false, true, "需要更新"}},
      {{"failed", failed(false)}, {true, false, false, true, false, "发现新版本"}},
      {{"failed mandatory", failed(true)}, {false, false, false, true, true, "需要更新"}},
  };
  WidgetHarness h;
  for (const auto& [c, want] : cases) {
    SCOPED_TRACE(c.name);
    Clicks clicks;
    ui::Window& w = open_dialog(h, c, clicks);
    const std::string dump = h.dump(w);
    EXPECT_EQ(w.find("update-close") != nullptr, want.close);
    EXPECT_EQ(w.find("update-install") != nullptr, want.install);
    EXPECT_EQ(w.find("update-later") != nullptr, want.later);
    EXPECT_EQ(w.find("update-retry") != nullptr, want.retry);
    EXPECT_EQ(dump.find(std::string(texts::kMandatoryNotice)) != std::string::npos, want.notice);
    // The quotes around the title make the match cover a whole quoted text, not a part of a longer
    // one.
    EXPECT_NE(dump.find("\"" + want.title + "\""), std::string::npos);
    // Clicking changes just the counters, so the state and its buttons stay and the remaining ids
    // can still be clicked afterwards.
    for (const char* id : {"update-install", "update-retry"}) {
      if (w.find(id)) {
        EXPECT_TRUE(h.t().click(w, id));
      }
    }
    for (const char* id : {"update-later", "update-close"}) {
      if (w.find(id)) {
        EXPECT_TRUE(h.t().click(w, id));
      }
    }
    // Install and retry share one handler and no case shows both, so the count is 1 or 0.
    EXPECT_EQ(clicks.install, (want.install || want.retry) ? 1 : 0);
    EXPECT_EQ(clicks.dismiss, static_cast<int>(want.close) + static_cast<int>(want.later));
    h.app().close_window(w.handle());
  }
}

// During a round the install button is dimmed and keeps the arrow, yet its click still reaches
// the flow (which does nothing then).
TEST(UpdateDialog, InstallDuringARound) {
  WidgetHarness h;
  Clicks clicks;
  DialogCase c{"ready during a round", ready(false), true};
  ui::Window& w = open_dialog(h, c, clicks);
  const std::string dump = h.dump(w);
  EXPECT_NE(dump.find(std::string(texts::kInstallAfterRound)), std::string::npos);
  // The cursor depends on what lies under the pointer, so the hover has to come before it is read.
  h.t().hover(w, "update-install");
  EXPECT_EQ(w.cursor(), ui::CursorStyle::arrow);
  EXPECT_TRUE(h.t().click(w, "update-install"));
  EXPECT_EQ(clicks.install, 1);
}

TEST(UpdateDialog, IdleDrawsNothing) {
  WidgetHarness h;
  Clicks clicks;
  // A default UpdateState is Idle, the state without an offer.
  DialogCase c{"idle", UpdateState{}};
  ui::Window& w = open_dialog(h, c, clicks);
  EXPECT_EQ(w.find("update-dialog"), nullptr);
}

TEST(UpdateDialog, ProgressTexts) {
  struct Case {
    std::uint64_t downloaded, size;
    std::string percent, sizes;
    float ratio;
  };
  // 25 of 1000 is 2.5%, which rounds away from zero to 3%, while both sizes are far below 0.05 MiB
  // and print as 0.0. With size 0 the divisor becomes 1, so 5 bytes give 5, capped to 1 and shown
  // as 100%. 1'572'864 / 1'048'576 gives the 1.5 MB.
  const Case cases[] = {
      {52'428'800, 104'857'600, "正在下载 50%", "50.0 MB / 100.0 MB", 0.5f},
      {25, 1000, "正在下载 3%", "0.0 MB / 0.0 MB", 0.025f},
      {0, 0, "正在下载 0%", "0.0 MB / 0.0 MB", 0.0f},
      {5, 0, "正在下载 100%", "0.0 MB / 0.0 MB", 1.0f},
      {1'572'864, 3'145'728, "正在下载 50%", "1.5 MB / 3.0 MB", 0.5f},
      {2000, 1000, "正在下载 100%", "0.0 MB / 0.0 MB", 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(download_percent_text(c.downloaded, c.size), c.percent) << c.downloaded;
    EXPECT_EQ(download_size_text(c.downloaded, c.size), c.sizes) << c.downloaded;
    EXPECT_FLOAT_EQ(download_ratio(c.downloaded, c.size), c.ratio) << c.downloaded;
  }
}

TEST(UpdateDialog, NotesAreTrimmedOfUnicodeWhiteSpace) {
  // White space between words survives, U+00A0 among it; just the ends are cut. The byte 0xFF is
  // not valid UTF-8 and must be kept as it is, without stopping or upsetting the trimming.
  const std::pair<std::string, std::string> cases[] = {
      {"  \n\u3000 ", ""},          {"\u3000修复\u00a0问题\u2003\r\n", "修复\u00a0问题"},
      {"a\r\n\r\nb", "a\r\n\r\nb"}, {"\t\u2028x\u205f", "x"},
      {"\xff x", "\xff x"},         {"", ""},
  };
  for (const auto& [notes, want] : cases) EXPECT_EQ(trim_notes(notes), want) << notes;
}

TEST(UpdateEntry, OnlyForReadyAndFailed) {
  WidgetHarness h;
  const std::pair<std::string, UpdateState> states[] = {
      {"idle", UpdateState{}},
      {"downloading", downloading(false)},
      {"ready", ready(false)},
      {"failed", failed(true)},
  };
  std::string dumps;
  for (const auto& [name, state] : states) {
    // The overlay flag alters the chip's tab stop, not its click: the handler still runs, since
    // ignoring it is left to the console.
    for (bool overlay : {false, true}) {
      int opened = 0;
      ui::Window& w = h.open(
          [&](const widgets::FocusRingFlag& ring) {
            auto entry = render_update_entry(
                state, ring, overlay, [&](const ui::ClickEvent&, ui::EventContext&) { ++opened; });
            // The window needs some element to draw, so a missing chip is replaced by an empty
            // placeholder.
            return entry ? std::move(*entry) : ui::div().id("no-entry");
          },
          {360, 60});
      dumps += "== " + name + (overlay ? " under an overlay" : "") + " ==\n" + h.dump(w);
      if (w.find("update-entry")) {
        EXPECT_TRUE(h.t().click(w, "update-entry"));
        EXPECT_EQ(opened, 1);
      } else {
        EXPECT_TRUE(name == "idle" || name == "downloading") << name;
      }
      // The window goes before the counter and the loop variables its callbacks refer to.
      h.app().close_window(w.handle());
    }
  }
  const std::string difference = golden("update_entry.txt", dumps);
  EXPECT_TRUE(difference.empty()) << difference;
}

}  // namespace
}  // namespace vantorel::update
