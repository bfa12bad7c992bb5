/*
 * Runs captures against windows owned by a separate test client process and checks what reaches
 * the frame handler: pixels, sizes, silence while the window is hidden, and the result the capture
 * ends with. A test starts its client, starts a capture with a short frame interval, then drives
 * the client by commands or kills it. Handlers run on the capture thread, so tests that look at
 * frames share their state with them under a mutex and wait on a condition variable with a time
 * limit. Every test calls init_threads before starting a capture, in the suite set-up or in its
 * own body.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/linux/x11_init.h"
#include "platform/window_capture.h"
#include "support/x_test_client/x_test_client_process.h"

namespace vantorel::platform {
namespace {

using test_support::XTestClientProcess;

// Members follow the byte order of a mapped pixel in memory, so opaque red is {0, 0, 0xFF, 0xFF}.
struct Bgra {
  std::uint8_t b, g, r, a;
  friend bool operator==(const Bgra&, const Bgra&) = default;
};

// Collects the first frame a capture offers, read in full.
struct FirstFrame {
  // Guards the fields below while the capture thread may still write them.
  std::mutex mutex;
  std::condition_variable ready;
  // Set on a failed read too, so that wait() returns at once instead of running out its limit.
  bool got = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // tightly packed
  std::size_t pitch = 0;
  std::string error;

  // The handler captures this, so the object must outlive the capture. The tests declare it first:
  // on an early return the capture is destroyed before it, and that joins the thread.
  FrameHandler handler() {
    return [this](CaptureFrame& frame) -> Result<void> {
      std::lock_guard lock(mutex);
      // Later frames are accepted and dropped. Returning success keeps the capture running, which
      // the pixel test checks afterwards.
      if (got) return {};
      auto mapped = frame.map({0, 0, frame.width(), frame.height()});
      if (!mapped) {
        error = mapped.error().full_text();
        got = true;
        ready.notify_all();
        return fail(mapped.error());
      }
      width = frame.width();
      height = frame.height();
      pitch = mapped->row_pitch;
      // Rows are copied without their padding: at width 160 each adds 640 bytes, whatever the row
      // pitch is.
      for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = mapped->data + y * mapped->row_pitch;
        pixels.insert(pixels.end(), row, row + width * 4);
      }
      got = true;
      ready.notify_all();
      return {};
    };
  }
  // True only when a frame arrived within 10 s and could be read; error is examined while the lock
  // is still held.
  bool wait() {
    std::unique_lock lock(mutex);
    return ready.wait_for(lock, std::chrono::seconds(10), [&] { return got; }) && error.empty();
  }
  // Needs no lock once wait() has returned true, because the handler writes nothing after got is
  // set. At width 160, pixel (150, 10) starts at byte (10 * 160 + 150) * 4 = 7000. Coordinates
  // must lie inside the frame.
  Bgra at(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* p = &pixels[(y * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

// The parameter chooses whether pixels are read through shared memory; both ways must give the
// same frame.
class WindowCaptureTest : public ::testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() { linux_x11::init_threads(); }
};

TEST_P(WindowCaptureTest, FrameShowsTheWindowsPixels) {
  XTestClientProcess client({"--size", "160x120", "--quadrants"});
  ASSERT_TRUE(client.started()) << client.failure();
  FirstFrame first;
  CaptureTuning tuning;
  tuning.use_shared_memory = GetParam();
  tuning.frame_interval = std::chrono::milliseconds(10);
  auto capture = start_window_capture(client.window(), {}, first.handler(), tuning);
  ASSERT_TRUE(capture) << capture.error().full_text();
  ASSERT_TRUE(first.wait()) << first.error;
  EXPECT_EQ(first.width, 160u);
  EXPECT_EQ(first.height, 120u);
  // Each probe lies 10 pixels in from a corner of the 160x120 frame. Four different colours expose
  // a flipped or transposed image as well as swapped channels.
  EXPECT_EQ(first.at(10, 10), (Bgra{0, 0, 0xFF, 0xFF}));   // red
  EXPECT_EQ(first.at(150, 10), (Bgra{0, 0xFF, 0, 0xFF}));  // green
  EXPECT_EQ(first.at(10, 110), (Bgra{0xFF, 0, 0, 0xFF}));  // blue
  EXPECT_EQ(first.at(150, 110), (Bgra{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_FALSE((*capture)->is_finished());
  // A limit of zero asks without waiting; an empty optional means the capture is still running.
  EXPECT_FALSE((*capture)->join_for(std::chrono::milliseconds(0))) << "a running capture ended";
  EXPECT_TRUE((*capture)->stop());
}

INSTANTIATE_TEST_SUITE_P(SharedMemoryAndPlain, WindowCaptureTest, ::testing::Bool());

// A window can go by request or with its process. The server destroys the windows of a client that
// dies, so both should reach the capture as a destroyed window and count as a normal end.
TEST(WindowCaptureEnd, ClosingTheWindowEndsTheCaptureWithoutError) {
  linux_x11::init_threads();
  for (const bool crash : {false, true}) {
    XTestClientProcess client({"--size", "64x64"});
    ASSERT_TRUE(client.started()) << client.failure();
    FirstFrame first;
    CaptureTuning tuning;
    tuning.frame_interval = std::chrono::milliseconds(10);
    auto capture = start_window_capture(client.window(), {}, first.handler(), tuning);
    ASSERT_TRUE(capture) << capture.error().full_text();
    // Ending the window only after a frame has arrived ensures that a running capture is tested,
    // not a refused start.
    ASSERT_TRUE(first.wait());
    if (crash) {
      client.kill();
    } else {
      ASSERT_TRUE(client.command("destroy"));
    }
    // The capture notices on its own; the limit is only reached when it does not.
    auto ended = (*capture)->join_for(std::chrono::seconds(10));
    // Two layers are checked: the optional tells whether the capture ended in time, the Result
    // inside it whether it ended without error.
    ASSERT_TRUE(ended) << (crash ? "killed" : "destroyed")
                       << ": the capture did not notice within 10 s that its window ended";
    EXPECT_TRUE(*ended) << ended->error().full_text();
    EXPECT_TRUE((*capture)->is_finished());
  }
}

TEST(WindowCaptureEnd, HandlerErrorEndsTheCaptureWithIt) {
  linux_x11::init_threads();
  XTestClientProcess client({"--size", "64x64"});
  ASSERT_TRUE(client.started()) << client.failure();
  CaptureTuning tuning;
  tuning.frame_interval = std::chrono::milliseconds(10);
  auto held = std::make_shared<int>(0);  // stands for what a handler feeds, such as a queue
  // Ownership moves into the handler below, so this weak pointer expires when the handler is
  // destroyed. The capture thread releases its handler before it reports its end, so the check
  // after join_for does not race with it.
  const std::weak_ptr<int> watch = held;
  auto capture = start_window_capture(
      client.window(), {},
      [held = std::move(held)](CaptureFrame&) -> Result<void> { return fail("窗口画面过大"); },
      tuning);
  ASSERT_TRUE(capture) << capture.error().full_text();
  auto result = (*capture)->join_for(std::chrono::seconds(10));
  ASSERT_TRUE(result) << "the capture did not end on the handler's error within 10 s";
  ASSERT_FALSE(*result);
  // Comparing the full text also shows that the handler's error comes through with no context
  // added.
  EXPECT_EQ(result->error().full_text(), "窗口画面过大");
  EXPECT_TRUE(watch.expired()) << "the handler outlived its capture, so nothing it feeds learns "
                                  "of the end";
}

// The missing window is found on the capture thread during set-up, yet the error comes back from
// start_window_capture itself, which waits for that set-up.
TEST(WindowCaptureEnd, InvalidWindowIsRefused) {
  linux_x11::init_threads();
  auto capture =
      start_window_capture(0x1234567, {}, [](CaptureFrame&) -> Result<void> { return {}; });
  ASSERT_FALSE(capture);
  EXPECT_EQ(capture.error().full_text(), "窗口已不存在");
}

TEST(WindowCaptureEnd, MinimisedWindowGivesNoFramesUntilRestored) {
  linux_x11::init_threads();
  XTestClientProcess client({"--size", "64x64"});
  ASSERT_TRUE(client.started()) << client.failure();
  // Minimised before the capture starts: starting needs only an existing window, not a viewable
  // one.
  ASSERT_TRUE(client.command("iconify"));
  std::mutex mutex;
  std::condition_variable ready;
  int frames = 0;
  CaptureTuning tuning;
  tuning.frame_interval = std::chrono::milliseconds(10);
  auto capture = start_window_capture(
      client.window(), {},
      [&](CaptureFrame&) -> Result<void> {
        std::lock_guard lock(mutex);
        ++frames;
        ready.notify_all();
        return {};
      },
      tuning);
  ASSERT_TRUE(capture) << capture.error().full_text();
  {
    std::unique_lock lock(mutex);
    // No frame while minimised; this wait is expected to run out.
    EXPECT_FALSE(ready.wait_for(lock, std::chrono::milliseconds(300), [&] { return frames > 0; }));
  }
  ASSERT_TRUE(client.command("map"));
  std::unique_lock lock(mutex);
  EXPECT_TRUE(ready.wait_for(lock, std::chrono::seconds(10), [&] { return frames > 0; }));
  // stop() joins the capture thread, whose handler takes this mutex; keeping it locked here could
  // deadlock.
  lock.unlock();
  EXPECT_TRUE((*capture)->stop());
}

TEST(WindowCaptureResize, FramesFollowTheWindowsNewSize) {
  linux_x11::init_threads();
  XTestClientProcess client({"--size", "100x80", "--solid", "204080"});
  ASSERT_TRUE(client.started()) << client.failure();
  std::mutex mutex;
  std::condition_variable ready;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  std::string error;
  CaptureTuning tuning;
  tuning.frame_interval = std::chrono::milliseconds(10);
  auto capture = start_window_capture(
      client.window(), {},
      [&](CaptureFrame& frame) -> Result<void> {
        // Every frame must be readable in full at the size it reports.
        auto mapped = frame.map({0, 0, frame.width(), frame.height()});
        std::lock_guard lock(mutex);
        // Only the first pixel is checked: the solid colour 204080 has blue 0x80 at byte 0, and
        // byte 3 is alpha. A problem is noted without ending the capture, and the test looks at it
        // last.
        if (!mapped) {
          error = mapped.error().full_text();
        } else if (mapped->data[3] != 0xFF || mapped->data[0] != 0x80) {
          error = "unexpected pixel";
        }
        sizes.emplace_back(frame.width(), frame.height());
        ready.notify_all();
        return {};
      },
      tuning);
  ASSERT_TRUE(capture) << capture.error().full_text();
  // Looks at the newest size only, so frames still delivered at the old size during a resize do no
  // harm.
  auto wait_for_size = [&](std::uint32_t w, std::uint32_t h) {
    std::unique_lock lock(mutex);
    return ready.wait_for(lock, std::chrono::seconds(10), [&] {
      return !sizes.empty() && sizes.back() == std::pair{w, h};
    });
  };
  // Seeing the old size first proves that the resize happens under a running capture.
  ASSERT_TRUE(wait_for_size(100, 80));
  ASSERT_TRUE(client.command("resize 150x90"));
  EXPECT_TRUE(wait_for_size(150, 90));
  EXPECT_TRUE((*capture)->stop());
  std::lock_guard lock(mutex);
  EXPECT_EQ(error, "");
}

TEST(WindowCaptureWorkspace, WindowShownAgainGivesFramesWithoutAnEventOfItsOwn) {
  linux_x11::init_threads();
  // Mapped inside a frame that is not shown, as on another workspace; showing the frame makes the
  // window viewable without a MapNotify on the window itself.
  XTestClientProcess client({"--size", "64x64", "--hidden-frame"});
  ASSERT_TRUE(client.started()) << client.failure();
  std::mutex mutex;
  std::condition_variable ready;
  int frames = 0;
  CaptureTuning tuning;
  tuning.frame_interval = std::chrono::milliseconds(10);
  auto capture = start_window_capture(
      client.window(), {},
      [&](CaptureFrame&) -> Result<void> {
        std::lock_guard lock(mutex);
        ++frames;
        ready.notify_all();
        return {};
      },
      tuning);
  ASSERT_TRUE(capture) << capture.error().full_text();
  // No event on the window announces this, so frames can start only because the capture tries to
  // name the pixmap again at every interval.
  ASSERT_TRUE(client.command("show-frame"));
  std::unique_lock lock(mutex);
  EXPECT_TRUE(ready.wait_for(lock, std::chrono::seconds(10), [&] { return frames > 0; }));
  lock.unlock();
  EXPECT_TRUE((*capture)->stop());
}

}  // namespace
}  // namespace vantorel::platform
