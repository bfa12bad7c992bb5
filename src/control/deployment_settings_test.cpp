/*
 * Tests where deployment settings come from and which error a client reports when they are missing
 * or malformed. The fixture clears the variables and points the lookup at a file named after the
 * process, so neither the user's shell nor their real deployment file affects the results. The
 * tests then fill the environment, the file or both, and build a client or read a setting
 * directly. The last test covers the UTF-8 check alone.
 */
#include "control/deployment_settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include "control/api_client.h"

namespace vantorel::control {
namespace {

constexpr const char* kKeyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
constexpr const char* kIvHex = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";

// Gives each test a clean set of the deployment variables and a deployment file of its own.
struct DeploymentSettings : ::testing::Test {
  void SetUp() override {
    // A variable inherited from the shell would take precedence over the test's file.
    for (const char* name : kNames) unsetenv(name);
    file = std::filesystem::temp_directory_path() /
           ("vantorel-deployment-" + std::to_string(::getpid()) + ".conf");
    setenv("VANTOREL_DEPLOYMENT_FILE", file.c_str(), 1);
  }
  void TearDown() override {
    for (const char* name : kNames) unsetenv(name);
    unsetenv("VANTOREL_DEPLOYMENT_FILE");
    std::filesystem::remove(file);
  }
  // The temporary stream is closed at the end of the statement, so the text is on file before the
  // next lookup.
  void write_file(const std::string& text) { std::ofstream(file) << text; }

