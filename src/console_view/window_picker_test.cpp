// The window picker page against the controller's fake capture port: grouping and folding, the
// tile grid's fit, clicks by count, the size suffix read once per listing, the overlay guard, and
// its look as golden dumps and screenshots.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console_view/testing/page_harness.h"
#include "console_view/window_picker_sizes.h"

namespace vantorel::console_view {
namespace {

using console::Console;
using console::fake::candidate;
using testing::find_node;
using testing::Page;
using testing::PageHarness;
using testing::text_of;
using Change = std::function<void(Console&, ui::Context<Console>&)>;

// Answers rectangles from a table (absent ids are unreadable) and counts the ids asked.
struct FakeRects {
  std::map<platform::WindowId, platform::WindowRect> known;
  std::vector<platform::WindowId> asked;
  // The returned reader holds a pointer to this object, so the FakeRects has to outlive it and
  // must not be moved or copied away from under it.
  WindowRectReader reader() {
    return [this](std::span<const platform::WindowId> ids) {
      std::vector<std::optional<platform::WindowRect>> out;
      for (platform::WindowId id : ids) {
        // Recorded before the lookup, so an unreadable id counts as asked as well, and an id asked
        // twice appears twice.
        asked.push_back(id);
        auto it = known.find(id);
        out.push_back(it == known.end() ? std::nullopt
                                        : std::optional<platform::WindowRect>(it->second));
      }
      return out;
    };
  }
};

// Puts the games first and numbers each group from its own base: listing(2, 1) gives the ids
// 0x100, 0x101 and 0x900. The tests compare against these ids directly, so changing a base breaks
// their expected values.
std::vector<capture::WindowCandidate> listing(int games, int others) {
  std::vector<capture::WindowCandidate> out;
  for (int i = 0; i < games; ++i)
    out.push_back(candidate(0x100 + i, "微信小游戏 牌桌 " + std::to_string(i + 1), true,
                            200 + static_cast<std::uint32_t>(i)));
  for (int i = 0; i < others; ++i)
    out.push_back(candidate(0x900 + i, "文档 " + std::to_string(i + 1), false,
                            300 + static_cast<std::uint32_t>(i)));
  return out;
}

// The picker page opened on `windows`, with the thumbnail and icon loads done.
struct Picker {
  // The listing has to be in the fake port before the opening. `before_open` runs in the same act,
  // just ahead of open_window_picker, so a captured window set there already counts when the
  // controller decides whether the page stays open.
  explicit Picker(std::vector<capture::WindowCandidate> windows, const Change& before_open = {}) {
    p.start();
    p.h.world.capture->listing = std::move(windows);
    p.h.act([&](Console& c, ui::Context<Console>& cx) {
      if (before_open) before_open(c, cx);
      c.open_window_picker(cx);
    });
    p.h.run_jobs();
  }
  void set(const Change& f) { p.set(f); }
  const ui::ElementNode* node(std::string_view id) { return p.node(id); }
  bool exists(std::string_view id) { return p.exists(id); }
  bool click(std::string_view id, int count = 1) { return p.h.t.click(p.window(), id, count); }
  const Console& c() { return p.h.c(); }
  // An id that is not on the page gives default bounds instead of a failure, so a wrong id shows
  // up as a wrong number in the caller's check.
  ui::Bounds bounds(std::string_view id) {
    const ui::ElementNode* n = node(id);
    return n ? n->frame.bounds : ui::Bounds{};
  }

