#pragma once

// Runs the test X client as a child process and talks to it over its standard streams.
//   XTestClientProcess client({"--title", "Table", "--solid", "ff0000"});
//   ASSERT_TRUE(client.started()) << client.failure();
//   client.window();          // the X id of its window
//   client.command("destroy"); // waits for the client's "ok"
// Every wait for the client is bounded: a client that does not show its window or answer in
// time is reported through failure() instead of hanging the test.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/line_process/line_process.h"

namespace vantorel::test_support {

inline std::string x_test_client_path() {
  return std::string(VANTOREL_BINARY_DIR) + "/tests/support/x_test_client/vantorel_x_test_client";
}

class XTestClientProcess {
 public:
  // How long the client may take to show its window or to answer one command. Generous: it is
  // only reached when something is wrong, and a loaded machine can be slow.
  static constexpr std::chrono::seconds kAnswerLimit{20};

  explicit XTestClientProcess(const std::vector<std::string>& args)
      : process_(x_test_client_path(), args, {.name = "the test client"}) {
    const auto first = process_.read_line(kAnswerLimit);
    if (!first) {
      failure_ = "the test client did not show its window: " + process_.failure();
      return;
    }
    if (first->rfind("window ", 0) != 0) {
      failure_ = "unexpected first line from the test client: " + *first;
      return;
    }
    window_ = std::stoull(first->substr(7));
  }

  XTestClientProcess(const XTestClientProcess&) = delete;
  XTestClientProcess& operator=(const XTestClientProcess&) = delete;

  bool started() const { return window_ != 0; }
  // What went wrong last: the start, or the last command that got no "ok".
  const std::string& failure() const { return failure_; }
  std::uint64_t window() const { return window_; }
  // Its process id once it showed its window (kept after it ended), else 0.
  std::uint32_t pid() const { return started() ? static_cast<std::uint32_t>(process_.pid()) : 0; }

  // Sends one command and waits (at most kAnswerLimit) for the client's answer.
  bool command(const std::string& line) {
    if (!process_.write_line(line)) {
      failure_ = process_.failure() + " (" + line + ")";
      return false;
    }
    const auto answer = process_.read_line(kAnswerLimit);
    if (!answer) {
      failure_ = "no answer to \"" + line + "\": " + process_.failure();
      return false;
    }
    if (*answer != "ok") {
      failure_ = "\"" + line + "\" answered: " + *answer;
      return false;
    }
    return true;
  }

  // Ends the client at once, as a crash would.
  void kill() { process_.kill(); }

 private:
  LineProcess process_;
  std::uint64_t window_ = 0;
  std::string failure_;
};

}  // namespace vantorel::test_support
