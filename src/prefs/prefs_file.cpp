#include "prefs/prefs_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "base/json_reader.h"
#include "base/json_writer.h"

namespace vantorel::protocol {

// The readers of the stored selection live with the file form, not with the selection itself.
Result<void> read_json(const json::Value& v, Custom& out) {
  out = Custom::defaults();
  return json::RecordReader("Custom")
      .required("decks", out.decks)
      .required("hand", out.hand)
      .required("bottom", out.bottom)
      .required("counts", out.counts)
      .defaulted("auto_hand", out.auto_hand)
      .read(v);
}

Result<void> read_json(const json::Value& v, Selection& out) {
  out.custom = Custom::defaults();
  return json::RecordReader("Selection")
      .required("game", out.game)
      .required("people", out.people)
      .required("rule", out.rule)
      .defaulted("custom", out.custom)
      .read(v);
}

}  // namespace vantorel::protocol

namespace vantorel::prefs {

// ---- reading ------------------------------------------------------------------------------

Result<void> read_json(const json::Value& v, PanelStyle& out) {
  return json::read_enum(
      v, "PanelStyle", out,
      {{"Side", PanelStyle::Side}, {"Edge", PanelStyle::Edge}, {"Corner", PanelStyle::Corner}});
}

Result<void> read_json(const json::Value& v, PanelPlace& out) {
  return json::read_enum(
      v, "PanelPlace", out,
      {{"Auto", PanelPlace::Auto}, {"First", PanelPlace::First}, {"Second", PanelPlace::Second}});
}

Result<void> read_json(const json::Value& v, AiPosition& out) {
  return json::read_enum(v, "AiPosition", out,
                         {{"Center", AiPosition::Center}, {"Right", AiPosition::Right}});
}

Result<void> read_json(const json::Value& v, Prefs& out) {
  return json::RecordReader("Prefs")
      .defaulted("version", out.version)
      .defaulted("favorites", out.favorites)
      .defaulted("selection", out.selection)
      .defaulted("remembered", out.remembered)
      .defaulted("style", out.style)
      .defaulted("side_place", out.side_place)
      .defaulted("edge_place", out.edge_place)
      .defaulted("corner_place", out.corner_place)
      .defaulted("side_width", out.side_width)
      .defaulted("edge_height", out.edge_height)
      .defaulted("corner_lanes", out.corner_lanes)
      .defaulted("corner_offset", out.corner_offset)
      .defaulted("corner_offset_bottom", out.corner_offset_bottom)
      .defaulted("opacity", out.opacity)
      .defaulted("corner_scale", out.corner_scale)
      .defaulted("fade_on_hover", out.fade_on_hover)
      .defaulted("corner_rack_only", out.corner_rack_only)
      .defaulted("hide_finished", out.hide_finished)
      .defaulted("collapse_when_no_room", out.collapse_when_no_room)
      .defaulted("edge_collapse_when_no_room", out.edge_collapse_when_no_room)
      .defaulted("account_label", out.account_label)
      .defaulted("ai_enabled", out.ai_enabled)
      .defaulted("ai_position", out.ai_position)
      .defaulted("ai_rules", out.ai_rules)
      .read(v);
}

Result<Prefs> parse_prefs(std::string_view text) {
  // A float takes any number: one beyond every float's range is clamped by normalising like any
  // other value out of bounds, so it must not make the whole file unreadable.
  return json::read_text<Prefs>(text, Prefs::defaults(), {.infinite_out_of_range = true});
}

Result<Prefs> read_prefs(std::string_view text) {
  auto prefs = parse_prefs(text);
  if (!prefs) return prefs;
  // Files of format 0 kept the corner panel's placement in a form that no longer applies.
  if (prefs->version == 0) prefs->corner_place = PanelPlace::Second;
  prefs->version = 1;
  prefs->normalize();
  return prefs;
}

Prefs fallback_prefs() {
  Prefs prefs = Prefs::defaults();
  prefs.version = 1;
  prefs.normalize();
  return prefs;
}

// ---- writing ------------------------------------------------------------------------------

namespace {

std::string_view name_of(PanelStyle style) {
  switch (style) {
    case PanelStyle::Side:
      return "Side";
    case PanelStyle::Edge:
      return "Edge";
    case PanelStyle::Corner:
      return "Corner";
  }
  return "Side";
}

std::string_view name_of(PanelPlace place) {
  switch (place) {
    case PanelPlace::Auto:
      return "Auto";
    case PanelPlace::First:
      return "First";
    case PanelPlace::Second:
      return "Second";
  }
  return "Auto";
}

std::string_view name_of(AiPosition position) {
  switch (position) {
    case AiPosition::Center:
      return "Center";
    case AiPosition::Right:
      return "Right";
  }
  return "Center";
}

json::Value to_json(const FloatPair& pair) { return json::Value::array({pair.first, pair.second}); }

json::Value to_json(const Custom& custom) {
  json::Value counts = json::Value::array();
  for (std::uint32_t count : custom.counts) counts.push_back(count);
  return json::Value::object({{"decks", custom.decks},
                              {"hand", custom.hand},
                              {"bottom", custom.bottom},
                              {"counts", std::move(counts)},
                              {"auto_hand", custom.auto_hand}});
}

json::Value to_json(const Selection& selection) {
  return json::Value::object({{"game", selection.game},
                              {"people", selection.people},
                              {"rule", selection.rule},
                              {"custom", to_json(selection.custom)}});
}

json::Value to_json(const Prefs& prefs) {
  json::Value favorites = json::Value::array();
  for (const std::string& name : prefs.favorites) favorites.push_back(name);
  json::Value remembered = json::Value::object();
  for (const auto& [game, selection] : prefs.remembered) {
    remembered.members().emplace_back(game, to_json(selection));
  }
  json::Value ai_rules = json::Value::object();
  for (const auto& [key, on] : prefs.ai_rules) ai_rules.members().emplace_back(key, on);
  json::Value account_label =
      prefs.account_label ? json::Value(*prefs.account_label) : json::Value(nullptr);

  return json::Value::object({
      {"version", prefs.version},
      {"favorites", std::move(favorites)},
      {"selection", to_json(prefs.selection)},
      {"remembered", std::move(remembered)},
      {"style", name_of(prefs.style)},
      {"side_place", name_of(prefs.side_place)},
      {"edge_place", name_of(prefs.edge_place)},
      {"corner_place", name_of(prefs.corner_place)},
      {"side_width", prefs.side_width},
      {"edge_height", prefs.edge_height},
      {"corner_lanes", prefs.corner_lanes},
      {"corner_offset", to_json(prefs.corner_offset)},
      {"corner_offset_bottom", to_json(prefs.corner_offset_bottom)},
      {"opacity", prefs.opacity},
      {"corner_scale", prefs.corner_scale},
      {"fade_on_hover", prefs.fade_on_hover},
      {"corner_rack_only", prefs.corner_rack_only},
      {"hide_finished", prefs.hide_finished},
      {"collapse_when_no_room", prefs.collapse_when_no_room},
      {"edge_collapse_when_no_room", prefs.edge_collapse_when_no_room},
      {"account_label", std::move(account_label)},
      {"ai_enabled", prefs.ai_enabled},
      {"ai_position", name_of(prefs.ai_position)},
      {"ai_rules", std::move(ai_rules)},
  });
}

}  // namespace

std::string serialize_prefs(const Prefs& prefs) {
  // A NaN or an infinity would be written as null, which no float reads back from: the next
  // start would refuse the whole file. Such a value is stored as normalising makes it.
  if (prefs.numbers_are_finite()) return json::write_pretty(to_json(prefs));
  Prefs stored = prefs;
  stored.make_numbers_finite();
  return json::write_pretty(to_json(stored));
}

// ---- the file -----------------------------------------------------------------------------

namespace {

// A usable folder named by an environment variable: set, non-empty and absolute. A relative
// value would put the settings wherever the program happens to be started.
std::optional<std::filesystem::path> folder_from_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path folder(value);
  if (!folder.is_absolute()) return std::nullopt;
  return folder;
}

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, reporting the result (close can report a delayed write error).
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;

struct ReadFailure {
  bool missing = false;
  Error error;
};

std::expected<std::string, ReadFailure> read_file(const std::filesystem::path& file) {
  // Non-blocking, so a FIFO planted in place of the file cannot stall the start-up; regular
  // files read the same either way.
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    const int error = errno;
    return std::unexpected(ReadFailure{error == ENOENT || error == ENOTDIR,
                                       Error::from_errno(error).context("无法打开文件")});
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return std::unexpected(ReadFailure{false, Error::from_errno(errno).context("无法读取文件")});
  }
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(ReadFailure{false, Error("不是普通文件")});
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ReadFailure{false, Error::from_errno(errno).context("无法读取文件")});
    }
    if (got == 0) break;
    if (bytes.size() + static_cast<std::size_t>(got) > kMaxFileSize) {
      return std::unexpected(ReadFailure{false, Error("文件大于 16 MiB")});
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

std::string utc_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
  return text;
}