  // The order of these three members matters. `scope` calls rects.reader() as it is built, and the
  // page is made last so that it finds the fake reader in place. Destruction runs backwards, so
  // the page goes before the reader it uses.
  FakeRects rects;
  WindowRectReaderScope scope{rects.reader()};
  PageHarness p{Page::window_picker};
};

// ---- grouping

TEST(WindowPicker, GroupsFoldingAndTheFillerTile) {
  struct Case {
    int games, others;
    bool expand;  // "展开" clicked once
    const char* headings;
    bool filler;
    bool list;
  };
  // The filler completes a row of three: 1, 2 or 4 games leave room for it, 3 games do not, and
  // without games there is no grid to fill. The list of others is open when there are no games,
  // otherwise only once unfolded, and it is absent when there are no others.
  const std::vector<Case> cases = {
      {0, 0, false, "窗口 · 0|刷新", false, false},
      {0, 2, false, "窗口 · 2|刷新", false, true},
      {1, 2, false, "微信小游戏 · 1|其他窗口 · 2|展开", true, false},
      {3, 2, false, "微信小游戏 · 3|其他窗口 · 2|展开", false, false},
      {4, 2, true, "微信小游戏 · 4|其他窗口 · 2|收起", true, true},
      {2, 0, true, "微信小游戏 · 2|其他窗口 · 0|收起", true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.games) + " games, " + std::to_string(k.others) + " others");
    // A single game window would be captured at once; a captured window keeps the page open.
    Picker s(listing(k.games, k.others),
             [](Console& c, auto&) { c.table_window = candidate(0x42, "已选的窗口"); });
    ASSERT_TRUE(s.c().picker_open);
    if (k.expand) {
      ASSERT_TRUE(s.click("toggle-others"));
    }
    // text_of puts a bar between the texts of an element, and the same bar joins the two headings
    // here. One game and two others give "微信小游戏 · 1" + "|" + "其他窗口 · 2|展开".
    std::string headings = text_of(s.node("others-heading"));
    if (k.games > 0) headings = text_of(s.node("games-heading")) + "|" + headings;
    EXPECT_EQ(headings, k.headings);
    // The grid depends on the games alone, whatever the folding of the others.
    EXPECT_EQ(s.exists("game-grid"), k.games > 0);
    EXPECT_EQ(s.exists("no-table"), k.filler);
    EXPECT_EQ(s.exists("others-list"), k.list);
    for (int i = 0; i < k.games; ++i) EXPECT_TRUE(s.exists("game-window" + std::to_string(i)));
    for (int i = 0; i < k.others && k.list; ++i)
      EXPECT_TRUE(s.exists("other-window" + std::to_string(i)));
  }
}

TEST(WindowPicker, OtherWindowsFoldAgainAtEveryOpening) {
  Picker s(listing(2, 3));
  ASSERT_TRUE(s.click("toggle-others"));
  EXPECT_TRUE(s.exists("others-list"));
  ASSERT_TRUE(s.click("toggle-others"));
  EXPECT_FALSE(s.exists("others-list"));
  // Leaves the list unfolded on purpose, so that the fold seen after the next opening can only
  // come from the opening itself.
  ASSERT_TRUE(s.click("toggle-others"));
  s.set([](Console& c, auto& cx) { c.open_window_picker(cx); });
  EXPECT_FALSE(s.exists("others-list"));
  EXPECT_EQ(text_of(s.node("toggle-others")), "展开");
}

TEST(WindowPicker, LinkDoesWhatItSaidWhenDrawn) {
  // Drawn with no game window: "刷新". Game windows listed since, without a redraw: the click
  // still refreshes instead of unfolding.
  Picker s(listing(0, 2));
  ASSERT_EQ(text_of(s.node("toggle-others")), "刷新");
  // Uses act on the controller instead of the page's set, which would redraw and change the link's
  // label before the click.
  s.p.h.act([](Console& c, auto&) { c.windows = listing(2, 2); });
  const int lists = s.p.h.world.capture->list_calls;
  ASSERT_TRUE(s.click("toggle-others"));
  // One more listing shows that the refresh ran; the flag below, still false, shows that the click
  // did not also unfold.
  EXPECT_EQ(s.p.h.world.capture->list_calls, lists + 1);
  EXPECT_FALSE(s.c().show_other_windows);
  // With game windows drawn, the link folds and unfolds without listing again.
  s.p.h.world.capture->listing = listing(2, 2);
  // The windows put in by hand above never reached the fake port, which still answered with no
  // games. Its listing is replaced first so that this refresh brings game windows and the link is
  // drawn as a fold link.
  s.set([](Console& c, auto& cx) { c.refresh_windows(cx); });
  const int again = s.p.h.world.capture->list_calls;
  ASSERT_TRUE(s.click("toggle-others"));
  EXPECT_TRUE(s.c().show_other_windows);
  EXPECT_EQ(s.p.h.world.capture->list_calls, again);
  // The filler tile lists again.
  ASSERT_TRUE(s.click("no-table"));
  EXPECT_EQ(s.p.h.world.capture->list_calls, again + 1);
}

// ---- layout

TEST(WindowPicker, ThreeTilesFitEachRowAlsoWhileTheBodyScrolls) {
  // Four games put one tile in the second row with the filler beside it, and thirty others make
  // the body too long for the window once they are unfolded.
  Picker s(listing(4, 30));
  ASSERT_TRUE(s.click("toggle-others"));
  const ui::ElementNode* body = s.node("picker-body");
  ASSERT_NE(body, nullptr);
  // Kept from before the scroll: it serves as the first row's height on the page now and as the
  // old position to compare with later.
  const float top = s.bounds("game-window0").origin.y;
  // The columns are 244 px apart, a 232 px tile plus a 12 px gap, starting at 20. The third tile
  // therefore ends at 508 + 232 = 740.
  const float xs[] = {20, 264, 508};
  for (int i = 0; i < 3; ++i) {
    const ui::Bounds b = s.bounds("game-window" + std::to_string(i));
    EXPECT_EQ(b.origin.x, xs[i]) << i;
    EXPECT_EQ(b.origin.y, top) << i;
    EXPECT_EQ(b.size.width, 232) << i;
  }
  const ui::Bounds fourth = s.bounds("game-window3");
  const ui::Bounds filler = s.bounds("no-table");
  EXPECT_EQ(fourth.origin.x, 20);
  EXPECT_GT(fourth.origin.y, top);
  EXPECT_EQ(filler.origin.x, 264);
  EXPECT_EQ(filler.origin.y, fourth.origin.y);
  // The filler is as high as a tile.
  EXPECT_EQ(filler.size.height, fourth.size.height);
  // The body scrolls: the list runs past it, and after scrolling the grid keeps its columns.
  const ui::Bounds list = s.bounds("others-list");
  EXPECT_GT(list.origin.y + list.size.height,
            body->frame.bounds.origin.y + body->frame.bounds.size.height);
  ASSERT_TRUE(s.p.h.t.scroll(s.p.window(), "picker-body", 200));
  EXPECT_GT(s.p.window().scroll_offset("picker-body"), 0);
  // The third column is the one to check: if scrolling made the content narrower, this tile would
  // be the first to wrap into the next row.
  EXPECT_EQ(s.bounds("game-window2").origin.x, 508);
  EXPECT_LT(s.bounds("game-window0").origin.y, top);
  // The footer stays at the bottom of the 620 px window.
  const ui::Bounds footer = s.bounds("picker-footer");
  EXPECT_EQ(footer.origin.y + footer.size.height, 620);
  // With its bottom edge at 620, a height of 60 means that the footer starts at 560.
  EXPECT_EQ(footer.size.height, 60);
}

// ---- clicks

TEST(WindowPicker, ClicksSelectAndDoubleClicksStart) {
  struct Case {
    const char* target;
    int count;
    bool selects;
    bool starts;
  };
  // A count of one only selects; two or more start the capture. The triple click guards against a
  // test for exactly two, and against starting twice in one run of clicks.
  const std::vector<Case> cases = {
      {"game-window1", 1, true, false},
      {"game-window1", 2, true, true},
      {"other-window0", 1, true, false},
      {"other-window0", 3, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.target) + " x" + std::to_string(k.count));
    // Each case gets its own page, because a start closes the picker.
    Picker s(listing(2, 2));
    ASSERT_TRUE(s.click("toggle-others"));
    // Counted before the click so that the check below is on the difference and does not depend on
    // what the opening started.
    const std::size_t workers = s.p.h.world.capture->workers.size();
    ASSERT_TRUE(s.click(k.target, k.count));
    // The first letter tells the two groups apart: "game-window1" is the second game, 0x101, and
    // "other-window0" is the first other window, 0x900.
    const platform::WindowId want = k.target[0] == 'g' ? 0x101 : 0x900;
    EXPECT_EQ(s.c().picker_open, !k.starts);
    EXPECT_EQ(s.p.h.world.capture->workers.size(), workers + (k.starts ? 1 : 0));
    if (k.starts) {
      ASSERT_NE(s.p.h.world.capture->last_window(), nullptr);
      EXPECT_EQ(s.p.h.world.capture->last_window()->candidate.hwnd, want);
      // The picker has closed by now, so there is no tile left whose selected look could be
      // checked.
      continue;
    }
    ASSERT_TRUE(s.c().picker_selection);
    EXPECT_EQ(s.c().picker_selection->hwnd, want);
    const ui::ElementNode* n = s.node(k.target);
    // Selection looks different in the two groups: a game tile gets a 2 px border, a row of the
    // others a subtle fill.
    if (k.target[0] == 'g')
      EXPECT_EQ(n->frame.style.border_widths.top, 2);
    else
      EXPECT_EQ(widgets::testing::hex(n->frame.style.background.color),
                widgets::testing::hex(widgets::hex_color(widgets::FILL_SUBTLE)));
  }
}

