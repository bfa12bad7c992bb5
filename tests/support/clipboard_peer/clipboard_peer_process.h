#pragma once

// Runs the clipboard peer (another X client) as a child process and talks to it over its
// standard streams:
//   ClipboardPeerProcess peer;
//   ASSERT_TRUE(peer.started()) << peer.failure();
//   peer.own("text", pump);            // the peer owns CLIPBOARD with the text
//   auto text = peer.read(pump);       // what the peer reads from CLIPBOARD
// While it waits for an answer, `pump` runs: the caller's event loop must go on, since the
// peer's request for a selection the caller owns is answered there. Every wait is bounded.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace vantorel::test_support {

class ClipboardPeerProcess {
 public:
  static constexpr std::chrono::seconds kAnswerLimit{20};
  using Pump = std::function<void()>;

  ClipboardPeerProcess() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      failure_ = "socketpair failed";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    std::string path =
        std::string(VANTOREL_BINARY_DIR) + "/tests/support/clipboard_peer/vantorel_clipboard_peer";
    std::vector<char*> argv{path.data(), nullptr};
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
    const auto first = read_line([] {});
    if (!first || *first != "ready") {
      failure_ = "the clipboard peer did not start: " + first.value_or(failure_);
      return;
    }
    started_ = true;
  }
  ~ClipboardPeerProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    if (socket_ >= 0) ::close(socket_);
  }
  ClipboardPeerProcess(const ClipboardPeerProcess&) = delete;
  ClipboardPeerProcess& operator=(const ClipboardPeerProcess&) = delete;

  bool started() const { return started_; }
  const std::string& failure() const { return failure_; }

  bool own(const std::string& text, const Pump& pump) {
    return request("own " + hex(text), pump) == "ok";
  }
  bool own_image(const Pump& pump) { return request("own-image", pump) == "ok"; }
  // The peer's reading of CLIPBOARD: its text, or nothing for no text (or no answer: see
  // failure()).
  std::optional<std::string> read(const Pump& pump) {
    const auto line = request("read", pump);
    if (!line || line->rfind("text ", 0) != 0) return std::nullopt;
    return unhex(line->substr(5));
  }

 private:
  static std::string hex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
    return out;
  }
  static std::string unhex(const std::string& s) {
    auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::string out;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
      out.push_back(static_cast<char>(value(s[i]) * 16 + value(s[i + 1])));
    return out;
  }

  std::optional<std::string> request(const std::string& line, const Pump& pump) {
    if (socket_ < 0) return std::nullopt;
    const std::string text = line + "\n";
    for (std::size_t sent = 0; sent < text.size();) {
      const ssize_t n = ::send(socket_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failure_ = "the clipboard peer takes no more commands";
        return std::nullopt;
      }
      sent += static_cast<std::size_t>(n);
    }
    auto answer = read_line(pump);
    if (!answer) failure_ = "no answer to \"" + line.substr(0, 40) + "\": " + failure_;
    return answer;
  }

  std::optional<std::string> read_line(const Pump& pump) {
    const auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
    for (;;) {
      if (const auto end = buffered_.find('\n'); end != std::string::npos) {
        std::string line = buffered_.substr(0, end);
        buffered_.erase(0, end + 1);
        return line;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        failure_ = "no answer within " + std::to_string(kAnswerLimit.count()) + " s";
        return std::nullopt;
      }
      pump();
      pollfd fd{socket_, POLLIN, 0};
      const int ready = ::poll(&fd, 1, 5);
      if (ready <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(socket_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failure_ = "the clipboard peer ended";
        return std::nullopt;
      }
      buffered_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int socket_ = -1;
  bool started_ = false;
  std::string buffered_;
  std::string failure_;
};

}  // namespace vantorel::test_support
