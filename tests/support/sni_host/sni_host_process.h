#pragma once

// Drives tests/support/sni_host (a StatusNotifierItem host on the session bus) from a test:
//   SniHostProcess host;                       // after the PrivateSessionBus, before the tray
//   ASSERT_TRUE(host.ready()) << host.failure();
//   ASSERT_TRUE(host.wait_item());             // the tray's icon registered and answers
//   auto entries = host.layout();              // the menu as the host reads it
//   host.click(entries->at(2).id);
// Every call waits at most a few seconds, turning the test's Qt event loop meanwhile: the host
// calls back into the test's tray objects, which answer from that loop.

#include <QCoreApplication>

#include <chrono>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/line_process/line_process.h"

namespace vantorel::test_support {

struct SniMenuEntry {
  int id = 0;
  bool separator = false;
  bool enabled = true;
  int toggle_state = -1;  // -1: not a check item
  std::string label;      // UTF-8
};

inline std::string sni_host_path() {
  return std::string(VANTOREL_BINARY_DIR) + "/tests/support/sni_host/vantorel_sni_host";
}

class SniHostProcess {
 public:
  SniHostProcess() : process_(sni_host_path(), {}, {.name = "the host"}) {
    const auto first = read();
    if (first != "ready") {
      failure_ = "the host did not start: " + first.value_or(process_.failure());
    }
  }

  bool ready() const { return failure_.empty(); }
  const std::string& failure() const { return failure_; }

  bool wait_item(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto answer = ask("wait-item " + std::to_string(timeout.count()), timeout);
    return answer && answer->rfind("item ", 0) == 0;
  }
  bool wait_gone(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return ask("wait-gone " + std::to_string(timeout.count()), timeout) == "gone";
  }
  std::optional<std::string> tooltip() {
    const auto answer = ask("tooltip");
    if (!answer || answer->rfind("tooltip ", 0) != 0) return std::nullopt;
    return unhex(answer->substr(8));
  }
  // The number of icon images the item offers.
  std::optional<int> icon_images() {
    const auto answer = ask("icon");
    if (!answer || answer->rfind("icon ", 0) != 0) return std::nullopt;
    return std::stoi(answer->substr(5));
  }
  std::optional<std::vector<SniMenuEntry>> layout() {
    if (!process_.write_line("layout")) return std::nullopt;
    std::vector<SniMenuEntry> entries;
    for (;;) {
      const auto line = read();
      if (!line || line->rfind("error", 0) == 0) return std::nullopt;
      if (*line == "end") return entries;
      std::istringstream in(*line);
      std::string word, kind, label_hex;
      SniMenuEntry entry;
      int enabled = 0;
      in >> word >> entry.id >> kind >> enabled >> entry.toggle_state >> label_hex;
      entry.separator = kind == "separator";
      entry.enabled = enabled != 0;
      entry.label = unhex(label_hex);
      entries.push_back(entry);
    }
  }
  bool click(int id) { return ask("click " + std::to_string(id)) == "ok"; }
  bool activate() { return ask("activate") == "ok"; }
  bool context_menu() { return ask("context-menu") == "ok"; }

  // Ends the host at once, as a crashed panel would.
  void kill() { process_.kill(); }

 private:
  static void pump() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
  }

  std::optional<std::string> read(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return process_.read_line(timeout, pump);
  }

  std::optional<std::string> ask(const std::string& command,
                                 std::chrono::milliseconds wait = std::chrono::seconds(0)) {
    if (!process_.write_line(command)) return std::nullopt;
    return read(wait + std::chrono::seconds(10));
  }

  static std::string unhex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
  }

  LineProcess process_;
  std::string failure_;
};

}  // namespace vantorel::test_support
