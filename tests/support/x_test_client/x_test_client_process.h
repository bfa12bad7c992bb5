#pragma once

// Runs the test X client as a child process and talks to it over its standard streams.
//   XTestClientProcess client({"--title", "Table", "--solid", "ff0000"});
//   ASSERT_TRUE(client.started()) << client.failure();
//   client.window();          // the X id of its window
//   client.command("destroy"); // waits for the client's "ok"

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace vantorel::test_support {

inline std::string x_test_client_path() {
  return std::string(VANTOREL_BINARY_DIR) + "/tests/support/x_test_client/vantorel_x_test_client";
}

class XTestClientProcess {
 public:
  explicit XTestClientProcess(const std::vector<std::string>& args) {
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) {
      failure_ = "pipe failed";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    const std::string path = x_test_client_path();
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
      failure_ = "cannot start " + path;
      return;
    }
    in_ = fdopen(to_child[1], "w");
    out_ = fdopen(from_child[0], "r");
    const std::string first = read_line();
    if (first.rfind("window ", 0) != 0) {
      failure_ = "unexpected first line from the test client: " + first;
      return;
    }
    spawned_pid_ = static_cast<std::uint32_t>(pid_);
    window_ = std::stoull(first.substr(7));
  }

  ~XTestClientProcess() { kill(); }
  XTestClientProcess(const XTestClientProcess&) = delete;
  XTestClientProcess& operator=(const XTestClientProcess&) = delete;

  bool started() const { return window_ != 0; }
  const std::string& failure() const { return failure_; }
  std::uint64_t window() const { return window_; }
  std::uint32_t pid() const { return spawned_pid_; }

  // Sends one command and waits for the client's answer.
  bool command(const std::string& line) {
    if (in_ == nullptr) return false;
    std::fprintf(in_, "%s\n", line.c_str());
    std::fflush(in_);
    return read_line() == "ok";
  }

  // Ends the client at once, as a crash would.
  void kill() {
    if (in_ != nullptr) {
      std::fclose(in_);
      in_ = nullptr;
    }
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (out_ != nullptr) {
      std::fclose(out_);
      out_ = nullptr;
    }
  }

 private:
  std::string read_line() {
    std::string line;
    if (out_ == nullptr) return line;
    int c = 0;
    while ((c = std::fgetc(out_)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    return line;
  }

  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  std::uint64_t window_ = 0;
  std::uint32_t spawned_pid_ = 0;
  std::string failure_;
};

}  // namespace vantorel::test_support