TEST(WindowPicker, ChooseStartsTheSelectionAndIsDimmedWithoutOne) {
  Picker s(listing(2, 0));
  const ui::ElementNode* ok = s.node("picker-ok");
  ASSERT_NE(ok, nullptr);
  EXPECT_FLOAT_EQ(ok->frame.style.opacity, 0.4f);
  const std::size_t workers = s.p.h.world.capture->workers.size();
  // The dimmed button is still expected to take the click; what must not change is the open page
  // and the number of workers.
  ASSERT_TRUE(s.click("picker-ok"));
  EXPECT_TRUE(s.c().picker_open);
  EXPECT_EQ(s.p.h.world.capture->workers.size(), workers);

  ASSERT_TRUE(s.click("game-window0"));
  // Selecting a tile brings the button back to full opacity, and the same click as before now
  // starts the capture of 0x100.
  EXPECT_FLOAT_EQ(s.node("picker-ok")->frame.style.opacity, 1);
  ASSERT_TRUE(s.click("picker-ok"));
  EXPECT_FALSE(s.c().picker_open);
  ASSERT_EQ(s.p.h.world.capture->workers.size(), workers + 1);
  EXPECT_EQ(s.p.h.world.capture->last_window()->candidate.hwnd, 0x100u);
}

TEST(WindowPicker, OpeningPreselectsTheCapturedWindowAndCancelKeepsIt) {
  // The one game window is captured at once when nothing is captured yet.
  {
    // The block destroys this picker before the next one is made, so that only one page and one
    // reader scope live at a time.
    Picker s(listing(1, 1));
    EXPECT_FALSE(s.c().picker_open);
    ASSERT_NE(s.p.h.world.capture->last_window(), nullptr);
    EXPECT_EQ(s.p.h.world.capture->last_window()->candidate.hwnd, 0x100u);
  }
  Picker s(listing(1, 1), [](Console& c, auto& cx) {
    // Starts the capture before the opening, with the same id, title and number as the first entry
    // of listing(1, 1), so that the captured window is recognised among the listed ones.
    c.start_capture(
        {capture::CaptureSource::Window{candidate(0x100, "微信小游戏 牌桌 1", true, 200)}}, cx);
  });
  EXPECT_TRUE(s.c().picker_open);
  ASSERT_TRUE(s.c().picker_selection);
  EXPECT_EQ(s.node("game-window0")->frame.style.border_widths.top, 2);
  // Taken after the opening, so the capture started in the setup is already included and
  // cancelling has to leave the count as it is.
  const std::size_t workers = s.p.h.world.capture->workers.size();
  ASSERT_TRUE(s.click("picker-cancel"));
  EXPECT_FALSE(s.c().picker_open);
  EXPECT_EQ(s.p.h.world.capture->workers.size(), workers);
  ASSERT_TRUE(s.c().picker_selection);
  EXPECT_EQ(s.c().picker_selection->hwnd, 0x100u);
  ASSERT_TRUE(s.c().table_window);
  EXPECT_EQ(s.c().table_window->hwnd, 0x100u);
}

