/*
 * Reads the JSON configuration of the fake services into the config structs. Each section's reader
 * first refuses keys it does not know, then lets a record reader fill the fields, and where types
 * alone are not enough it checks the values afterwards. The top-level reader reaches the sections
 * through their own overloads, so one bad key anywhere in a checked section fails the whole load.
 * Errors are returned as results, and the file loader adds the path to them.
 */
#include "support/fake_services/service_config.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "base/json_reader.h"

namespace vantorel::fake_services {

namespace {

// A configuration is written by hand for one scenario: a key the reader does not know is far more
// likely a slip than a setting of a newer version, so it is refused by name.
Result<void> only_keys(const json::Value& v, std::string_view record,
                       std::initializer_list<std::string_view> keys) {
  if (!v.is_object()) return {};  // the record reader names the wrong type
  // The first unknown key ends the check. For a login section of {"cod": "1"} the error is
  // "unknown field `cod` in login".
  for (const auto& [key, value] : v.members()) {
    bool known = false;
    for (std::string_view k : keys) known = known || k == key;
    if (!known) return fail("unknown field `" + key + "` in " + std::string(record));
  }
  return {};
}

// Used twice by the snapshot reader: to accept these keys and to copy their values. A name added
// here is therefore both allowed and passed on, with no other change in this reader.
const std::initializer_list<std::string_view> kSnapshotFields = {
    "game_count",
    "hand_cards",
    "bottom_cards",
    "current_hand_cards",
    "landlord_position",
    "need_operate",
    "status",
    "self_dizhu_position",
    "prev_player_history",
    "self_history",
    "next_player_history",
    "opposite_player_history",
    "play_sequence",
};

}  // namespace

// The key list and the reader chain must be kept in step, here and in the readers below. A key
// added only to the chain would be refused before it is read; one added only to the list would be
// accepted and then have no effect.
Result<void> read_json(const json::Value& v, CaptchaConfig& out) {
  if (auto r = only_keys(v, "captcha",
                         {"width", "height", "x", "y", "gap_x", "tolerance", "accept_any"});
      !r) {
    return r;
  }
  return json::RecordReader("CaptchaConfig")
      .defaulted("width", out.width)
      .defaulted("height", out.height)
      .defaulted("x", out.x)
      .defaulted("y", out.y)
      .defaulted("gap_x", out.gap_x)
      .defaulted("tolerance", out.tolerance)
      .defaulted("accept_any", out.accept_any)
      .read(v);
}

Result<void> read_json(const json::Value& v, LoginConfig& out) {
  if (auto r = only_keys(v, "login", {"code"}); !r) return r;
  return json::RecordReader("LoginConfig").defaulted("code", out.code).read(v);
}

Result<void> read_json(const json::Value& v, AccountConfig& out) {
  if (auto r = only_keys(v, "account", {"user_id", "phone", "sessions"}); !r) return r;
  return json::RecordReader("AccountConfig")
      .defaulted("user_id", out.user_id)
      .defaulted("phone", out.phone)
      .defaulted("sessions", out.sessions)
      .read(v);
}

// Both installer keys may be given together: this reader neither chooses between them nor opens
// the file. The production record is kept as plain JSON, so unknown keys inside it are not refused
// here.
Result<void> read_json(const json::Value& v, ReleaseConfig& out) {
  if (auto r = only_keys(v, "release",
                         {"available", "update_required", "min_supported_version_code",
                          "production", "installer_text", "installer_file", "download_status"});
      !r) {
    return r;
  }
  return json::RecordReader("ReleaseConfig")
      .defaulted("available", out.available)
      .defaulted("update_required", out.update_required)
      .defaulted("min_supported_version_code", out.min_supported_version_code)
      .optional("production", out.production)
      .optional("installer_text", out.installer_text)
      .optional("installer_file", out.installer_file)
      .defaulted("download_status", out.download_status)
      .read(v);
}

// Only method and path must be given. {"method": "POST", "path": "/user/info"} alone describes one
// reply with status 200, code 0 and no delay.
Result<void> read_json(const json::Value& v, ScriptedReply& out) {
  if (auto r = only_keys(v, "replies",
                         {"method", "path", "status", "code", "msg", "data", "delay_ms", "times",
                          "hang", "close"});
      !r) {
    return r;
  }
  return json::RecordReader("ScriptedReply")
      .required("method", out.method)
      .required("path", out.path)
      .defaulted("status", out.status)
      .defaulted("code", out.code)
      .defaulted("msg", out.msg)
      .defaulted("data", out.data)
      .defaulted("delay_ms", out.delay_ms)
      .defaulted("times", out.times)
      .defaulted("hang", out.hang)
      .defaulted("close", out.close)
      .read(v);
}

Result<void> read_json(const json::Value& v, AckConfig& out) {
  if (auto r = only_keys(v, "ack", {"mode", "delay_ms", "code", "action", "once"}); !r) return r;
  auto read = json::RecordReader("AckConfig")
                  .defaulted("mode", out.mode)
                  .defaulted("delay_ms", out.delay_ms)
                  .defaulted("code", out.code)
                  .defaulted("action", out.action)
                  .defaulted("once", out.once)
                  .read(v);
  if (!read) return read;
  // The mode is checked after reading, so a missing key passes with the default "checkpoint". On
  // failure the output already holds the refused mode, and callers must not use it.
  for (std::string_view mode :
       {"checkpoint", "hold", "never", "drain", "abort", "close", "error"}) {
    if (out.mode == mode) return {};
  }
  return fail("unknown ack mode `" + out.mode +
              "`, expected checkpoint, hold, never, drain, abort, close or error");
}

Result<void> read_json(const json::Value& v, SnapshotConfig& out) {
  // The allowed keys are joined at run time from two sources, so the check is written out here
  // instead of going through only_keys, which takes a fixed list.
  std::vector<std::string_view> keys = {"mode", "remaining"};
  keys.insert(keys.end(), kSnapshotFields.begin(), kSnapshotFields.end());
  if (v.is_object()) {
    for (const auto& [key, value] : v.members()) {
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
        return fail("unknown field `" + key + "` in snapshot");
      }
    }
  }
  auto read = json::RecordReader("SnapshotConfig")
                  .defaulted("mode", out.mode)
                  .optional("remaining", out.remaining)
                  .read(v);
  if (!read) return read;
  if (out.mode != "deck" && out.mode != "deck_minus_seen" && out.mode != "fixed") {
    return fail("unknown snapshot mode `" + out.mode +
                "`, expected deck, deck_minus_seen or fixed");
  }
  // Only the "fixed" mode depends on these counts; the other two modes accept them without
  // complaint.
  if (out.mode == "fixed" && !out.remaining) return fail("snapshot mode `fixed` needs `remaining`");
  // Starting from an empty object drops whatever the output held before. Only keys present in the
  // input are copied, and their values are not checked here, so a wrongly shaped one is not
  // reported by this reader.
  out.fields = json::Value::object();
  for (std::string_view key : kSnapshotFields) {
    if (const json::Value* value = v.find(key)) out.fields.set(std::string(key), *value);
  }
  return {};
}

