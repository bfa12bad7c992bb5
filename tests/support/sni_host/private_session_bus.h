#pragma once

// A D-Bus session bus of the test's own (a dbus-daemon child process), set as the process's
// session bus in DBUS_SESSION_BUS_ADDRESS for as long as it lives. Create it before anything in
// the process connects to the session bus (Qt connects when its application starts).

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/line_process/line_process.h"

namespace vantorel::test_support {

class PrivateSessionBus {
 public:
  PrivateSessionBus()
      : daemon_("/usr/bin/dbus-daemon",
                {"--session", "--nofork", "--nopidfile", "--print-address=1"},
                {.quiet_stderr = true, .name = "the session bus"}) {
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = old;
    if (auto line = daemon_.read_line(std::chrono::seconds(10)); line && !line->empty()) {
      address_ = *line;
      setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
  }
  ~PrivateSessionBus() {
    daemon_.kill();
    if (saved_) {
      setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  bool ok() const { return !address_.empty(); }
  const std::string& address() const { return address_; }

 private:
  LineProcess daemon_;
  std::string address_;
  std::optional<std::string> saved_;
};

}  // namespace vantorel::test_support