// Renames `file` to a name beside it that no other file has; returns the new path.
Result<std::filesystem::path> move_aside(const std::filesystem::path& file) {
  const std::string base = file.string() + ".unreadable-" + utc_stamp();
  for (int attempt = 1; attempt <= 100; ++attempt) {
    std::filesystem::path target(attempt == 1 ? base : base + "-" + std::to_string(attempt));
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      return target;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) {
      return std::unexpected(Error::from_errno(errno).context("无法另存原文件"));
    }
    // A file system without no-replace renames: check first, then rename.
    std::error_code ec;
    if (std::filesystem::exists(target, ec) || ec) continue;
    std::filesystem::rename(file, target, ec);
    if (!ec) return target;
    return std::unexpected(Error::from_error_code(ec).context("无法另存原文件"));
  }
  return std::unexpected(Error("无法另存原文件：同名备份过多"));
}

void report_unreadable(const std::filesystem::path& file, const Error& problem) {
  auto moved = move_aside(file);
  std::string line;
  if (moved) {
    line = Error("无法读取偏好，已改用默认设置，原文件另存为 " + moved->string())
               .caused_by(problem)
               .full_text();
  } else {
    line = Error("无法读取偏好，已改用默认设置，原文件未能另存")
               .caused_by(moved.error())
               .caused_by(problem)
               .full_text();
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Error::from_errno(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

std::optional<std::filesystem::path> prefs_path() {
  std::optional<std::filesystem::path> folder = folder_from_env("LOCALAPPDATA");
  if (!folder) folder = folder_from_env("XDG_DATA_HOME");
  if (!folder) {
    if (auto home = folder_from_env("HOME")) folder = *home / ".local" / "share";
  }
  if (!folder) return std::nullopt;
  return *folder / "Vantorel" / "prefs.json";
}

std::filesystem::path temporary_path(const std::filesystem::path& file) {
  std::filesystem::path tmp = file;
  tmp.replace_extension(".json.tmp");
  return tmp;
}

Prefs load_prefs_file(const std::filesystem::path& file) {
  auto bytes = read_file(file);
  if (!bytes) {
    if (!bytes.error().missing) report_unreadable(file, bytes.error().error);
    return fallback_prefs();
  }
  auto prefs = read_prefs(*bytes);
  if (!prefs) {
    report_unreadable(file, prefs.error());
    return fallback_prefs();
  }
  return std::move(*prefs);
}

Result<void> save_prefs_file(const Prefs& prefs, const std::filesystem::path& file) {
  const std::filesystem::path folder = file.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    return std::unexpected(Error::from_error_code(ec).context("无法创建文件夹 " + folder.string()));
  }
  const std::string bytes = serialize_prefs(prefs);
  const std::filesystem::path tmp = temporary_path(file);
  {
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
      return std::unexpected(Error::from_errno(errno).context("无法创建 " + tmp.string()));
    }
    if (auto written = write_all(fd.get(), bytes); !written) {
      return std::unexpected(std::move(written.error()).context("无法写入 " + tmp.string()));
    }
    // The data must be on disk before the rename is, or a crash could leave an empty file.
    if (::fsync(fd.get()) != 0 || fd.close() != 0) {
      return std::unexpected(Error::from_errno(errno).context("无法写入 " + tmp.string()));
    }
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    return std::unexpected(Error::from_errno(errno).context("无法替换 " + file.string()));
  }
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0 && ::fsync(dir.get()) != 0 && errno != EINVAL) {
    return std::unexpected(Error::from_errno(errno).context("无法写入文件夹 " + folder.string()));
  }
  return {};
}

Prefs Prefs::load() {
  const auto file = prefs_path();
  if (!file) return fallback_prefs();
  return load_prefs_file(*file);
}

void Prefs::save() const {
  const auto file = prefs_path();
  if (!file) return;
  if (auto saved = save_prefs_file(*this, *file); !saved) {
    std::fprintf(stderr, "无法保存偏好：%s\n", saved.error().full_text().c_str());
  }
}

}  // namespace vantorel::prefs