Result<void> read_json(const json::Value& v, NodesConfig& out) {
  if (auto r = only_keys(
          v, "nodes", {"count", "idle_limit_ms", "ai_advice_enabled", "ack", "snapshot", "advice"});
      !r) {
    return r;
  }
  auto read = json::RecordReader("NodesConfig")
                  .defaulted("count", out.count)
                  .defaulted("idle_limit_ms", out.idle_limit_ms)
                  .defaulted("ai_advice_enabled", out.ai_advice_enabled)
                  .defaulted("ack", out.ack)
                  .defaulted("snapshot", out.snapshot)
                  .defaulted("advice", out.advice)
                  .read(v);
  if (!read) return read;
  // Both ends are allowed: 1 and 16 pass, 0 and 17 are refused. The check needs the value already
  // read, and an absent count passes with its default of 2.
  if (out.count < 1 || out.count > 16) return fail("nodes.count must be 1 to 16");
  return {};
}

// The payload key and IV are taken as text and not decoded here. The service_info value is kept as
// given, so the unknown-key check does not reach inside it.
Result<void> read_json(const json::Value& v, ServiceConfig& out) {
  if (auto r = only_keys(v, "the configuration",
                         {"https", "payload_key", "payload_iv", "captcha", "login", "account",
                          "service_info", "release", "replies", "nodes"});
      !r) {
    return r;
  }
  return json::RecordReader("ServiceConfig")
      .defaulted("https", out.https)
      .optional("payload_key", out.payload_key)
      .optional("payload_iv", out.payload_iv)
      .defaulted("captcha", out.captcha)
      .defaulted("login", out.login)
      .defaulted("account", out.account)
      .defaulted("service_info", out.service_info)
      .defaulted("release", out.release)
      .defaulted("replies", out.replies)
      .defaulted("nodes", out.nodes)
      .read(v);
}

Result<ServiceConfig> load_service_config(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(Error("cannot open the configuration " + path));
  // The iterator pair reads the stream to its end, and binary mode above keeps line endings as
  // they are in the file. The braces stop this line from being parsed as a function declaration.
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto config = json::read_text<ServiceConfig>(text);
  if (!config) return fail(config.error().context("configuration " + path));
  return config;
}

}  // namespace vantorel::fake_services