TEST(WindowPicker, PickOnScreenChangesTheSubtitleAndCancelLetsItGoOn) {
  Picker s(listing(2, 0));
  EXPECT_NE(text_of(s.node("picker-header")).find("点中正在打牌的窗口，双击直接选中"),
            std::string::npos);
  // The fake's answer must be in place before the pick begins. The pick itself stays pending until
  // run_jobs, which is why the cancel below falls in the middle of it.
  s.p.h.world.capture->picked = candidate(0x101, "微信小游戏 牌桌 2", true, 201);
  ASSERT_TRUE(s.click("pick-screen"));
  EXPECT_TRUE(s.c().picking_on_screen);
  EXPECT_NE(text_of(s.node("picker-header")).find("点一下牌桌窗口即可选中，20 秒内有效"),
            std::string::npos);
  ASSERT_TRUE(s.click("picker-cancel"));
  // Cancelling closes the page but does not end the pending pick.
  EXPECT_FALSE(s.c().picker_open);
  // The pick ends with a window: its capture starts.
  s.p.h.run_jobs();
  EXPECT_FALSE(s.c().picking_on_screen);
  ASSERT_NE(s.p.h.world.capture->last_window(), nullptr);
  EXPECT_EQ(s.p.h.world.capture->last_window()->candidate.hwnd, 0x101u);
}

