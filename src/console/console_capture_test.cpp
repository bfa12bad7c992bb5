// The capture: generations, the routing of frames, the capture status, the picture prompt and
// the picker's clicks.

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/testing/console_harness.h"

namespace vantorel::console {
namespace {

using fake::candidate;
using fake::ConsoleHarness;
using fake::deliver_frame;

capture::CaptureSource window_source(platform::WindowId hwnd, std::string title = "微信 斗地主") {
  return {capture::CaptureSource::Window{candidate(hwnd, std::move(title))}};
}

// Both captures begin before any message is handled, so worker 1 belongs to generation 1 while the
// console is already at 2.
TEST(Capture, OnlyTheNewestWorkersMessagesCount) {
  ConsoleHarness h;
  h.start();
  h.act([](Console& c, auto& cx) {
    c.start_capture(window_source(0x1), cx);
    c.start_capture(window_source(0x2), cx);
  });
  ASSERT_EQ(h.world.capture->workers.size(), 2u);
  auto& first = *h.world.capture->workers[0];
  auto& second = *h.world.capture->workers[1];
  EXPECT_TRUE(first.stop->load()) << "a new capture stops the old worker";
  EXPECT_FALSE(second.stop->load());
  EXPECT_EQ(h.c().capture_generation, 2u);
  // The send succeeds because the first task is still listening. Its message is then refused for
  // its generation, the task returns, and its receiver goes with it.
  ASSERT_EQ(first.frame(true), SendStatus::sent);
  // The first worker's task ends at its first message: later sends find nobody listening.
  ASSERT_TRUE(h.settle_until([&] { return first.window_closed() == SendStatus::closed; }));
  // Neither the old worker's frame nor its close may touch the state of the new capture.
  EXPECT_EQ(h.c().capture_status, CaptureStatus::WaitingFirstFrame);
  EXPECT_FALSE(h.c().frame);
  ASSERT_TRUE(deliver_frame(h, true));
  EXPECT_EQ(h.c().capture_status, CaptureStatus::WindowFrames);
}

// Each frame is stored, but only a recognised one is sent to the round, and none once ending is
// set.
TEST(Capture, FramesReachTheRoundOnlyWhenRecognisedAndNotWhileEnding) {
  struct Case {
    const char* name;
    bool ending;
    bool recognized;
    std::vector<std::uint8_t> bytes;
    bool sent;
  };
  // The recognised flag decides and not the bytes: an empty observation is sent as news that
  // nothing was detected, while {9, 9} without recognition is held back.
  const Case cases[] = {
      {"recognised", false, true, {9, 9}, true},
      {"recognised, nothing detected", false, true, {}, true},
      {"no detector", false, false, {9, 9}, false},
      {"while ending", true, true, {9, 9}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ConsoleHarness h;
    fake::start_round_on_window(h);
    auto& round = h.world.session->last();
    // Reading with borrow_and_update also marks the value as seen. Without it has_changed would
    // still report the starting observation {1, 2, 3} below, and the cases that expect no send
    // would fail.
    ASSERT_EQ(round.observations.borrow_and_update(),
              std::optional<tracking::EncodedObservation>(tracking::EncodedObservation{1, 2, 3}))
        << "the round starts with the latest recognised frame";
    // end_tracking sets ending but leaves the round in place, so this case tests the flag and not
    // a missing round.
    if (k.ending) h.act([](Console& c, auto& cx) { c.end_tracking(cx); });
    ASSERT_TRUE(deliver_frame(h, k.recognized, k.bytes));
    EXPECT_EQ(round.observations.has_changed(), k.sent);
    if (k.sent) {
      EXPECT_EQ(round.observations.borrow_and_update(), k.bytes);
    }
    EXPECT_EQ(h.c().frame->observation, k.bytes) << "the frame is stored in every case";
  }
}

// An unrecognised frame still sets the frame and the status, which is enough for a start. The
// round then has to begin with no observation instead of the raw bytes {5}.
TEST(Capture, AnUnrecognisedFirstFrameStartsTheRoundWithoutAnObservation) {
  ConsoleHarness h;
  h.start();
  h.run_jobs();
  h.act([](Console& c, auto& cx) {
    c.session_id = "sid";
    c.start_capture(window_source(0x1), cx);
  });
  ASSERT_TRUE(deliver_frame(h, false, {5}));
  h.act([](Console& c, auto& cx) { c.on_start_click(cx); });
  ASSERT_TRUE(h.c().round);
  EXPECT_FALSE(h.world.session->last().observations.has_changed());
  EXPECT_EQ(h.world.session->last().observations.current(), std::nullopt);
}

// The geometry reaches the strip through state it shares with its follower, so the test reads that
// shared state after each frame.
TEST(Capture, TheStripGetsTheGeometryOnlyWhileItIsOpen) {
  ConsoleHarness h;
  // Set before the console starts, so the round opens the strip by itself.
  h.world.prefs->stored.ai_enabled = true;
  fake::start_round_on_window(h);
  ASSERT_EQ(h.world.threads->follows.size(), 1u);
  auto follow = h.world.threads->follows[0];
  EXPECT_TRUE(follow->initial.hidden) << "idle advice: the strip starts hidden";
  ASSERT_TRUE(follow->initial.geometry);
  detector::StripGeometry g;
  g.anchors.push_back({0.1f, 0.2f, 0.3f, 0.4f});
  ASSERT_TRUE(deliver_frame(h, true, {}, g));
  EXPECT_EQ(follow->shared->contents().geometry, g);
  h.act([](Console& c, auto& cx) { c.close_ai_strip(cx); });
  EXPECT_TRUE(follow->stop->load());
  detector::StripGeometry later;
  // Differs from g on purpose: g has one anchor and this has one card, so a geometry that still
  // got through after the closing would show.
  later.cards.push_back({0.5f, 0.5f, 0.6f, 0.6f});
  ASSERT_TRUE(deliver_frame(h, true, {}, later));
  EXPECT_EQ(follow->shared->contents().geometry, g);
}

// Tells a change of status from a mere repeat by counting the models pushed to the panel.
TEST(Capture, TheStatusMovesOnceAndPushesThePanelOnlyWhenItChanges) {
  ConsoleHarness h;
  h.start(fake::start_options(true));  // the demonstration panel shows the capture status
  auto& panel = *h.world.views->panels[0];
  h.act([](Console& c, auto& cx) { c.start_capture(window_source(0x1), cx); });
  // Taken after start_capture, so whatever that call pushed is not counted.
  const auto pushes = panel.models.size();
  ASSERT_TRUE(deliver_frame(h, true));
  ASSERT_TRUE(deliver_frame(h, true));
  ASSERT_TRUE(deliver_frame(h, false));
  // Three frames, one push: the first moves the status from WaitingFirstFrame to WindowFrames and
  // the other two find it there. The unrecognised third one does not change the capture status
  // either.
  EXPECT_EQ(panel.models.size(), pushes + 1);
  EXPECT_EQ(panel.models.back().recognition, "识别正常");
  // The test keeps its own share of the flag, because the console drops its pointer when it stops
  // the worker.
  auto stop = h.world.capture->last().stop;
  ASSERT_EQ(h.world.capture->last().window_closed(), SendStatus::sent);
  ASSERT_TRUE(h.settle_until([&] { return h.c().capture_status == CaptureStatus::Closed; }));
  EXPECT_TRUE(stop->load());
  EXPECT_FALSE(h.c().capture_stop);
  EXPECT_TRUE(h.c().frame) << "the last frame stays";
  EXPECT_EQ(panel.models.size(), pushes + 2);
  EXPECT_EQ(panel.models.back().notice, "牌桌窗口已关闭，记牌已暂停");
}

// An error message does what a closed window does, and also puts its text in the error line.
TEST(Capture, AnErrorReplacesTheErrorLineAndStopsTheWorker) {
  ConsoleHarness h;
  h.start();
  h.act([](Console& c, auto& cx) {
    c.start_capture(window_source(0x1), cx);
    // Set after the start, since start_capture clears the error line; it would otherwise be gone
    // before the message arrives.
    c.error = "读取窗口失败，旧的";
  });
  auto stop = h.world.capture->last().stop;
  ASSERT_EQ(h.world.capture->last().error("窗口采集已中断：连接断开"), SendStatus::sent);
  ASSERT_TRUE(h.settle_until([&] { return h.c().capture_status == CaptureStatus::Failed; }));
  EXPECT_EQ(h.c().error, "窗口采集已中断：连接断开");
  EXPECT_TRUE(stop->load());
  // A new capture clears the line, the status and the frame.
  h.act([](Console& c, auto& cx) { c.start_capture(window_source(0x1), cx); });
  EXPECT_FALSE(h.c().error);
  EXPECT_EQ(h.c().capture_status, CaptureStatus::WaitingFirstFrame);
}

// The window capture comes first so that the picture has something to replace: the label, the
// window flag and the table window.
TEST(Capture, APictureDeliversOneFrameAndStaysAtPictureFrames) {
  ConsoleHarness h;
  h.start();
  h.act([](Console& c, auto& cx) {
    c.start_capture(window_source(0x1), cx);
    c.start_capture({capture::CaptureSource::Image{"/home/u/牌局 1.png"}}, cx);
  });
  EXPECT_EQ(h.c().target_label, "牌局 1.png");
  EXPECT_FALSE(h.c().target_is_window);
  EXPECT_FALSE(h.c().table_window);
  ASSERT_TRUE(deliver_frame(h, true));
  // Ends the messages without a WindowClosed. The task simply returns, so the end of a picture's
  // worker does not count as a closed table.
  h.world.capture->last().finish();
  h.t.run_until_idle();
  EXPECT_EQ(h.c().capture_status, CaptureStatus::PictureFrames);
}

// Runs lossy_utf8 by way of the label, on names that are empty, valid and broken.
TEST(Capture, ThePicturesLabelIsItsFileNameAsUtf8) {
  struct Case {
    const char* path;
    const char* label;
  };
  // The root and a path ending in a slash have no file name. FF and FE cannot begin a sequence and
  // are replaced one by one. E7 asks for three bytes: with 89 8C it is kept whole, with 89 alone
  // both bytes are replaced.
  const Case cases[] = {
      {"/tmp/table.jpg", "table.jpg"},
      {"/", ""},
      {"/tmp/dir/", ""},
      {"/tmp/\xff\xfe.png", "\xEF\xBF\xBD\xEF\xBF\xBD.png"},
      {"/tmp/\xE7\x89\x8C", "\xE7\x89\x8C"},
      {"/tmp/\xE7\x89", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  ConsoleHarness h;
  h.start();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.path);
    h.act([&](Console& c, auto& cx) {
      c.start_capture({capture::CaptureSource::Image{k.path}}, cx);
    });
    EXPECT_EQ(h.c().target_label, k.label);
  }
}

// start_capture tests the round before it touches anything, so a refused capture must leave the
// worker, the generation and the table window alone.
TEST(Capture, NothingChangesWhileARoundRuns) {
  ConsoleHarness h;
  fake::start_round_on_window(h);
  const auto workers = h.world.capture->workers.size();
  const auto generation = h.c().capture_generation;
  h.act([](Console& c, auto& cx) {
    c.picker_open = true;
    c.start_capture(window_source(0x9, "另一个"), cx);
    // The double click takes the same path through start_capture and is refused there too.
    c.on_window_row_click(candidate(0x9, "另一个"), 2, cx);
  });
  EXPECT_EQ(h.world.capture->workers.size(), workers);
  EXPECT_EQ(h.c().capture_generation, generation);
  EXPECT_EQ(h.c().table_window->hwnd, 0x100u);
  // The picker is closed only past the round check, so a refused choice leaves it open.
  EXPECT_TRUE(h.c().picker_open);
}

// Uses different windows for the selection and the double click, so the handles show which of the
// two was captured.
TEST(Picker, ASingleClickSelectsADoubleClickCapturesAndOkCapturesTheSelection) {
  ConsoleHarness h;
  h.start();
  h.act([](Console& c, auto& cx) {
    c.picker_open = true;
    c.on_picker_ok(cx);
  });
  EXPECT_TRUE(h.world.capture->workers.empty()) << "ok without a selection does nothing";
  h.act([](Console& c, auto& cx) { c.on_window_row_click(candidate(0x1, "甲"), 1, cx); });
  EXPECT_EQ(h.c().picker_selection->hwnd, 0x1u);
  EXPECT_TRUE(h.world.capture->workers.empty());
  h.act([](Console& c, auto& cx) { c.on_window_row_click(candidate(0x2, "乙"), 2, cx); });
  ASSERT_EQ(h.world.capture->workers.size(), 1u);
  EXPECT_EQ(h.world.capture->last_window()->candidate.hwnd, 0x2u);
  EXPECT_FALSE(h.c().picker_open);
  // The double click on 0x2 did not move the selection, so OK captures 0x1 again below.
  EXPECT_EQ(h.c().picker_selection->hwnd, 0x1u);
  h.act([](Console& c, auto& cx) { c.on_picker_ok(cx); });
  EXPECT_EQ(h.world.capture->last_window()->candidate.hwnd, 0x1u);
}

// Three prompts in turn: cancelled, failed and answered. The first two must leave the list of
// workers empty.
TEST(PicturePrompt, TheFirstChosenPathIsCapturedAndACancelDoesNothing) {
  ConsoleHarness h;
  h.start();
  h.act([](Console& c, auto& cx) { c.choose_picture(cx); });
  ASSERT_EQ(h.t.path_prompt().asked().size(), 1u);
  const auto options = h.t.path_prompt().asked()[0];
  EXPECT_TRUE(options.files);
  EXPECT_FALSE(options.directories);
  EXPECT_FALSE(options.multiple);
  EXPECT_EQ(options.prompt, "打开牌局图片");
  ASSERT_TRUE(h.t.path_prompt().cancel());
  h.t.run_until_idle();
  EXPECT_TRUE(h.world.capture->workers.empty());
  h.act([](Console& c, auto& cx) { c.choose_picture(cx); });
  // A failed prompt arrives as an error instead of an empty choice; picture_prompt_task has to
  // test for it before it looks at the paths.
  ASSERT_TRUE(h.t.path_prompt().answer(fail("无法打开文件选择窗口")));
  h.t.run_until_idle();
  EXPECT_TRUE(h.world.capture->workers.empty());
  h.act([](Console& c, auto& cx) { c.choose_picture(cx); });
  // The options ask for a single file, but the answer is a list; the task takes its front, so
  // b.png is ignored.
  ASSERT_TRUE(h.t.path_prompt().choose({"/p/a.png", "/p/b.png"}));
  h.t.run_until_idle();
  ASSERT_EQ(h.world.capture->workers.size(), 1u);
  EXPECT_EQ(h.c().target_label, "a.png");
}

// Brings the console to the ready state once, then breaks one condition at a time.
TEST(ReadyHint, ShowsOnlyWhenARoundCouldStart) {
  ConsoleHarness h;
  h.start();
  h.run_jobs();
  h.act([](Console& c, auto& cx) {
    c.session_id = "sid";
    c.start_capture(window_source(0x1), cx);
  });
  // The session and the client are there, but the capture still waits for its first frame.
  EXPECT_FALSE(h.c().table_ready());
  ASSERT_TRUE(deliver_frame(h, true));
  EXPECT_TRUE(h.c().table_ready());
  EXPECT_STREQ(Console::table_status_text(), "牌桌已就绪");
  struct Case {
    const char* name;
    std::function<void(Console&)> change;
  };
  const Case cases[] = {
      {"resume pending", [](Console& c) { c.resume_next = true; }},
      {"restoring", [](Console& c) { c.restoring_login = true; }},
      {"no session", [](Console& c) { c.session_id.reset(); }},
      {"no client", [](Console& c) { c.api.reset(); }},
      {"no profile", [](Console& c) { c.prefs.selection.people = 9; }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    h.act([&](Console& c, auto&) {
      // Copies taken while everything is ready. They are put back within the same act, so each
      // case starts from the ready state and fails only for its own reason.
      auto saved_api = c.api;
      auto saved = c.prefs;
      auto saved_session = c.session_id;
      k.change(c);
      EXPECT_FALSE(c.table_ready());
      c.api = saved_api;
      c.prefs = saved;
      c.session_id = saved_session;
      c.resume_next = false;
      c.restoring_login = false;
    });
  }
}

}  // namespace
}  // namespace vantorel::console