  static constexpr const char* kNames[] = {"VANTOREL_API_ORIGIN", "VANTOREL_PAYLOAD_KEY",
                                           "VANTOREL_PAYLOAD_IV", "VANTOREL_CREDENTIAL_SERVICE"};
  std::filesystem::path file;
};

// No file is written here, so only the environment counts. With the origin set, the error moves on
// to the missing key.
TEST_F(DeploymentSettings, WithoutADeploymentThereIsNoClient) {
  auto client = ApiClient::from_env();
  ASSERT_FALSE(client.has_value());
  EXPECT_EQ(client.error().full_text(),
            "未配置账号服务: 没有设置账号服务地址（VANTOREL_API_ORIGIN）");

  setenv("VANTOREL_API_ORIGIN", "https://api.example.com", 1);
  client = ApiClient::from_env();
  ASSERT_FALSE(client.has_value());
  EXPECT_EQ(client.error().full_text(),
            "未配置账号服务: 没有设置载荷密钥（VANTOREL_PAYLOAD_KEY 与 VANTOREL_PAYLOAD_IV）");
}

// The key is missing too, yet the error concerns the origin, which shows that it is checked before
// the keys.
TEST_F(DeploymentSettings, TheOriginRuleSpeaksFirst) {
  setenv("VANTOREL_API_ORIGIN", "http://10.1.1.1/", 1);
  auto client = ApiClient::from_env();
  ASSERT_FALSE(client.has_value());
  EXPECT_EQ(client.error().full_text(), "服务地址须使用 HTTPS，本机联调可使用回环 HTTP");
}

// The error must name the faulty variable but contain neither its value nor the well-formed IV.
TEST_F(DeploymentSettings, AMalformedKeyIsNamedButNotShown) {
  const std::string bad_key = "not-a-key-0123456789abcdef";
  setenv("VANTOREL_API_ORIGIN", "https://api.example.com/", 1);
  setenv("VANTOREL_PAYLOAD_KEY", bad_key.c_str(), 1);
  setenv("VANTOREL_PAYLOAD_IV", kIvHex, 1);
  auto client = ApiClient::from_env();
  ASSERT_FALSE(client.has_value());
  const std::string text = client.error().full_text();
  EXPECT_TRUE(text.starts_with("未配置账号服务: VANTOREL_PAYLOAD_KEY")) << text;
  EXPECT_EQ(text.find(bad_key), std::string::npos);
  EXPECT_EQ(text.find(kIvHex), std::string::npos);
}

TEST_F(DeploymentSettings, EnvironmentOverridesTheFile) {
  // Covers a comment, a blank line and a CR LF line end. The "\r" must not become part of the IV
  // value.
  write_file(std::string("# deployment\n\nVANTOREL_API_ORIGIN=https://file.example.com\n") +
             "VANTOREL_PAYLOAD_KEY=" + kKeyHex + "\nVANTOREL_PAYLOAD_IV=" + kIvHex +
             "\r\nVANTOREL_CREDENTIAL_SERVICE=app.vantorel.file\n");
  auto from_file = ApiClient::from_env();
  ASSERT_TRUE(from_file.has_value()) << from_file.error().full_text();
  EXPECT_EQ(from_file->origin().text(), "https://file.example.com/");
  EXPECT_EQ(from_file->credential_service(), "app.vantorel.file");

  // The key and IV still come from the file, because each name is looked up on its own.
  setenv("VANTOREL_API_ORIGIN", "http://127.0.0.1:8080", 1);
  setenv("VANTOREL_CREDENTIAL_SERVICE", "app.vantorel.env", 1);
  auto from_env = ApiClient::from_env();
  ASSERT_TRUE(from_env.has_value()) << from_env.error().full_text();
  EXPECT_EQ(from_env->origin().text(), "http://127.0.0.1:8080/");
  EXPECT_EQ(from_env->credential_service(), "app.vantorel.env");

  // A value that is not valid UTF-8 counts as unset.
  setenv("VANTOREL_API_ORIGIN", "https://\xff.example.com/", 1);
  // The variable is set but holds a byte that no UTF-8 text contains, so the file's origin is
  // used.
  auto fallback = ApiClient::from_env();
  ASSERT_TRUE(fallback.has_value());
  EXPECT_EQ(fallback->origin().text(), "https://file.example.com/");
}

TEST_F(DeploymentSettings, AFileThatCannotBeReadHoldsNoSettings) {
  // A last line without a line end still counts.
  write_file("VANTOREL_CREDENTIAL_SERVICE=app.vantorel.file");
  EXPECT_EQ(deployment_setting("VANTOREL_CREDENTIAL_SERVICE"), "app.vantorel.file");

  // Past the size limit, and a FIFO without a writer (read without waiting for one).
  write_file("VANTOREL_CREDENTIAL_SERVICE=app.vantorel.file\n# " + std::string(1 << 20, 'x'));
  // The filler alone is 1 MiB, so the setting line pushes the file over the limit. The setting
  // stands first and is still not found: an oversized file is refused whole, not cut.
  EXPECT_EQ(deployment_setting("VANTOREL_CREDENTIAL_SERVICE"), std::nullopt);
  // `mkfifo` fails when the path already exists.
  std::filesystem::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  // Runs on a thread of its own so that a read that blocks can be timed. The future's destructor
  // waits for that thread, so a stuck reader has to be released before the test can return.
  auto read = std::async(std::launch::async,
                         [] { return deployment_setting("VANTOREL_CREDENTIAL_SERVICE"); });
  if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // Stuck waiting for a writer: give it one, so the test ends.
    const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Closing the only writer gives the reader an end of file. The non-blocking open fails at once
    // if nobody is reading.
    if (fd >= 0) ::close(fd);
    FAIL() << "reading a FIFO as the deployment file did not end within 20 s";
  }
  EXPECT_EQ(read.get(), std::nullopt);
}

TEST(Utf8, AcceptsOnlyWellFormedText) {
  EXPECT_TRUE(is_valid_utf8("https://例子.example/"));
  EXPECT_TRUE(is_valid_utf8("\xf0\x9f\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xff"));
  EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xe4\xbd"));          // cut short
  // Decodes to 0x110000, one past the highest code point.
  EXPECT_FALSE(is_valid_utf8("\xf4\x90\x80\x80"));  // above U+10FFFF
}

}  // namespace
}  // namespace vantorel::control
