#pragma once

// A child process that the test talks to in lines over its standard input and output. Reading a
// line waits at most a given time; meanwhile `pump` runs (a test whose Qt objects the child calls
// over D-Bus must keep its event loop turning while it waits for the answer).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace vantorel::test_support {

class LineProcess {
 public:
  // `quiet`: the child's standard error goes nowhere (for chatty daemons).
  LineProcess(const std::string& path, const std::vector<std::string>& args, bool quiet = false) {
    // A child that died must not take the test with it on the next write.
    signal(SIGPIPE, SIG_IGN);
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0) return;
    if (pipe(from_child) != 0) {
      close(to_child[0]);
      close(to_child[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> all{path};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    if (spawned != 0) {
      close(to_child[1]);
      close(from_child[0]);
      pid_ = -1;
      return;
    }
    in_ = to_child[1];
    out_ = from_child[0];
  }

  ~LineProcess() { kill(); }
  LineProcess(const LineProcess&) = delete;
  LineProcess& operator=(const LineProcess&) = delete;

  bool running() const { return pid_ > 0; }

  bool write_line(const std::string& line) {
    if (in_ < 0) return false;
    const std::string data = line + "\n";
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = write(in_, data.data() + done, data.size() - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // The next line, or nothing when the child closed its output or `timeout` passed.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout,
                                       const std::function<void()>& pump = {}) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      if (out_ < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      if (pump) pump();
      pollfd fd{out_, POLLIN, 0};
      if (poll(&fd, 1, pump ? 5 : 50) > 0) {
        char chunk[4096];
        const ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0) {
          close(out_);
          out_ = -1;
        } else {
          buffer_.append(chunk, static_cast<std::size_t>(n));
        }
      }
    }
  }

  // Ends the child at once, as a crash would.
  void kill() {
    if (in_ >= 0) close(in_);
    in_ = -1;
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (out_ >= 0) close(out_);
    out_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

}  // namespace vantorel::test_support
