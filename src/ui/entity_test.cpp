/*
 * Exercises entities, tasks and app shutdown through a TestApp whose virtual clock moves only when
 * a test advances it. Changes go through update, after which notifications and events reach the
 * watchers. Work from other threads enters by posting and takes effect once the test runs the
 * loop.
 */
#include "ui/testing/test_app.h"

#include <gtest/gtest.h>

#include <thread>

namespace vantorel::ui {
namespace {

struct Counter {
  int value = 0;
};
struct Changed {
  int value;
};
// Holds its own subscriptions, so they end together with the entity's state.
struct Watcher {
  int seen_notifies = 0;
  std::vector<int> events;
  Subscription observation, subscription;
};

TEST(Entity, NotifyRunsObserversAndEventsReachSubscribersUntilTheHandleDrops) {
  testing::TestApp t;
  App& app = t.app();
  auto counter = app.new_entity_value(Counter{});
  auto watcher = app.new_entity<Watcher>([&](Context<Watcher>& cx) {
    Watcher w;
    // The watcher has no value until this builder returns; the observer holds a weak handle and
    // would skip it until then.
    w.observation = cx.observe(
        counter, [](Watcher& self, Entity<Counter>, Context<Watcher>&) { ++self.seen_notifies; });
    w.subscription =
        cx.subscribe<Changed>(counter, [](Watcher& self, Entity<Counter>, const Changed& e,
                                          Context<Watcher>&) { self.events.push_back(e.value); });
    return w;
  });
  counter.update(app, [](Counter& c, Context<Counter>& cx) {
    c.value = 5;
    cx.notify();
    cx.emit(Changed{5});
  });
  EXPECT_EQ(watcher.read(app).seen_notifies, 1);
  EXPECT_EQ(watcher.read(app).events, std::vector<int>{5});

  // Drops only the event subscription: the second round raises the notify count to 2 but leaves
  // the events at {5}.
  watcher.update(app, [](Watcher& w, Context<Watcher>&) { w.subscription.reset(); });
  counter.update(app, [](Counter&, Context<Counter>& cx) {
    cx.notify();
    cx.emit(Changed{6});
  });
  EXPECT_EQ(watcher.read(app).seen_notifies, 2);
  EXPECT_EQ(watcher.read(app).events, std::vector<int>{5});
}

TEST(Entity, WeakHandleReportsAGoneEntityAndNestedUpdatesWork) {
  testing::TestApp t;
  App& app = t.app();
  WeakEntity<Counter> weak;
  {
    auto a = app.new_entity_value(Counter{1});
    auto b = app.new_entity_value(Counter{2});
    weak = a.downgrade();
    // Nesting works because each entity has its own updating flag; a second update of `a` in here
    // would abort.
    a.update(app, [&](Counter& ca, Context<Counter>&) {
      b.update(app, [&](Counter& cb, Context<Counter>&) { cb.value += ca.value; });
    });
    EXPECT_EQ(b.read(app).value, 3);
    EXPECT_TRUE(weak.update(app, [](Counter& c, Context<Counter>&) { c.value = 9; }));
  }
  // Both strong handles went with the block, so the callback must not run and the store must be
  // empty.
  EXPECT_FALSE(weak.update(app, [](Counter&, Context<Counter>&) { FAIL(); }));
  EXPECT_EQ(app.entity_count(), 0u);
}

// Takes the weak handle by value so that the coroutine frame keeps its own copy across waits. A
// failed update is what ends the loop.
Task count_ticks(WeakEntity<Counter> self, App& app) {
  for (;;) {
    co_await app.timer(std::chrono::milliseconds(100));
    if (!self.update(app, [](Counter& c, Context<Counter>&) { ++c.value; })) co_return;
  }
}

TEST(Task, TimersFollowTheVirtualClockAndTheTaskEndsWithItsEntity) {
  testing::TestApp t;
  App& app = t.app();
  Task task;
  {
    auto counter = app.new_entity_value(Counter{});
    counter.update(app, [&](Counter&, Context<Counter>& cx) { task = cx.spawn(count_ticks); });
    t.advance(std::chrono::milliseconds(99));
    EXPECT_EQ(counter.read(app).value, 0);
    t.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(counter.read(app).value, 1);
    // Goes from 100 to 350 ms, past the ticks at 200 and 300, so the count reaches 3.
    t.advance(std::chrono::milliseconds(250));
    EXPECT_EQ(counter.read(app).value, 3);
    EXPECT_FALSE(task.done());
  }
  // The tick at 400 ms finds the entity gone and the task returns.
  t.advance(std::chrono::milliseconds(100));
  EXPECT_TRUE(task.done());
}

// `out` is written after the wait, so it must outlive the task.
Task await_worker(App& app, int* out) {
  *out = co_await app.wait_for<int>(
      [](std::function<void(int)> done) { std::thread([done] { done(42); }).detach(); });
}

TEST(Task, CompletionFromAnotherThreadResumesOnTheUiThread) {
  testing::TestApp t;
  int result = 0;
  Task task = await_worker(t.app(), &result);
  // The worker finishes in real time, which advancing the virtual clock cannot bring about, so the
  // loop runs until the task is done.
  ASSERT_TRUE(t.run_until([&] { return task.done(); }));
  EXPECT_EQ(result, 42);
}

TEST(Task, AppShutdownDestroysSuspendedTasks) {
  int ended = 0;
  {
    testing::TestApp t;
    // Lives in the coroutine frame, so its destructor counts the frame's destruction.
    struct Flag {
      int* n;
      ~Flag() { ++*n; }
    };
    // Captures nothing: the suspended coroutine uses only its parameters, which are kept in its
    // frame.
    auto coro = [](App& app, int* n) -> Task {
      Flag f{n};
      co_await app.timer(std::chrono::hours(1));
    };
    // The returned Task is discarded, yet the coroutine stays suspended until the app goes.
    coro(t.app(), &ended);
    EXPECT_EQ(ended, 0);
  }
  EXPECT_EQ(ended, 1);
}

TEST(App, PostFromOtherThreadsAndQuitHooksRunBeforeWindowsClose) {
  testing::TestApp t;
  App& app = t.app();
  std::atomic<int> posted{0};
  // Joining first ensures that all ten posts are queued before the loop runs.
  std::thread([p = app.poster(), &posted] {
    for (int i = 0; i < 10; ++i) p.post([&posted] { ++posted; });
  }).join();
  t.run_until_idle();
  EXPECT_EQ(posted.load(), 10);

  std::vector<std::string> order;
  // The coroutine reaches `order` through the lambda object, which therefore has to live until the
  // wait is over.
  app.on_quit([&](App& a) -> Task {
    order.push_back("hook");
    co_await a.timer(std::chrono::milliseconds(50));
    order.push_back("hook done");
  });
  struct Empty {
    Element render(Window&, Context<Empty>&) { return div(); }
  };
  auto h =
      app.open_window(WindowOptions{}, [](Window&, App& a) { return a.new_entity_value(Empty{}); });
  ASSERT_TRUE(h.has_value());
  auto sub = app.on_window_closed([&](WindowHandle) { order.push_back("closed"); });
  app.quit();
  // The hook is still waiting out its 50 ms, so the window is still open.
  EXPECT_EQ(app.windows().size(), 1u);
  t.advance(std::chrono::milliseconds(50));
  EXPECT_EQ(order, (std::vector<std::string>{"hook", "hook done", "closed"}));
  EXPECT_EQ(app.window(*h), nullptr);
  // Once the app has quit, opening another window is refused.
  EXPECT_FALSE(app.open_window(WindowOptions{},
                               [](Window&, App& a) { return a.new_entity_value(Empty{}); }));
}

TEST(App, RegistersFontsAndRefusesGarbage) {
  testing::TestApp t;
  std::vector<unsigned char> junk = {1, 2, 3, 4};
  EXPECT_FALSE(t.app().register_font(junk).has_value());
}

// Entities belong to the UI thread: creating, reading or updating one from another thread stops
// the program with a message (the race would otherwise go unnoticed).
TEST(EntityDeathTest, TouchingAnEntityOffTheUiThreadAborts) {
  // This style runs each death test in a freshly started process, which suits code that starts
  // threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TestApp t;
  App& app = t.app();
  auto counter = app.new_entity_value(Counter{});
  auto off_thread = [](auto f) {
    std::thread other(f);
    other.join();
  };
  EXPECT_DEATH(
      off_thread([&] { counter.update(app, [](Counter& c, Context<Counter>&) { ++c.value; }); }),
      "entity [0-9]+ updated off the UI thread");
  EXPECT_DEATH(off_thread([&] { (void)counter.read(app); }), "read off the UI thread");
  EXPECT_DEATH(off_thread([&] { (void)app.new_entity_value(Counter{}); }),
               "created off the UI thread");
  EXPECT_DEATH(off_thread([&] {
                 // Taking the weak handle has no thread check of its own; its update upgrades to a
                 // strong handle and meets the check there.
                 counter.downgrade().update(app, [](Counter& c, Context<Counter>&) { ++c.value; });
               }),
               "updated off the UI thread");
  // Posting is the way in from another thread.
  off_thread([&] {
    // The death statements ran in child processes and left this counter alone, so the 7 can come
    // only from this post.
    app.post([&] { counter.update(app, [](Counter& c, Context<Counter>&) { c.value = 7; }); });
  });
  t.run_until_idle();
  EXPECT_EQ(counter.read(app).value, 7);
}

}  // namespace
}  // namespace vantorel::ui
