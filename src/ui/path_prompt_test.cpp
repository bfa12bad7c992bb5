/*
 * Tests asking for a path through a small view whose click handler starts a coroutine that waits
 * for the answer. In the first test the test app's prompt records each request and answers when
 * told to, so the window can be used in between. The second test asks a headless app's prompt
 * directly and expects an error before the call returns.
 */
#include "ui/testing/test_app.h"

#include <gtest/gtest.h>

namespace vantorel::ui {
namespace {

// The preview page's "open image" flow: ask for one file, take the first path, ignore a cancel
// or a failed prompt.
struct Opener {
  std::vector<std::string> opened;
  int prompts = 0;

  static Task choose(WeakEntity<Opener> self, App& app) {
    PathPromptOptions o;
    o.prompt = "打开牌局图片";
    PathPromptAnswer answer = co_await app.prompt_for_paths(o);
    // The checks go from the outside in: an error, a cancel, an empty list. Only past all three is
    // there an element 0 to read.
    if (!answer || !*answer || (*answer)->empty()) co_return;
    std::string first = (**answer)[0];
    self.update(app, [&](Opener& s, Context<Opener>& cx) {
      s.opened.push_back(first);
      cx.notify();
    });
  }

  Element render(Window&, Context<Opener>& cx) {
    return div()
        .id("open-image")
        .size(20)
        .on_click(cx.listener([](Opener& s, const ClickEvent&, EventContext&, Context<Opener>& c) {
          ++s.prompts;
          c.spawn(choose);
        }));
  }
};

TEST(PathPrompt, AnsweredLaterWhileTheAppGoesOn) {
  testing::TestApp t;
  Entity<Opener> opener;
  Window& w = t.open_window({50, 50}, [&](Window&, App& app) {
    opener = app.new_entity_value(Opener{});
    return opener;
  });
  auto& prompt = t.path_prompt();
  struct Case {
    const char* name;
    std::function<void()> answer;
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {"a chosen file",
       [&] {
         prompt.choose({"/tmp/牌局.png", "/tmp/other.png"});
       },
       {"/tmp/牌局.png"}},
      {"cancelled", [&] { prompt.cancel(); }, {}},
      {"an empty answer", [&] { prompt.choose({}); }, {}},
      {"a prompt that failed", [&] { prompt.answer(fail("no dialog")); }, {}},
  };
  for (const Case& c : cases) {
    // The cases share one view, so a path opened by the first would otherwise still be there in
    // the second.
    opener.update(t.app(), [](Opener& s, Context<Opener>&) { s.opened.clear(); });
    t.click(w, "open-image");
    ASSERT_EQ(prompt.pending(), 1u) << c.name;
    EXPECT_EQ(prompt.asked().back().prompt, "打开牌局图片");
    EXPECT_TRUE(prompt.asked().back().files);
    EXPECT_FALSE(prompt.asked().back().directories);
    EXPECT_FALSE(prompt.asked().back().multiple);
    // The window keeps working while the prompt is open.
    EXPECT_TRUE(t.hover(w, "open-image"));
    c.answer();
    // The waiting coroutine has to resume and update the view before the result is read.
    t.run_until_idle();
    EXPECT_EQ(opener.read(t.app()).opened, c.opened) << c.name;
  }
}

TEST(PathPrompt, AHeadlessAppWithoutOneFails) {
  AppOptions o;
  o.headless = true;
  App app(o);
  std::optional<PathPromptAnswer> got;
  app.path_prompt().prompt_for_paths({}, [&](PathPromptAnswer a) { got = std::move(a); });
  // No event loop has run, so a value here means the callback was called inside prompt_for_paths.
  ASSERT_TRUE(got);
  EXPECT_FALSE(*got);
}

}  // namespace
}  // namespace vantorel::ui
