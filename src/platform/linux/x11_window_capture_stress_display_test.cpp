// Many rounds of a captured window ending in each way a window can end, with a short frame
// interval, busy cores and a second capture running beside: the capture must notice the end every
// time, within seconds, and never show another program's window that inherits the id.

// gtest first: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>
// clang-format on

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <set>
#include <string>

#include "platform/linux/x11_display.h"
#include "platform/linux/x11_init.h"
#include "platform/window_capture.h"
#include "support/load/busy_threads.h"
#include "support/x_test_client/x_test_client_process.h"

namespace vantorel::platform {
namespace {

using namespace std::chrono_literals;
using test_support::BusyThreads;
using test_support::XTestClientProcess;

constexpr int kRounds = 200;
constexpr auto kFrameInterval = 1ms;
// Far beyond what noticing takes; only reached when the end was missed.
constexpr auto kEndLimit = 10s;

enum class Ending {
  destroyed,              // the client destroys its window
  killed,                 // the client process is killed
  connection_dropped,     // the client's connection to the server is cut, the process lives on
  client_exited,          // the client closes its connection and exits, leaving the window to go
  client_killed_by_peer,  // another client has the server end it (as a "force quit" does)
  id_reused,              // killed, and a new client's window gets the same id at once
};

struct EndingCase {
  const char* name;
  Ending ending;
};
// Names the case in test listings.
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

// The colours seen in the frames of one capture, read from each frame's first pixel.
class FrameLog {
 public:
  FrameHandler handler() {
    return [this](CaptureFrame& frame) -> Result<void> {
      auto mapped = frame.map({0, 0, 1, 1});
      if (!mapped) return fail(mapped.error());
      const std::uint32_t bgr =
          mapped->data[0] | (mapped->data[1] << 8) | (std::uint32_t{mapped->data[2]} << 16);
      {
        std::lock_guard lock(mutex_);
        ++frames_;
        colours_.insert(bgr);
      }
      arrived_.notify_all();
      return {};
    };
  }
  bool wait_first(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [this] { return frames_ > 0; });
  }
  bool saw(std::uint32_t rgb) {
    std::lock_guard lock(mutex_);
    return colours_.contains(rgb);
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  int frames_ = 0;
  std::set<std::uint32_t> colours_;
};

class WindowCaptureEndStress : public ::testing::TestWithParam<EndingCase> {
 protected:
  static void SetUpTestSuite() { linux_x11::init_threads(); }

  static CaptureTuning fast() {
    CaptureTuning tuning;
    tuning.frame_interval = kFrameInterval;
    return tuning;
  }
};

TEST_P(WindowCaptureEndStress, TheEndIsNoticedEveryRound) {
  const EndingCase& c = GetParam();
  auto peer = linux_x11::open_display();
  ASSERT_TRUE(peer) << peer.error().full_text();
  Display* const peer_display = peer->get();

  BusyThreads load(4);
  XTestClientProcess beside({"--size", "200x150", "--quadrants"});
  ASSERT_TRUE(beside.started()) << beside.failure();
  FrameLog beside_frames;
  auto beside_capture = start_window_capture(beside.window(), {}, beside_frames.handler(), fast());
  ASSERT_TRUE(beside_capture) << beside_capture.error().full_text();

  int reused = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
    // The window's first pixel is 0x102030; a successor's would be 0x405060.
    XTestClientProcess client({"--size", "64x64", "--solid", "102030"});
    ASSERT_TRUE(client.started()) << client.failure();
    FrameLog frames;
    auto capture = start_window_capture(client.window(), {}, frames.handler(), fast());
    ASSERT_TRUE(capture) << capture.error().full_text();
    ASSERT_TRUE(frames.wait_first(kEndLimit)) << "no first frame";

    std::optional<XTestClientProcess> successor;
    switch (c.ending) {
      case Ending::destroyed:
        ASSERT_TRUE(client.command("destroy")) << client.failure();
        break;
      case Ending::killed:
        client.kill();
        break;
      case Ending::connection_dropped:
        ASSERT_TRUE(client.command("drop-connection")) << client.failure();
        break;
      case Ending::client_exited:
        ASSERT_TRUE(client.command("exit")) << client.failure();
        break;
      case Ending::client_killed_by_peer:
        XKillClient(peer_display, static_cast<XID>(client.window()));
        XSync(peer_display, False);
        break;
      case Ending::id_reused:
        client.kill();
        successor.emplace(std::vector<std::string>{"--size", "64x64", "--solid", "405060"});
        ASSERT_TRUE(successor->started()) << successor->failure();
        if (successor->window() == client.window()) ++reused;
        // As a compositing manager would: the successor's pixmap can then be named by anyone.
        XCompositeRedirectWindow(peer_display, static_cast<Window>(successor->window()),
                                 CompositeRedirectAutomatic);
        XSync(peer_display, False);
        break;
    }

    auto ended = (*capture)->join_for(kEndLimit);
    ASSERT_TRUE(ended) << "the capture did not notice within " << kEndLimit.count()
                       << " s that its window ended";
    EXPECT_TRUE(*ended) << ended->error().full_text();
    EXPECT_TRUE((*capture)->is_finished());
    EXPECT_FALSE(frames.saw(0x405060)) << "a frame showed the window that took over the id";
  }
  if (c.ending == Ending::id_reused) {
    EXPECT_GT(reused, 0) << "the server never gave a new client's window the same id, so this "
                            "case did not meet a reused id";
  }
  EXPECT_FALSE((*beside_capture)->is_finished()) << "the capture beside ended too";
  EXPECT_TRUE((*beside_capture)->stop());
}

INSTANTIATE_TEST_SUITE_P(
    Endings, WindowCaptureEndStress,
    ::testing::Values(EndingCase{"Destroyed", Ending::destroyed},
                      EndingCase{"Killed", Ending::killed},
                      EndingCase{"ConnectionDropped", Ending::connection_dropped},
                      EndingCase{"ClientExited", Ending::client_exited},
                      EndingCase{"ClientKilledByPeer", Ending::client_killed_by_peer},
                      EndingCase{"IdReused", Ending::id_reused}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantorel::platform
