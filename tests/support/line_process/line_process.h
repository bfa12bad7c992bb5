#pragma once

// A child process that a test talks to in lines over its standard input and output:
//   LineProcess child("/usr/bin/dbus-daemon", {"--session", ...}, {.quiet_stderr = true});
//   child.write_line("command");
//   auto answer = child.read_line(std::chrono::seconds(10), pump);
// Every read waits at most the time it is given. Meanwhile `pump`, if given, runs every few
// milliseconds: a test whose objects the child calls back into (over D-Bus, or as the owner of
// an X selection) must keep its event loop turning while it waits for the answer. failure()
// says what went wrong last, naming the child as `LineProcessOptions::name`.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace vantorel::test_support {

struct LineProcessOptions {
  // The child's standard error goes nowhere (for chatty daemons); otherwise it is the test's.
  bool quiet_stderr = false;
  // How failure() names the child; its program path when empty.
  std::string name;
};

class LineProcess {
 public:
  using Pump = std::function<void()>;

  LineProcess(std::string path, const std::vector<std::string>& args,
              LineProcessOptions options = {})
      : name_(options.name.empty() ? path : std::move(options.name)) {
    // A child that died must not take the test with it on the next write (writes also pass
    // MSG_NOSIGNAL; this covers whatever else the test writes to the child).
    signal(SIGPIPE, SIG_IGN);
    // One socket carries the lines in and out. Close-on-exec keeps our end out of other
    // children, whose life would otherwise hold the stream open after this child ended.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      failure_ = "cannot make a socket for " + name_ + ": " + std::strerror(errno);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    if (options.quiet_stderr) {
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    std::vector<std::string> all{path};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
      ::close(ends[0]);
      failure_ = "cannot start " + path + ": " + std::strerror(spawned);
      return;
    }
    pid_ = pid;
    started_pid_ = pid;
    socket_ = ends[0];
  }

  ~LineProcess() { kill(); }
  LineProcess(const LineProcess&) = delete;
  LineProcess& operator=(const LineProcess&) = delete;

  // Whether the child was started and has not been seen to end or been killed.
  bool running() const { return pid_ > 0; }
  // The child's process id as started (kept after it ended), or 0 when it did not start.
  pid_t pid() const { return started_pid_; }
  // What went wrong last: the start, a write, or a read that got no line.
  const std::string& failure() const { return failure_; }

  bool write_line(const std::string& line) {
    if (socket_ < 0) {
      failure_ = name_ + " is not running";
      return false;
    }
    const std::string data = line + "\n";
    for (std::size_t done = 0; done < data.size();) {
      const ssize_t n = ::send(socket_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failure_ = name_ + " takes no more input";
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // The next line without its end, or nothing when the child closed its output or `timeout`
  // passed first (failure() says which, and how the child ended).
  std::optional<std::string> read_line(std::chrono::milliseconds timeout, const Pump& pump = {}) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      if (socket_ < 0) {
        failure_ = name_ + " is not running";
        return std::nullopt;
      }
      if (output_ended_) return std::nullopt;  // failure_ still says how it ended
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        failure_ = "no answer from " + name_ + " within " + describe(timeout);
        return std::nullopt;
      }
      if (pump) pump();
      pollfd fd{socket_, POLLIN, 0};
      // With a pump the loop turns often so that the test's events are handled promptly.
      const int wait_ms = pump ? 5 : static_cast<int>(std::min<long long>(left.count(), 1'000'000));
      const int ready = ::poll(&fd, 1, wait_ms);
      if (ready <= 0) continue;  // timed out, or interrupted
      char chunk[4096];
      const ssize_t n = ::read(socket_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        output_ended_ = true;
        failure_ = name_ + " ended" + exit_text();
        return std::nullopt;
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Ends the child at once, as a crash would, and reaps it.
  void kill() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
  }

 private:
  static std::string describe(std::chrono::milliseconds timeout) {
    if (timeout.count() % 1000 == 0) return std::to_string(timeout.count() / 1000) + " s";
    return std::to_string(timeout.count()) + " ms";
  }

  // How the child ended, once its output has closed; reaps it when it did.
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

  std::string name_;
  pid_t pid_ = -1;
  pid_t started_pid_ = 0;
  int socket_ = -1;
  bool output_ended_ = false;
  std::string buffer_;
  std::string failure_;
};

}  // namespace vantorel::test_support
