/*
 * Exercises the program's entry twice over: in-process, with output captured in strings and the
 * normal start replaced by a recorder, and as the built executable run through the shell. The
 * in-process tests can choose the model and see whether a normal start was requested; the others
 * confirm the real exit codes and streams.
 */
#include "startup/entry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>

#include "support/files/temp_folder.h"

namespace vantorel::startup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test_support::read_file;

class EntryTest : public ::testing::Test {
 protected:
  // Runs the entry in-process with the given model (the test models' pool model by default).
  int run(std::vector<std::string> args, const std::string& model = "pool") {
    // A test may call this several times, so each run starts with empty captures.
    out_.clear();
    err_.clear();
    started_.reset();
    const fs::path models = VANTOREL_TEST_MODELS_DIR;
    EntryContext context;
    context.write_stdout = [this](const std::string& s) -> Result<void> {
      out_ += s;
      return {};
    };
    context.write_stderr = [this](const std::string& s) { err_ += s; };
    context.launch_sample = [](const std::string&) -> Result<void> { return {}; };
    const fs::path model_path = models / (model + ".onnx");
    // The manifest is always the pool model's while the model file follows `model`. Naming another
    // model therefore gives a digest mismatch, and naming one that does not exist gives the
    // missing-model error.
    context.model = detector::ModelSource{
        read_file(models / "pool.manifest.json"),
        [model_path] { return detector::read_model_file(model_path); }, model_path.string()};
    // Only records the options; no application is started.
    context.normal_start = [this](StartOptions o) { started_ = std::move(o); };
    return run_entry(args, context);
  }

  fs::path red_picture(int width, int height) {
    // OpenCV takes rows before columns and stores blue, green, red, so this is pure red at the
    // asked width and height.
    cv::Mat red(height, width, CV_8UC3, cv::Scalar(0, 0, 255));
    auto path = dir_ / "red.png";
    EXPECT_TRUE(cv::imwrite(path.string(), red));
    return path;
  }

  // Must stay declared before `dir_`, which is initialised from it.
  test_support::TempFolder folder_{"vantorel-entry"};
  const fs::path& dir_ = folder_.path();
  std::string out_, err_;
  // Empty unless the last run reached the normal start.
  std::optional<StartOptions> started_;
};

TEST_F(EntryTest, InspectPrintsTheDetectionsOfTheModel) {
  const auto picture = red_picture(1600, 800);
  ASSERT_EQ(run({"--demo", "--inspect-image", picture.string()}), 0) << err_;
  EXPECT_EQ(out_,
            R"([{"class_id":0,"label":"3","confidence":0.5,"bounds":[0.125,0.0,0.375,0.5]},)"
            R"({"class_id":23,"label":"操作区","confidence":0.5,"bounds":[0.0,0.75,1.0,1.0]}])"
            "\n");
  EXPECT_TRUE(err_.empty());
  // `--demo` came first, yet the one-shot mode must not lead to a normal start.
  EXPECT_FALSE(started_);
}

TEST_F(EntryTest, InspectFailuresPrintOneLineAndNothingOnStandardOutput) {
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // entry reads it.
  std::ofstream(dir_ / "notes.png") << "not a picture\n";
  const auto picture = red_picture(8, 8);
  struct Case {
    const char* name;
    fs::path picture;
    std::string model;
    std::string err;
  } cases[] = {
      {"text file", dir_ / "notes.png", "pool",
       "请选择 PNG 或 JPEG 牌局图片: the image format could not be determined\n"},
      {"missing file", dir_ / "none.png", "pool", "No such file or directory\n"},
      {"digest differs", picture, "probe", "识别模型校验失败\n"},
      {"no model", picture, "absent",
       "没有找到识别模型: " + (fs::path(VANTOREL_TEST_MODELS_DIR) / "absent.onnx").string() +
           " 不存在\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run({"--inspect-image", c.picture.string()}, c.model), 1);
    // Standard output stays empty on failure, so a reader of the JSON never gets a partial result.
    EXPECT_EQ(out_, "");
    EXPECT_EQ(err_, c.err);
  }
}

TEST_F(EntryTest, BuildInfoUsageAndNormalStart) {
  EXPECT_EQ(run({"--build-info", "--bogus"}), 0);
  EXPECT_EQ(out_, R"({"version":"0.1.18","version_code":18})"
                  "\n");
  // The same two arguments in the other order give the usage error.
  EXPECT_EQ(run({"--bogus", "--build-info"}), 1);
  EXPECT_EQ(out_, "");
  EXPECT_EQ(err_, std::string(kUsage) + "\n");
  EXPECT_EQ(run({"--target", "斗地主", "--demo"}), 0);
  ASSERT_TRUE(started_);
  EXPECT_EQ(started_->target, "斗地主");
  EXPECT_TRUE(started_->demo);
}

// Runs the built program; returns the exit code with what it wrote.
struct Outcome {
  // Stays -1 unless the command exits normally.
  int code = -1;
  std::string out, err;
};
Outcome run_program(const std::vector<std::string>& args, const fs::path& dir) {
  // Single quotes keep spaces and non-ASCII text intact through the shell; the arguments and paths
  // must not contain a single quote themselves.
  std::string command = std::string("'") + VANTOREL_EXE + "'";
  for (const auto& a : args) command += " '" + a + "'";
  command += " >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
  const int status = std::system(command.c_str());
  // `std::system` returns a wait status, not the exit code, so it has to be unpacked first.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(dir / "out"),
          read_file(dir / "err")};
}

TEST_F(EntryTest, TheProgramItself) {
  auto info = run_program({"--build-info"}, dir_);
  EXPECT_EQ(info.code, 0);
  EXPECT_EQ(info.out, "{\"version\":\"0.1.18\",\"version_code\":18}\n");

  std::ofstream(dir_ / "notes.png") << "plain text";
  auto bad = run_program({"--inspect-image", (dir_ / "notes.png").string()}, dir_);
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "请选择 PNG 或 JPEG 牌局图片: the image format could not be determined\n");

  auto usage = run_program({"--image"}, dir_);
  // Only the code and standard error are checked here.
  EXPECT_EQ(usage.code, 1);
  EXPECT_EQ(usage.err, std::string(kUsage) + "\n");
  // A plain start opens the console window: normal_start_display_test runs that on a display.
}

}  // namespace
}  // namespace vantorel::startup
