/*
 * Turns the settings record into JSON and back, and keeps it on disk. Loading reads a bounded
 * amount of text, parses it over the defaults, upgrades the format and normalises the result. When
 * an existing file cannot be used, it is renamed aside, the problem is reported and the defaults
 * are used instead. Saving writes the record without normalising it, except that numbers JSON
 * cannot hold are replaced first. The key and enumerator names appear once in the readers and once
 * in the writers, and the two must agree.
 */
#include "prefs/prefs_file.h"

#include <cstdio>
#include <ctime>

#include "base/json_reader.h"
#include "base/json_writer.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace vantorel::protocol {

// The readers of the stored selection live with the file form, not with the selection itself.
Result<void> read_json(const json::Value& v, Custom& out) {
  // Reset first, so that an absent `auto_hand` falls back on the default and not on whatever `out`
  // held before.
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
  // Only `custom` may be absent, so only it needs a value beforehand; the other three keys are
  // required.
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
  // These spellings are the stored form and must match what `name_of` writes for the same
  // enumerator.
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
  // Every key is optional here, so a file written before a setting existed still loads and that
  // setting keeps its default. The nested selections are stricter: one that is present must have
  // its own required keys.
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

// The result is the raw record, neither upgraded nor normalised. A `side_width` of 1e40, too large
// for a float, arrives as infinity and becomes 360 once `read_prefs` normalises it.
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
  // Set only after the check for format 0, which needs the number from the file. Once the record
  // is saved with 1, a corner placement chosen later is no longer overwritten on loading. A file
  // without a version counts as 1 from the start, because the defaults say so.
  prefs->version = 1;
  // Comes last, so that whatever was read or upgraded leaves here within bounds.
  prefs->normalize();
  return prefs;
}

// Goes through the same normalising as a file that was read, so callers get a record under the
// same rules either way.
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
  // Reached only by a value that is none of the enumerators; it is written as the field's default
  // style, so the text stays readable.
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
    // Appended directly to the member list: the map's keys are unique and sorted, so no name
    // occurs twice and equal records give the same order.
    remembered.members().emplace_back(game, to_json(selection));
  }
  json::Value ai_rules = json::Value::object();
  for (const auto& [key, on] : prefs.ai_rules) ai_rules.members().emplace_back(key, on);
  // An absent label is written as null, which keeps it distinct from a label that is an empty
  // string.
  json::Value account_label =
      prefs.account_label ? json::Value(*prefs.account_label) : json::Value(nullptr);

  // The keys must be spelled as in the reader of `Prefs`; a setting written under another name
  // would not be read back.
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
  // Works on a copy, since the caller's record is const and keeps its values. Only the non-finite
  // numbers change: a NaN opacity is stored as 0.6, but a finite `side_width` of 5000 is written
  // as 5000.
  Prefs stored = prefs;
  stored.make_numbers_finite();
  return json::write_pretty(to_json(stored));
}

// ---- the file -----------------------------------------------------------------------------

namespace {

// The limit is also spelled out in the message for `too_large` in `read_problem`; change both
// together.
constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;

// Why prefs.json could not be read, in the words the start-up line uses.
Error read_problem(const platform::FileReadError& failure) {
  // The first two kinds wrap the underlying error, so its detail stays in the report; the other
  // two are fully described by their own text.
  switch (failure.kind) {
    case platform::FileReadError::Kind::open_failed:
      return failure.error.context("无法打开文件");
    case platform::FileReadError::Kind::read_failed:
      return failure.error.context("无法读取文件");
    case platform::FileReadError::Kind::not_regular_file:
      return Error("不是普通文件");
    case platform::FileReadError::Kind::too_large:
      return Error("文件大于 16 MiB");
  }
  return failure.error;
}

std::string utc_stamp() {
  // UTC keeps the stamps free of the hour that local time repeats when daylight saving ends.
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  // The stamp takes 15 characters for a four-digit year, plus the terminating zero.
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
  return text;
}

// Renames `file` to a name beside it that no other file has; returns the new path.
Result<std::filesystem::path> move_aside(const std::filesystem::path& file) {
  const std::string base = file.string() + ".unreadable-" + utc_stamp();
  // Names can collide when two files are set aside within the same second. The first attempt uses
  // the bare stamp, the next ones add "-2", "-3" and so on up to "-100".
  for (int attempt = 1; attempt <= 100; ++attempt) {
    std::filesystem::path target(attempt == 1 ? base : base + "-" + std::to_string(attempt));
    auto renamed = platform::rename_if_absent(file, target);
    // An error from the rename ends the search at once; only a false result, meaning the name is
    // taken, leads to the next attempt.
    if (!renamed) return std::unexpected(std::move(renamed.error()).context("无法另存原文件"));
    if (*renamed) return target;
  }
  return std::unexpected(Error("无法另存原文件：同名备份过多"));
}

// Moving the file away matters because the next save writes to the same path and would otherwise
// replace the user's original with a record built from defaults.
void report_unreadable(const std::filesystem::path& file, const Error& problem) {
  auto moved = move_aside(file);
  std::string line;
  if (moved) {
    line = Error("无法读取偏好，已改用默认设置，原文件另存为 " + moved->string())
               .caused_by(problem)
               .full_text();
  } else {
    // Both problems go into the one line: why the file could not be moved and why it could not be
    // read.
    line = Error("无法读取偏好，已改用默认设置，原文件未能另存")
               .caused_by(moved.error())
               .caused_by(problem)
               .full_text();
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

// Nothing when the platform gives no local data folder; loading then yields the defaults and
// saving does nothing, both without a message.
std::optional<std::filesystem::path> prefs_path() {
  auto folder = platform::local_data_folder();
  if (!folder) return std::nullopt;
  return *folder / "Vantorel" / "prefs.json";
}

Prefs load_prefs_file(const std::filesystem::path& file) {
  auto bytes = platform::read_file_text(file, {.max_bytes = kMaxFileSize});
  if (!bytes) {
    // A missing file is the normal state before the first save, so it gives the defaults silently.
    // Any other failure is reported and the file is moved aside.
    if (!bytes.error().missing()) report_unreadable(file, read_problem(bytes.error()));
    return fallback_prefs();
  }
  auto prefs = read_prefs(*bytes);
  if (!prefs) {
    // Text that was read but does not parse is treated like an unreadable file, so a single value
    // of the wrong type sets the whole file aside.
    report_unreadable(file, prefs.error());
    return fallback_prefs();
  }
  return std::move(*prefs);
}

Result<void> save_prefs_file(const Prefs& prefs, const std::filesystem::path& file) {
  // The text is complete before the file is touched. The error goes back to the caller, which
  // decides how to report it.
  return platform::replace_file(file, serialize_prefs(prefs));
}

Prefs Prefs::load() {
  const auto file = prefs_path();
  if (!file) return fallback_prefs();
  return load_prefs_file(*file);
}

void Prefs::save() const {
  const auto file = prefs_path();
  if (!file) return;
  // A failed save is printed and not passed on, so the caller cannot tell; the record in memory is
  // unaffected.
  if (auto saved = save_prefs_file(*this, *file); !saved) {
    std::fprintf(stderr, "无法保存偏好：%s\n", saved.error().full_text().c_str());
  }
}

}  // namespace vantorel::prefs