TEST(WindowPicker, ClicksUnderAnOverlayDoNothing) {
  for (const char* target :
       {"game-window0", "picker-ok", "toggle-others", "pick-screen", "picker-cancel", "no-table"}) {
    SCOPED_TRACE(target);
    // The captured window 0x101 is preselected, so "picker-ok" would have something to start and a
    // click on "game-window0" would visibly move the selection to 0x100. Two games also make the
    // "no-table" tile appear.
    Picker s(listing(2, 1), [](Console& c, auto&) { c.table_window = candidate(0x101, "x"); });
    ASSERT_TRUE(s.c().picker_selection);
    // An empty map is enough for the overlay: what counts is that `rules_edit` holds a value, not
    // what is in it.
    s.set([](Console& c, auto&) { c.rules_edit = std::map<std::string, bool>{}; });
    const int lists = s.p.h.world.capture->list_calls;
    const std::size_t workers = s.p.h.world.capture->workers.size();
    // A double click is the stronger probe, since on a tile it would both select and start a
    // capture.
    ASSERT_TRUE(s.click(target, 2));
    EXPECT_TRUE(s.c().picker_open);
    EXPECT_FALSE(s.c().picking_on_screen);
    EXPECT_FALSE(s.c().show_other_windows);
    EXPECT_EQ(s.c().picker_selection->hwnd, 0x101u);
    EXPECT_EQ(s.p.h.world.capture->list_calls, lists);
    EXPECT_EQ(s.p.h.world.capture->workers.size(), workers);
  }
}

// ---- captions, pictures and icons

