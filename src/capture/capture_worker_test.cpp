#include "capture/capture_worker.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vantorel::capture {
namespace {

// Records what the worker asks of the recognition step and sends to the console.
class RecordingOutput final : public WorkerOutput {
 public:
  std::optional<Error> load_error;
  std::optional<Error> process_error;
  int processed = 0;
  int closed_sent = 0;
  std::vector<std::string> errors_sent;

  Result<CaptureHandler::Frame> load_picture(const std::filesystem::path&) override {
    if (load_error) return fail(*load_error);
    return CaptureHandler::Frame(std::vector<std::uint8_t>(4, 0xFF), 1, 1);
  }
  Result<void> process_frame(CaptureHandler::Frame&&) override {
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
    int processed;
    std::optional<std::string> chain;  // the one error sent, if any
  };
  const Case cases[] = {
      {"recognised: the frame's own message is all", std::nullopt, std::nullopt, 1, std::nullopt},
      {"unreadable picture", Error("无法读取图片").caused_by(Error("No such file or directory")),
       std::nullopt, 0, "无法读取图片: No such file or directory"},
      {"recognition fails", std::nullopt, Error("识别模型出错"), 1, "识别模型出错"},
  };
  for (const auto& c : cases) {
    RecordingOutput output;
    output.load_error = c.load_error;
    output.process_error = c.process_error;
    const std::atomic<bool> stop{false};
    testing::internal::CaptureStderr();
    run_capture_worker({CaptureSource::Image{"/tmp/table.png"}}, stop, output);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output.processed, c.processed) << c.name;
    EXPECT_EQ(output.closed_sent, 0) << c.name << ": a picture never reports a closed window";
    if (c.chain) {
      EXPECT_EQ(output.errors_sent, std::vector<std::string>{*c.chain}) << c.name;
      EXPECT_EQ(written, "识别失败 " + *c.chain + "\n") << c.name;
    } else {
      EXPECT_TRUE(output.errors_sent.empty()) << c.name;
      EXPECT_EQ(written, "") << c.name;
    }
  }
}

}  // namespace
}  // namespace vantorel::capture
