/*
 * Runs the window listing, icons, picking, thumbnails and the capture worker against real X
 * windows that belong to other processes. A test starts one or more client processes, checks that
 * they came up, turns a window into a candidate and hands that to the code under test. Worker
 * tests then read messages in order until the last one and check that the channel closes. Waits
 * have time limits, so a stuck worker fails a test instead of hanging it. The tests need a running
 * X server.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "capture/capture_worker.h"
#include "capture/window_candidate.h"
#include "capture/window_grab.h"
#include "capture/window_icon.h"
#include "capture/window_pick.h"
#include "platform/linux/x11_init.h"
#include "support/x_test_client/x_test_client_process.h"

namespace vantorel::capture {
namespace {

using namespace std::chrono_literals;
using test_support::XTestClientProcess;

class CaptureDisplayTest : public ::testing::Test {
 protected:
  // Runs before the first test of the suite: Xlib's thread support has to be set up before other
  // Xlib calls, and the tests here reach X from several threads.
  static void SetUpTestSuite() { platform::linux_x11::init_threads(); }

  // Returns a copy, or nothing when the window is not listed, so it serves checks for presence and
  // for absence alike.
  static std::optional<WindowCandidate> find(const std::vector<WindowCandidate>& list,
                                             std::uint64_t hwnd) {
    for (const auto& c : list) {
      if (c.hwnd == hwnd) return c;
    }
    return std::nullopt;
  }

  // Reads the window as it is now, so the client must have started. gtest's ASSERT macros cannot
  // be used in a function that returns a value, so a failure is recorded and an empty candidate
  // lets the test go on without touching an empty optional.
  static WindowCandidate candidate_of(const XTestClientProcess& client) {
    auto candidate = WindowCandidate::from_hwnd(client.window());
    EXPECT_TRUE(candidate);
    return candidate.value_or(WindowCandidate{});
  }

  // A worker without a detector model: frames flow unrecognised, with their preview.
  static CaptureWorkerHandles spawn(CaptureSource source) {
    // A successful result with an empty optional means "no detector", which is different from a
    // failed result; the latter ends the worker with an error.
    return spawn_capture_worker(
        std::move(source), [] { return Result<std::optional<detector::Detector>>(std::nullopt); });
  }

  // The next message, waiting at most 20 s (a safety net only).
  static std::optional<CaptureMessage> next(CaptureWorkerHandles& worker) {
    // A timeout and a closed channel both come back as nothing. Tests that need to know about the
    // close read `closed` from `receive_for` themselves.
    auto got = worker.messages.receive_for(20s);
    if (!got.item) return std::nullopt;
    return std::move(got.item);
  }
};

TEST_F(CaptureDisplayTest, ForeignWindowIsListedWithTitlePidAndExecutable) {
  // The title starts with "0", which sorts before the Chinese title in plain byte order. The mini
  // game can therefore be at the front of the list only because mini games are put first.
  XTestClientProcess plain({"--title", "0 plain table"});
  XTestClientProcess mini({"--title", "跑得快 - 微信小游戏"});
  XTestClientProcess blank({"--title", "   "});
  XTestClientProcess tool({"--title", "tool", "--type", "utility"});
  XTestClientProcess hidden({"--title", "hidden", "--unmapped"});
  // The byte 0xFF never occurs in UTF-8, so this title cannot be decoded.
  XTestClientProcess bad({"--raw-title-hex", "ff41"});
  // All clients have to be up before the listing: one that failed to start would be missing from
  // the list too, and the absence checks would pass for the wrong reason.
  for (auto* c : {&plain, &mini, &blank, &tool, &hidden, &bad}) {
    ASSERT_TRUE(c->started()) << c->failure();
  }
  auto list = list_window_candidates();
  ASSERT_TRUE(list) << list.error().full_text();

  const auto found = find(*list, plain.window());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->title, "0 plain table");
  EXPECT_EQ(found->pid, plain.pid());
  EXPECT_EQ(found->exe, "vantorel_x_test_client");
  EXPECT_FALSE(found->is_mini_game);
  ASSERT_TRUE(find(*list, mini.window()));
  EXPECT_TRUE(find(*list, mini.window())->is_mini_game);
  EXPECT_TRUE(list->front().is_mini_game);
  for (auto* c : {&blank, &tool, &hidden, &bad}) EXPECT_FALSE(find(*list, c->window()));
  // The test process's own windows must be left out of the list.
  for (const auto& c : *list) EXPECT_NE(c.pid, platform::current_process_id());
}

TEST_F(CaptureDisplayTest, DesktopWindowIsNeverACandidate) {
  // The desktop is what a click on the background finds under the pointer.
  XTestClientProcess desktop({"--title", "Desktop", "--type", "desktop"});
  // Both windows have the same title, so only the window type can explain the different results.
  XTestClientProcess normal({"--title", "Desktop"});
  ASSERT_TRUE(desktop.started()) << desktop.failure();
  ASSERT_TRUE(normal.started()) << normal.failure();
  EXPECT_FALSE(WindowCandidate::from_hwnd(desktop.window()));
  EXPECT_TRUE(WindowCandidate::from_hwnd(normal.window()));
}

// Lists windows and reads their icons while another thread takes the windows away, so a window can
// vanish between being found and being queried.
TEST_F(CaptureDisplayTest, WindowsVanishingDuringTheListingDoNotHurt) {
  std::vector<std::unique_ptr<XTestClientProcess>> clients;
  for (int i = 0; i < 6; ++i) {
    clients.push_back(std::make_unique<XTestClientProcess>(std::vector<std::string>{
        "--title", "vanishing " + std::to_string(i), "--icon", "16x16:ff00ff00"}));
    ASSERT_TRUE(clients.back()->started()) << clients.back()->failure();
  }
  // Even clients destroy their window but keep running; odd ones are killed outright, so that
  // their connection breaks as well.
  auto destroyer = std::async(std::launch::async, [&] {
    for (std::size_t i = 0; i < clients.size(); ++i) {
      if (i % 2 == 0) {
        clients[i]->command("destroy");
      } else {
        clients[i]->kill();
      }
    }
  });
  for (int round = 0; round < 20; ++round) {
    auto list = list_window_candidates();
    ASSERT_TRUE(list) << list.error().full_text();
    // The icon is ignored because its window may already be gone; the call only has to return.
    for (const auto& candidate : *list) (void)window_icon_rgba(candidate);
  }
  // Waits for the thread before `clients` is destroyed, and passes on an exception thrown in it.
  destroyer.get();
}

TEST_F(CaptureDisplayTest, IconOfTheWindowOrTheStockOne) {
  XTestClientProcess with_icon({"--icon", "32x32:ff204060"});
  ASSERT_TRUE(with_icon.started()) << with_icon.failure();
  // The client's colour ff204060 is alpha, red, green, blue, while the bytes come back blue first:
  // 60, 40, 20, ff.
  const auto icon = window_icon_rgba(candidate_of(with_icon));
  ASSERT_TRUE(icon);
  EXPECT_EQ((std::array{(*icon)[0], (*icon)[1], (*icon)[2], (*icon)[3]}),
            (std::array<std::uint8_t, 4>{0x60, 0x40, 0x20, 0xFF}));
  // A window without an icon of its own (the window manager may give it one; else ours).
  XTestClientProcess without({"--title", "no icon"});
  ASSERT_TRUE(without.started()) << without.failure();
  EXPECT_TRUE(window_icon_rgba(candidate_of(without)));
}

TEST_F(CaptureDisplayTest, WorkerSendsFramesWithThePixelsThenWindowClosed) {
  // Covers both ways a window can end: destroyed by a program that lives on, and lost with a
  // killed program.
  for (const bool crash : {false, true}) {
    XTestClientProcess client({"--size", "160x120", "--quadrants"});
    ASSERT_TRUE(client.started()) << client.failure();
    auto worker = spawn({CaptureSource::Window{candidate_of(client)}});
    auto message = next(worker);
    ASSERT_TRUE(message);
    auto* frame = std::get_if<CaptureMessage::Frame>(&message->value);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->frame->width, 160u);
    EXPECT_EQ(frame->frame->height, 120u);
    // Without a detector nothing is recognised, but the frame still carries its preview.
    EXPECT_FALSE(frame->frame->recognized);
    ASSERT_TRUE(frame->frame->preview);
    const auto& pixels = frame->frame->preview->pixels();
    // Rows are packed, 160 * 4 = 640 bytes each, so (5, 5) starts at byte (5 * 160 + 5) * 4 =
    // 3220. Bytes are in the order blue, green, red, alpha, which makes {0, 0, 0xFF, 0xFF} opaque
    // red. The sampled points lie well inside their quadrants, away from the borders between them.
    auto at = [&](std::size_t x, std::size_t y) {
      const std::uint8_t* p = &pixels[(y * 160 + x) * 4];
      return std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(5, 5), (std::array<std::uint8_t, 4>{0, 0, 0xFF, 0xFF}));
    EXPECT_EQ(at(155, 5), (std::array<std::uint8_t, 4>{0, 0xFF, 0, 0xFF}));
    EXPECT_EQ(at(5, 115), (std::array<std::uint8_t, 4>{0xFF, 0, 0, 0xFF}));

    if (crash) {
      client.kill();
    } else {
      ASSERT_TRUE(client.command("destroy"));
    }
    // Frames taken before the close may still come; then the worker reports the close.
    for (;;) {
      auto later = next(worker);
      ASSERT_TRUE(later);
      if (std::holds_alternative<CaptureMessage::Frame>(later->value)) continue;
      EXPECT_TRUE(std::holds_alternative<CaptureMessage::WindowClosed>(later->value));
      break;
    }
    // The close must be the last message: after it the channel itself ends.
    EXPECT_TRUE(worker.messages.receive_for(20s).closed);
  }
}

TEST_F(CaptureDisplayTest, StopFlagEndsTheWorkerWithWindowClosed) {
  XTestClientProcess client({"--size", "64x64"});
  ASSERT_TRUE(client.started()) << client.failure();
  auto worker = spawn({CaptureSource::Window{candidate_of(client)}});
  // The worker may have sent frames before it sees the flag, so the loop skips them. A requested
  // stop is reported with the same message as a closed window.
  worker.stop->store(true);
  for (;;) {
    auto message = next(worker);
    ASSERT_TRUE(message);
    if (std::holds_alternative<CaptureMessage::Frame>(message->value)) continue;
    EXPECT_TRUE(std::holds_alternative<CaptureMessage::WindowClosed>(message->value));
    break;
  }
}

TEST_F(CaptureDisplayTest, WindowsThatCannotBeCapturedAreRefused) {
  XTestClientProcess client({"--size", "64x64"});
  XTestClientProcess tool({"--type", "utility"});
  ASSERT_TRUE(client.started()) << client.failure();
  ASSERT_TRUE(tool.started()) << tool.failure();
  // A live window with the wrong process id, as when an id has passed to another program.
  WindowCandidate other_owner = candidate_of(client);
  other_owner.pid += 1;
  // An id for which no window is expected to exist.
  WindowCandidate invalid{"gone", "", 0x1234567, 99, false};
  // The id and the process are right, but a utility window is not one that can be captured.
  WindowCandidate tool_window{"tool", "", tool.window(), tool.pid(), false};
  // Shows that the unchanged candidate is valid, so the refusals below come from the changes made
  // to it.
  EXPECT_TRUE(candidate_of(client).is_valid());
  for (const auto& candidate : {other_owner, invalid, tool_window}) {
    EXPECT_FALSE(candidate.is_valid());
    auto worker = spawn({CaptureSource::Window{candidate}});
    auto message = next(worker);
    ASSERT_TRUE(message);
    auto* error = std::get_if<CaptureMessage::Error>(&message->value);
    ASSERT_NE(error, nullptr) << candidate.title;
    EXPECT_EQ(error->text, "窗口已关闭，请重新选择");
    EXPECT_TRUE(worker.messages.receive_for(20s).closed);
  }
}

// A picture that cannot be read gives one error and then the end of the channel, with no
// `WindowClosed` in between.
TEST_F(CaptureDisplayTest, MissingPictureGivesOneErrorOnly) {
  auto worker = spawn({CaptureSource::Image{"/nonexistent/table.png"}});
  auto message = next(worker);
  ASSERT_TRUE(message);
  EXPECT_TRUE(std::holds_alternative<CaptureMessage::Error>(message->value));
  EXPECT_TRUE(worker.messages.receive_for(20s).closed);
}

TEST_F(CaptureDisplayTest, StartIsRetriedOnceWithTheBorderLeftToTheSystem) {
  XTestClientProcess client({"--size", "64x64"});
  ASSERT_TRUE(client.started()) << client.failure();
  // Records the border setting of each attempt: first an explicit false, then no value at all.
  std::vector<std::optional<bool>> borders;
  CaptureRunOptions options;
  const auto real = default_capture_starter();
  options.starter =
      [&](platform::WindowId window, const platform::CaptureSettings& settings,
          platform::FrameHandler handler) -> Result<std::unique_ptr<platform::WindowCapture>> {
    borders.push_back(settings.draw_border);
    // Fails the first attempt only; the second goes to the real starter and yields frames.
    if (borders.size() == 1) return fail("不能关闭采集边框");
    return real(window, settings, std::move(handler));
  };
  std::atomic<bool> stop{false};
  int frames = 0;
  auto ran = run_window_capture(
      candidate_of(client), stop,
      [&](CaptureHandler::Frame&&) -> Result<void> {
        ++frames;
        // Stopping from inside the handler ends the run after one frame, and such a stop counts as
        // success.
        stop = true;
        return {};
      },
      options);
  EXPECT_TRUE(ran);
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(borders, (std::vector<std::optional<bool>>{false, std::nullopt}));

  // Fails on every attempt, so the error of the start has to reach the caller, behind a prefix
  // that says what failed.
  options.starter = [](platform::WindowId, const platform::CaptureSettings&,
                       platform::FrameHandler) -> Result<std::unique_ptr<platform::WindowCapture>> {
    return fail("没有图形设备");
  };
  // `stop` is still set from the first run; the failed start is reported all the same.
  auto failed = run_window_capture(
      candidate_of(client), stop, [](CaptureHandler::Frame&&) -> Result<void> { return {}; },
      options);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().full_text(), "无法开始窗口采集：没有图形设备");
}

// A window id can be reused once its owner has gone. This forces that to happen between the
// candidate's checks and the start of the capture, where only a further check of the owner can
// notice it.
TEST_F(CaptureDisplayTest, WindowWhoseIdPassedToAnotherProgramBeforeTheStartIsRefused) {
  auto first = std::make_unique<XTestClientProcess>(std::vector<std::string>{"--size", "64x64"});
  ASSERT_TRUE(first->started()) << first->failure();
  // Taken while the first program lives, so it holds that program's process id together with the
  // window id that is reused later.
  const WindowCandidate candidate = candidate_of(*first);
  std::unique_ptr<XTestClientProcess> successor;
  CaptureRunOptions options;
  const auto real = default_capture_starter();
  options.starter =
      [&](platform::WindowId window, const platform::CaptureSettings& settings,
          platform::FrameHandler handler) -> Result<std::unique_ptr<platform::WindowCapture>> {
    // Swaps the programs on the first call only; a retried start must not replace the successor
    // again.
    if (!successor) {
      // After the checks, before the capture watches: the window's program ends and the next
      // program to connect gets the same id for its window.
      first->kill();
      successor = std::make_unique<XTestClientProcess>(std::vector<std::string>{"--size", "64x64"});
    }
    return real(window, settings, std::move(handler));
  };
  std::atomic<bool> stop{false};
  int frames = 0;
  auto ran = run_window_capture(
      candidate, stop,
      [&](CaptureHandler::Frame&&) -> Result<void> {
        ++frames;
        stop = true;  // a frame of the stranger's window: enough to fail, no need to go on
        return {};
      },
      options);
  ASSERT_TRUE(successor && successor->started()) << (successor ? successor->failure() : "");
  // Checked before the result, since without a reused id the run would prove nothing about this
  // case.
  ASSERT_EQ(successor->window(), candidate.hwnd)
      << "the server gave the new window another id, so the id was not reused";
  ASSERT_FALSE(ran) << "the capture went on with another program's window";
  EXPECT_EQ(ran.error().full_text(), kWindowClosedText);
  // Refusing is not enough by itself: no picture of the other program's window may have been
  // delivered before.
  EXPECT_EQ(frames, 0);
}

TEST_F(CaptureDisplayTest, RecognitionErrorWinsAndIsReported) {
  XTestClientProcess client({"--size", "64x64"});
  ASSERT_TRUE(client.started()) << client.failure();
  auto worker = spawn_capture_worker({CaptureSource::Window{candidate_of(client)}}, [] {
    // A failed result, unlike the empty optional in `spawn`. It must arrive as the first message,
    // ahead of any frame, and the channel closes after it.
    return Result<std::optional<detector::Detector>>(fail("模型无法加载"));
  });
  auto message = next(worker);
  ASSERT_TRUE(message);
  auto* error = std::get_if<CaptureMessage::Error>(&message->value);
  ASSERT_NE(error, nullptr);
  // Looks for the detector's text inside the message, so the worker may add words around it.
  EXPECT_NE(error->text.find("模型无法加载"), std::string::npos) << error->text;
  EXPECT_TRUE(worker.messages.receive_for(20s).closed);
}

TEST_F(CaptureDisplayTest, ThumbnailsAre320Wide) {
  struct Case {
    const char* size;
    std::uint32_t height;
  };
  // The width is always brought to 320 and the height follows: 720 * 320 / 1280 = 180, and 50 *
  // 320 / 100 = 160, so small windows are enlarged.
  for (const Case& c : {Case{"1280x720", 180}, Case{"100x50", 160}}) {
    XTestClientProcess client({"--size", c.size, "--solid", "3366cc"});
    ASSERT_TRUE(client.started()) << client.failure();
    auto thumb = grab_window_frame(candidate_of(client));
    ASSERT_TRUE(thumb) << thumb.error().full_text();
    EXPECT_EQ(thumb->width(), 320u);
    EXPECT_EQ(thumb->height(), c.height);
    // Pixel (10, 10) lies (10 * 320 + 10) * 4 = 12840 bytes in. The colour 3366cc reads CC, 66, 33
    // because blue comes first.
    const std::uint8_t* p = &thumb->pixels()[(10 * 320 + 10) * 4];
    EXPECT_EQ((std::array{p[0], p[1], p[2], p[3]}),
              (std::array<std::uint8_t, 4>{0xCC, 0x66, 0x33, 0xFF}));
  }
}

TEST_F(CaptureDisplayTest, ThumbnailOfAMinimisedWindowTimesOut) {
  XTestClientProcess client({"--size", "64x64"});
  ASSERT_TRUE(client.started()) << client.failure();
  // Taken before the window is minimised, so the failure comes from the grab and not from building
  // the candidate.
  const WindowCandidate candidate = candidate_of(client);
  ASSERT_TRUE(client.command("iconify"));
  // No frame arrives from the minimised window, so the grab waits out its limit; 300 ms keeps the
  // test short.
  auto thumb = grab_window_frame(candidate, 300ms);
  ASSERT_FALSE(thumb);
  EXPECT_EQ(thumb.error().full_text(), "没有取到画面");
}

TEST_F(CaptureDisplayTest, ClickedWindowIsPicked) {
  XTestClientProcess client({"--title", "clicked table", "--size", "300x200"});
  ASSERT_TRUE(client.started()) << client.failure();
  // The button goes down before the pick starts and comes up after: that release is the click.
  ASSERT_TRUE(client.command("press"));
  // The pick blocks until it sees a click, so it runs on its own thread while this one works the
  // button.
  auto picked = std::async(std::launch::async, [] { return pick_window_at_click(20s); });
  // Pacing for the pick's 30 ms polls, not synchronisation: repeat until the pick has seen one.
  while (picked.wait_for(200ms) != std::future_status::ready) {
    // Each 200 ms wait spans about six polls, enough for the pick to notice one button state
    // before the next. The check between release and press ends the loop as soon as the click was
    // taken.
    ASSERT_TRUE(client.command("release"));
    if (picked.wait_for(200ms) == std::future_status::ready) break;
    ASSERT_TRUE(client.command("press"));
  }
  const auto candidate = picked.get();
  ASSERT_TRUE(candidate);
  EXPECT_EQ(candidate->hwnd, client.window());
  EXPECT_EQ(candidate->title, "clicked table");
}

// Running out of time without a click gives an empty result, the ordinary answer when nothing was
// picked.
TEST_F(CaptureDisplayTest, PickWithoutAClickGivesNothing) {
  EXPECT_EQ(pick_window_at_click(300ms), std::nullopt);
}

}  // namespace
}  // namespace vantorel::capture