TEST(WindowPicker, SizeSuffixIsReadOncePerListing) {
  Picker s(listing(2, 0), [](Console&, auto&) {});
  // The fixture's reader knew no rectangle at the opening: no suffix.
  EXPECT_EQ(text_of(s.node("game-window0")), "微信小游戏 牌桌 1|wechatappex");
  // One question per listed window, although neither of them could be answered.
  EXPECT_EQ(s.rects.asked.size(), 2u);
  // The position comes first, then width and height; only the last two reach the caption, as " ·
  // 1280 × 720".
  s.rects.known[0x100] = {10, 20, 1280, 720};
  // Redraws do not ask again.
  s.set([](Console&, auto&) {});
  s.p.h.t.hover(s.p.window(), "game-window1");
  // Both redraws found an entry for each window, even though the entries were empty, and so asked
  // nothing.
  EXPECT_EQ(s.rects.asked.size(), 2u);
  // A new listing does.
  s.set([](Console& c, auto& cx) { c.refresh_windows(cx); });
  EXPECT_EQ(text_of(s.node("game-window0")), "微信小游戏 牌桌 1|wechatappex · 1280 × 720");
  EXPECT_EQ(text_of(s.node("game-window1")), "微信小游戏 牌桌 2|wechatappex");
  // Two ids at the opening and two after the refresh make four: the new listing asks again for
  // both windows, and 0x101 is still unknown.
  EXPECT_EQ(s.rects.asked.size(), 4u);
}

TEST(WindowPicker, EmptyExecutableNameLeavesTheSuffixAlone) {
  auto windows = listing(1, 0);
  windows[0].exe.clear();
  // A single game would be captured at once and close the page, so a captured window that is not
  // in the listing holds it open.
  Picker s(windows, [](Console& c, auto&) { c.table_window = candidate(0x42, "x"); });
  s.rects.known[0x100] = {0, 0, 800, 600};
  // The rectangle became known only after the opening had stored an empty answer, so a new listing
  // is needed for it to be read.
  s.set([](Console& c, auto& cx) { c.refresh_windows(cx); });
  // The separator belongs to the suffix and not to the name, so it stays even with nothing in
  // front of it.
  EXPECT_EQ(text_of(s.node("game-window0")), "微信小游戏 牌桌 1| · 800 × 600");
}

TEST(WindowPicker, PicturesAndIconsAppearWhenTheirLoadsFinish) {
  auto windows = listing(2, 1);
  Picker s(windows, [&](Console& c, auto&) { c.table_window = candidate(0x42, "x"); });
  ASSERT_TRUE(s.click("toggle-others"));
  // A tile's first child is the picture box and its second the name row, which starts with the
  // icon box. A row of the other windows starts with the icon box directly. The tile is looked up
  // afresh on each call, since a redraw may replace the elements.
  auto picture_box = [&](const char* id) { return &s.node(id)->children.front().node(); };
  auto icon_box = [&](const ui::ElementNode* row) { return &row->children.front().node(); };
  // Both grabs and the icon loads ran with the jobs of the opening.
  ASSERT_EQ(picture_box("game-window0")->children.size(), 1u);
  EXPECT_EQ(picture_box("game-window0")->children.front().node().kind, ui::ElementKind::image);
  const ui::ElementNode* name_row = &s.node("game-window0")->children[1].node();
  EXPECT_EQ(icon_box(name_row)->children.size(), 1u);
  EXPECT_EQ(icon_box(name_row)->frame.bounds.size.width, 16);
  // A window whose grab failed and whose icon is unknown: the grey box and an empty square.
  s.set([](Console& c, auto&) {
    // No run_jobs follows, so the checks below see the page with both caches empty.
    c.thumbnail_cache.clear();
    c.icon_cache.clear();
  });
  EXPECT_TRUE(picture_box("game-window1")->children.empty());
  EXPECT_EQ(widgets::testing::hex(picture_box("game-window1")->frame.style.background.color),
            "#DDDDDD");
  const ui::ElementNode* row = s.node("other-window0");
  EXPECT_TRUE(icon_box(row)->children.empty());
  // The empty square keeps the 16 px of a loaded icon, so the title beside it does not shift when
  // the icon arrives.
  EXPECT_EQ(icon_box(row)->frame.bounds.size.width, 16);
  EXPECT_EQ(icon_box(row)->frame.bounds.size.height, 16);
}

