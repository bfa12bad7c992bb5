#include "support/fake_services/event_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/json_writer.h"

namespace vantorel::fake_services {

Result<std::unique_ptr<EventLog>> EventLog::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return fail(Error::from_errno(errno).context("cannot write the log " + path));
  return std::unique_ptr<EventLog>(new EventLog(fd));
}

EventLog::~EventLog() {
  if (fd_ >= 0) ::close(fd_);
}

void EventLog::write(std::string_view source, std::string_view event, const json::Value& fields) {
  std::lock_guard lock(mutex_);
  // steady_clock is CLOCK_MONOTONIC here, the clock of Python's time.monotonic() too.
  const auto now = std::chrono::steady_clock::now();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start_);
  const auto monotonic =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch());
  json::Value line =
      json::Value::object({{"n", ++count_},
                           {"t_ms", static_cast<std::uint64_t>(elapsed.count())},
                           {"mono_us", static_cast<std::uint64_t>(monotonic.count())},
                           {"source", source},
                           {"event", event}});
  if (fields.is_object()) {
    for (const auto& member : fields.members()) line.members().push_back(member);
  }
  std::string text = json::write_compact(line);
  text.push_back('\n');
  // One write per line (O_APPEND), so a reader never sees half a line from two writers; a short
  // write is continued.
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a full disk loses log lines, not the fake
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace vantorel::fake_services
