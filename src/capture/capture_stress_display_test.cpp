// The console's view of a table window that closes or whose program is killed, many times over,
// with a short frame interval and busy cores: every worker reports the closed window, then
// closes its queue, within seconds.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "capture/capture_worker.h"
#include "capture/window_candidate.h"
#include "platform/linux/x11_init.h"
#include "support/load/busy_threads.h"
#include "support/x_test_client/x_test_client_process.h"

namespace vantorel::capture {
namespace {

using namespace std::chrono_literals;
using test_support::BusyThreads;
using test_support::XTestClientProcess;

constexpr int kRounds = 200;
// Far beyond what any message takes; only reached when one never comes.
constexpr auto kMessageLimit = 10s;

struct EndingCase {
  const char* name;
  const char* command;  // sent to the client; none: the client is killed
};
// Names the case in test listings.
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class CaptureWorkerEndStress : public ::testing::TestWithParam<EndingCase> {
 protected:
  static void SetUpTestSuite() { platform::linux_x11::init_threads(); }
};

TEST_P(CaptureWorkerEndStress, EveryWorkerReportsTheClosedWindow) {
  const EndingCase& c = GetParam();
  BusyThreads load(4);
  platform::CaptureTuning tuning;
  tuning.frame_interval = 1ms;
  CaptureRunOptions options;
  options.starter = default_capture_starter(tuning);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
    XTestClientProcess client({"--size", "96x64", "--quadrants"});
    ASSERT_TRUE(client.started()) << client.failure();
    auto candidate = WindowCandidate::from_hwnd(client.window());
    ASSERT_TRUE(candidate);
    // No detector model: frames flow unrecognised.
    auto worker = spawn_capture_worker(
        {CaptureSource::Window{*candidate}},
        [] { return Result<std::optional<detector::Detector>>(std::nullopt); }, options);

    auto first = worker.messages.receive_for(kMessageLimit);
    ASSERT_TRUE(first.item) << "no first frame";
    ASSERT_TRUE(std::holds_alternative<CaptureMessage::Frame>(first.item->value));

    if (c.command != nullptr) {
      ASSERT_TRUE(client.command(c.command)) << client.failure();
    } else {
      client.kill();
    }
    // Frames taken before the end may still come; then the closed window, then nothing.
    bool closed = false;
    while (!closed) {
      auto got = worker.messages.receive_for(kMessageLimit);
      ASSERT_TRUE(got.item) << "the worker did not report the closed window within "
                            << kMessageLimit.count() << " s";
      if (std::holds_alternative<CaptureMessage::Frame>(got.item->value)) continue;
      ASSERT_TRUE(std::holds_alternative<CaptureMessage::WindowClosed>(got.item->value))
          << "the worker ended with something other than the closed window";
      closed = true;
    }
    EXPECT_TRUE(worker.messages.receive_for(kMessageLimit).closed)
        << "the worker did not end after reporting the closed window";
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, CaptureWorkerEndStress,
                         ::testing::Values(EndingCase{"Destroyed", "destroy"},
                                           EndingCase{"Killed", nullptr},
                                           EndingCase{"ConnectionDropped", "drop-connection"}),
                         [](const ::testing::TestParamInfo<EndingCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vantorel::capture