// ---- the look

std::shared_ptr<const ui::ImageData> picture(int w, int h, std::uint8_t shade) {
  // Four bytes a pixel with no padding between rows, which the index (y * w + x) * 4 below relies
  // on.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h * 4));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &px[static_cast<std::size_t>((y * w + x) * 4)];
      // A square around the centre that stays square whatever the picture's shape, so stretching
      // would show. For 320 by 180, h / 5 is 36, which covers x from 125 to 195 and y from 55 to
      // 125.
      const bool centre = std::abs(x - w / 2) < h / 5 && std::abs(y - h / 2) < h / 5;
      p[0] = centre ? 0x40 : shade;
      // The bytes go blue, green, red, alpha. Green rises from 0x50 in the top row to just under
      // 0xB0 in the bottom one (0xAF for a height of 180), so the sum never overflows a byte.
      p[1] = centre ? 0x40 : static_cast<std::uint8_t>(0x50 + y * 0x60 / h);
      p[2] = centre ? 0xD0 : 0x30;
      p[3] = 0xFF;
    }
  return ui::make_bgra_image(w, h, std::move(px));
}

// An empty `setup` means that the state after opening and refreshing is already the one to show.
struct LookCase {
  const char* name;
  int games, others;
  Change setup;
};

TEST(WindowPicker, LookOfEachState) {
  const std::vector<LookCase> cases = {
      {"no windows", 0, 0, {}},
      {"other windows only", 0, 3, {}},
      {"four games folded", 4, 3,
       [](Console& c, auto&) {
         c.picker_selection = c.windows[1];
         // One wide and one tall picture, to show how each is fitted into the same box.
         c.thumbnail_cache[console::WindowKey::of(c.windows[0])] = picture(320, 180, 0x90);
         c.thumbnail_cache[console::WindowKey::of(c.windows[1])] = picture(200, 300, 0xC0);
       }},
      {"three games unfolded, other selected, picking", 3, 2,
       [](Console& c, auto&) {
         c.show_other_windows = true;
         // The three games take the indexes 0 to 2, so index 4 is the second of the other windows.
         c.picker_selection = c.windows[4];
         c.picking_on_screen = true;
       }},
  };
  std::string out;
  for (const LookCase& k : cases) {
    Picker s(listing(k.games, k.others),
             [](Console& c, auto&) { c.table_window = candidate(0x42, "x"); });
    // Only the first game gets a size, so captions with and without one appear side by side; where
    // no game is listed the entry is not used.
    s.rects.known[0x100] = {0, 0, 1280, 720};
    s.set([](Console& c, auto& cx) { c.refresh_windows(cx); });
    // The loads have to finish before `setup` runs, or a grab ending later could replace the
    // pictures it puts into the cache.
    s.p.h.run_jobs();
    if (k.setup) s.set(k.setup);
    out += "== " + std::string(k.name) + " ==\n" + s.p.dump();
    std::string file = std::string("window_picker_") + k.name + ".png";
    // Each blank and each comma becomes an underscore, so "four games folded" is saved as
    // window_picker_four_games_folded.png and a comma followed by a blank gives two underscores.
    for (char& ch : file)
      if (ch == ' ' || ch == ',') ch = '_';
    EXPECT_TRUE(s.p.save_screenshot(file)) << file;
  }
  // All states are compared as one text after the loop, in the order of the cases, so adding or
  // moving a case changes the golden file. An empty result means that it matches.
  EXPECT_EQ(testing::golden("window_picker.txt", out), "");
}

}  // namespace
}  // namespace vantorel::console_view
