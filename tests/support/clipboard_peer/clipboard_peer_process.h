#pragma once

// Runs the clipboard peer (another X client) as a child process and talks to it over its
// standard streams:
//   ClipboardPeerProcess peer;
//   ASSERT_TRUE(peer.started()) << peer.failure();
//   peer.own("text", pump);            // the peer owns CLIPBOARD with the text
//   auto text = peer.read(pump);       // what the peer reads from CLIPBOARD
// While it waits for an answer, `pump` runs: the caller's event loop must go on, since the
// peer's request for a selection the caller owns is answered there. Every wait is bounded.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "support/line_process/line_process.h"

namespace vantorel::test_support {

class ClipboardPeerProcess {
 public:
  static constexpr std::chrono::seconds kAnswerLimit{20};
  using Pump = std::function<void()>;

  ClipboardPeerProcess()
      : process_(std::string(VANTOREL_BINARY_DIR) +
                     "/tests/support/clipboard_peer/vantorel_clipboard_peer",
                 {}, {.name = "the clipboard peer"}) {
    const auto first = process_.read_line(kAnswerLimit, [] {});
    if (!first || *first != "ready") {
      failure_ = "the clipboard peer did not start: " + first.value_or(process_.failure());
      return;
    }
    started_ = true;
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
    if (!process_.write_line(line)) {
      failure_ = process_.failure();
      return std::nullopt;
    }
    auto answer = process_.read_line(kAnswerLimit, pump);
    if (!answer) failure_ = "no answer to \"" + line.substr(0, 40) + "\": " + process_.failure();
    return answer;
  }

  LineProcess process_;
  bool started_ = false;
  std::string failure_;
};

}  // namespace vantorel::test_support
