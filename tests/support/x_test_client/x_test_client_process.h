#pragma once

// Runs the test X client as a child process and talks to it over its standard streams.
//   XTestClientProcess client({"--title", "Table", "--solid", "ff0000"});
//   ASSERT_TRUE(client.started()) << client.failure();
//   client.window();          // the X id of its window
//   client.command("destroy"); // waits for the client's "ok"
// Every wait for the client is bounded: a client that does not show its window or answer in
// time is reported through failure() instead of hanging the test.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace vantorel::test_support {

inline std::string x_test_client_path() {
  return std::string(VANTOREL_BINARY_DIR) + "/tests/support/x_test_client/vantorel_x_test_client";
}

class XTestClientProcess {
 public:
  // How long the client may take to show its window or to answer one command. Generous: it is
  // only reached when something is wrong, and a loaded machine can be slow.
  static constexpr std::chrono::seconds kAnswerLimit{20};

  explicit XTestClientProcess(const std::vector<std::string>& args) {
    // One socket carries the commands in and the answers out. Close-on-exec keeps our end out of
    // other children (whose life would otherwise hold the stream open), and writing to a socket
    // of a client that died fails with EPIPE instead of raising SIGPIPE in the test.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      failure_ = "socketpair failed";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    const std::string path = x_test_client_path();
    std::vector<std::string> all{path};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
      ::close(ends[0]);
      pid_ = -1;
      failure_ = "cannot start " + path;
      return;
    }
    socket_ = ends[0];
    const auto first = read_line();
    if (!first) {
      failure_ = "the test client did not show its window: " + failure_;
      return;
    }
    if (first->rfind("window ", 0) != 0) {
      failure_ = "unexpected first line from the test client: " + *first;
      return;
    }
    spawned_pid_ = static_cast<std::uint32_t>(pid_);
    window_ = std::stoull(first->substr(7));
  }

  ~XTestClientProcess() { kill(); }
  XTestClientProcess(const XTestClientProcess&) = delete;
  XTestClientProcess& operator=(const XTestClientProcess&) = delete;

  bool started() const { return window_ != 0; }
  // What went wrong last: the start, or the last command that got no "ok".
  const std::string& failure() const { return failure_; }
  std::uint64_t window() const { return window_; }
  std::uint32_t pid() const { return spawned_pid_; }

  // Sends one command and waits (at most kAnswerLimit) for the client's answer.
  bool command(const std::string& line) {
    if (socket_ < 0) {
      failure_ = "the test client is not running";
      return false;
    }
    const std::string text = line + "\n";
    std::size_t sent = 0;
    while (sent < text.size()) {
      const ssize_t n = ::send(socket_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failure_ = "the test client no longer takes commands (" + line + ")";
        return false;
      }
      sent += static_cast<std::size_t>(n);
    }
    const auto answer = read_line();
    if (!answer) {
      failure_ = "no answer to \"" + line + "\": " + failure_;
      return false;
    }
    if (*answer != "ok") {
      failure_ = "\"" + line + "\" answered: " + *answer;
      return false;
    }
    return true;
  }

  // Ends the client at once, as a crash would.
  void kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
    if (socket_ >= 0) {
      ::close(socket_);
      socket_ = -1;
    }
  }

 private:
  // One line of the client's output, without its end; nothing when the client ends first or
  // does not write one within kAnswerLimit (failure_ says which).
  std::optional<std::string> read_line() {
    const auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
    for (;;) {
      if (const auto end = buffered_.find('\n'); end != std::string::npos) {
        std::string line = buffered_.substr(0, end);
        buffered_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        failure_ = "no answer within " + std::to_string(kAnswerLimit.count()) + " s";
        return std::nullopt;
      }
      pollfd fd{socket_, POLLIN, 0};
      const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) continue;
      char chunk[256];
      const ssize_t n = ::read(socket_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failure_ = "the test client ended" + exit_text();
        return std::nullopt;
      }
      buffered_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // How the client ended, once its output has closed.
  std::string exit_text() {
    if (pid_ <= 0) return "";
    int status = 0;
    pid_t ended = 0;
    // The stream closes as the process exits; give it a moment to become a zombie.
    for (int i = 0; i < 100 && (ended = waitpid(pid_, &status, WNOHANG)) == 0; ++i) {
      ::usleep(10'000);
    }
    if (ended != pid_) return "";
    pid_ = -1;
    if (WIFEXITED(status)) return " with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return " by signal " + std::to_string(WTERMSIG(status));
    return "";
  }

  pid_t pid_ = -1;
  int socket_ = -1;
  std::string buffered_;
  std::uint64_t window_ = 0;
  std::uint32_t spawned_pid_ = 0;
  std::string failure_;
};

}  // namespace vantorel::test_support
