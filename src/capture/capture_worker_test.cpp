/*
 * Tests the worker at two levels, for picture sources only. The first runs the worker's body on
 * the calling thread over a recording output, which returns preset errors and counts what it is
 * asked to do. The second runs the full thread body with a real queue and a picture file but no
 * detector, and checks what reaches the receiver and when the queue closes. Standard error is
 * captured where the log line matters.
 */
#include "capture/capture_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "base/base64.h"
#include "support/files/temp_folder.h"

namespace vantorel::capture {
namespace {

// Records what the worker asks of the recognition step and sends to the console.
class RecordingOutput final : public WorkerOutput {
 public:
  // Answers a test sets beforehand: while unset, the matching call succeeds.
  std::optional<Error> load_error;
  std::optional<Error> process_error;
  int processed = 0;
  int closed_sent = 0;
  std::vector<std::string> errors_sent;

  Result<CaptureHandler::Frame> load_picture(const std::filesystem::path&) override {
    if (load_error) return fail(*load_error);
    // One opaque white pixel, the smallest image with 4 bytes of BGRA data.
    return CaptureHandler::Frame(std::vector<std::uint8_t>(4, 0xFF), 1, 1);
  }
  Result<void> process_frame(CaptureHandler::Frame&&) override {
    // Counted before the preset error is returned, so a failed recognition still counts as one
    // attempt.
    ++processed;
    if (process_error) return fail(*process_error);
    return {};
  }
  void send_window_closed() override { ++closed_sent; }
  void send_error(const std::string& chain) override { errors_sent.push_back(chain); }
};

TEST(CaptureWorkerPicture, RecognisedOnceAndErrorsReportedInFull) {
  struct Case {
    const char* name;
    std::optional<Error> load_error;
    std::optional<Error> process_error;
    bool stopped;  // the stop flag is set before the worker starts
    int processed;
    std::optional<std::string> chain;  // the one error sent, if any
  };
  // A failed load ends the run before recognition, hence 0 processed, while a failed recognition
  // has counted 1. With the stop flag set the picture is still loaded, but its frame is dropped
  // before the output sees it, and that is no error.
  const Case cases[] = {
      {"recognised: the frame's own message is all", std::nullopt, std::nullopt, false, 1,
       std::nullopt},
      {"unreadable picture", Error("无法读取图片").caused_by(Error("No such file or directory")),
       std::nullopt, false, 0, "无法读取图片: No such file or directory"},
      {"recognition fails", std::nullopt, Error("识别模型出错"), false, 1, "识别模型出错"},
      {"stopped: the frame is dropped unrecognised", std::nullopt, std::nullopt, true, 0,
       std::nullopt},
  };
  for (const auto& c : cases) {
    RecordingOutput output;
    output.load_error = c.load_error;
    output.process_error = c.process_error;
    const std::atomic<bool> stop{c.stopped};
    testing::internal::CaptureStderr();
    // The recording output ignores the path, so no such file has to exist.
    run_capture_worker({CaptureSource::Image{"/tmp/table.png"}}, stop, output);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output.processed, c.processed) << c.name;
    EXPECT_EQ(output.closed_sent, 0) << c.name << ": a picture never reports a closed window";
    if (c.chain) {
      EXPECT_EQ(output.errors_sent, std::vector<std::string>{*c.chain}) << c.name;
      // The log line and the sent message carry the same chain, with causes joined by ": ".
      EXPECT_EQ(written, "识别失败 " + *c.chain + "\n") << c.name;
    } else {
      EXPECT_TRUE(output.errors_sent.empty()) << c.name;
      EXPECT_EQ(written, "") << c.name;
    }
  }
}

// A 1 × 1 PNG (grey and alpha).
constexpr const char* kTinyPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=";

// Gives each test a folder of its own with one small valid picture in it, and a way to run the
// thread body to its end.
class CaptureWorkerMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto bytes = base64::decode(kTinyPng);
    ASSERT_TRUE(bytes);
    test_support::write_file(
        dir_ / "table.png",
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  }

  // Runs the worker's body on a thread of its own, waiting at most 20 s (a safety net only).
  static bool run_bounded(CaptureSource source, CaptureSender sender) {
    // The lambda refers to this function's parameters. That holds because a future from std::async
    // waits for its thread when destroyed, so the worker cannot outlive them.
    auto done = std::async(std::launch::async, [&] {
      // The factory succeeds with no detector, so frames pass through unrecognised and no model is
      // needed.
      capture_worker_main(std::move(source), std::make_shared<std::atomic<bool>>(false),
                          std::move(sender),
                          [] { return Result<std::optional<detector::Detector>>(std::nullopt); });
    });
    return done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  }

  test_support::TempFolder folder_{"vantorel-worker"};
  // Bound from the folder above, so it has to be declared after it.
  const std::filesystem::path& dir_ = folder_.path();
};

TEST_F(CaptureWorkerMainTest, SendsThePicturesFrameThenClosesTheQueue) {
  // Room for one message is enough to let the worker finish before anything is received, because a
  // picture yields a single frame.
  auto queue = bounded_queue<CaptureMessage>(1);
  ASSERT_TRUE(run_bounded({CaptureSource::Image{dir_ / "table.png"}}, std::move(queue.sender)));
  auto first = queue.receiver.try_receive();
  ASSERT_TRUE(first.item);
  auto* frame = std::get_if<CaptureMessage::Frame>(&first.item->value);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->frame->width, 1u);
  EXPECT_FALSE(frame->frame->recognized);
  // The thread body drops its sender before returning, so the closed queue can be seen at once
  // without waiting.
  EXPECT_TRUE(queue.receiver.try_receive().closed);
}

TEST_F(CaptureWorkerMainTest, AConsoleThatStoppedListeningIsNoError) {
  // The existing picture tries to send a frame and the missing one an error, so both kinds of
  // message meet the closed queue.
  for (const auto& picture : {dir_ / "table.png", dir_ / "missing.png"}) {
    auto queue = bounded_queue<CaptureMessage>(1);
    { auto gone = std::move(queue.receiver); }
    // The receiver is already gone before the worker starts, so its first send finds the queue
    // closed and the message is dropped.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(run_bounded({CaptureSource::Image{picture}}, std::move(queue.sender)))
        << picture << ": the worker waited for a console that is gone";
    const std::string written = testing::internal::GetCapturedStderr();
    // Only the missing picture is an error of the worker's own.
    EXPECT_EQ(written.starts_with("识别失败 "), picture.filename() == "missing.png") << written;
  }
}

}  // namespace
}  // namespace vantorel::capture
