#pragma once

// What the standalone fake services do, read from a JSON file (every section and key optional;
// an unknown key is refused, so a misspelt one does not pass unnoticed):
//
//   {
//     "https": false,                       // HTTPS with a CA made at start (its file in the
//                                           // ports file), and TLS nodes
//     "payload_key": "<64 hex digits or Base64>", "payload_iv": "<32 hex digits or Base64>",
//     "captcha": {"width": 60, "height": 60, "x": 12, "y": 90, "gap_x": 190, "tolerance": 6,
//                 "accept_any": false},
//     "login": {"code": "123456"},          // the test code that logs any phone in
//     "account": {"user_id": 12345, "phone": "13800000000", "sessions": ["stored-1"]},
//     "service_info": {"realtime_authority_base_url": null},
//     "release": {"available": true, "update_required": false, "min_supported_version_code": 0,
//                 "production": {"version_code": 19, "version_name": "0.1.19", ...},
//                 "installer_text": "...", "installer_file": "/path", "download_status": 200},
//     "replies": [{"method": "POST", "path": "/user/info", "status": 200, "code": 1003,
//                  "msg": "登录已失效", "data": null, "delay_ms": 0, "times": 1,
//                  "hang": false, "close": false}],
//     "nodes": {"count": 2, "idle_limit_ms": 30000, "ai_advice_enabled": true,
//               "ack": {"mode": "checkpoint", "delay_ms": 0},
//               "snapshot": {"mode": "deck_minus_seen", ...},
//               "advice": {"operation": 2, "candidates": [{"cards": [0, 0], "win_ppm": 650000}]}}
//   }

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json_value.h"

namespace vantorel::fake_services {

// The slider puzzle: the piece's size and starting place, and where the gap is (the answer).
struct CaptchaConfig {
  std::uint32_t width = 60;
  std::uint32_t height = 60;
  std::uint32_t x = 12;
  std::uint32_t y = 90;
  std::uint32_t gap_x = 190;
  // How far the answer's x may lie from `gap_x` (its y must equal the tile's).
  std::uint32_t tolerance = 6;
  bool accept_any = false;
};

struct LoginConfig {
  std::string code = "123456";
};

struct AccountConfig {
  json::Value user_id = 12345;
  // The phone /user/info reports for a stored session; a session made by a login reports the
  // phone that logged in.
  std::string phone = "13800000000";
  // Login sessions the service knows from the start (a login kept from an earlier run).
  std::vector<std::string> sessions;
};

struct ReleaseConfig {
  bool available = false;
  bool update_required = false;
  std::int64_t min_supported_version_code = 0;
  // The release record as the channel sends it; "asset_sha256" and "asset_byte_size" are filled
  // in from the installer's bytes when absent.
  std::optional<json::Value> production;
  std::optional<std::string> installer_text;
  std::optional<std::string> installer_file;
  unsigned download_status = 200;
};

// One scripted reply, taking the place of the normal answer for `times` requests.
struct ScriptedReply {
  std::string method;
  std::string path;  // "*" matches one segment
  unsigned status = 200;
  std::int64_t code = 0;
  std::string msg;
  json::Value data;
  std::uint32_t delay_ms = 0;
  std::uint32_t times = 1;
  bool hang = false;   // read the request, never answer
  bool close = false;  // read the request, close the connection
};

// What a node does with each sequenced message.
struct AckConfig {
  // "checkpoint", "hold", "never", "drain", "abort", "close" or "error"
  std::string mode = "checkpoint";
  std::uint32_t delay_ms = 0;
  std::int32_t code = 0;  // for "error": the ErrorResponse's code and action
  std::uint32_t action = 0;
  // For the next sequenced message only; the standing behaviour stays.
  bool once = false;
};

// The game state a node's checkpoints carry.
struct SnapshotConfig {
  // "deck": the profile's full card counts; "deck_minus_seen": those minus the cards the latest
  // observation shows; "fixed": `remaining`.
  std::string mode = "deck_minus_seen";
  std::optional<std::array<std::uint32_t, 15>> remaining;
  // The other GameSnapshot fields to send as given: game_count, hand_cards, bottom_cards,
  // current_hand_cards, landlord_position, need_operate, status, self_dizhu_position,
  // prev/self/next/opposite_player_history (lists of card lists), play_sequence
  // ([{"position": p, "cards": [...]}]).
  json::Value fields = json::Value::object();
};

struct NodesConfig {
  std::uint32_t count = 2;
  std::uint32_t idle_limit_ms = 30'000;
  // Whether sessions that ask for AI advice get it (the grant's ai_advice_enabled).
  bool ai_advice_enabled = true;
  AckConfig ack;
  SnapshotConfig snapshot;
  // The advice sent after each checkpoint of a round with AI rules; none when null:
  //   {"operation": 2, "candidates": [{"cards": [kinds...], "win_ppm": n} | {"pass": true, ...}]}
  //   {"operation": 1, "candidates": [{"bid": 0..3, "win_ppm": n}]}
  //   {"operation": 2, "unavailable_reason": 1..4}
  json::Value advice;
};

struct ServiceConfig {
  bool https = false;
  std::optional<std::string> payload_key;  // the test key when absent
  std::optional<std::string> payload_iv;
  CaptchaConfig captcha;
  LoginConfig login;
  AccountConfig account;
  json::Value service_info = json::Value::object({{"realtime_authority_base_url", nullptr}});
  ReleaseConfig release;
  std::vector<ScriptedReply> replies;
  NodesConfig nodes;
};

Result<void> read_json(const json::Value& v, CaptchaConfig& out);
Result<void> read_json(const json::Value& v, LoginConfig& out);
Result<void> read_json(const json::Value& v, AccountConfig& out);
Result<void> read_json(const json::Value& v, ReleaseConfig& out);
Result<void> read_json(const json::Value& v, ScriptedReply& out);
Result<void> read_json(const json::Value& v, AckConfig& out);
Result<void> read_json(const json::Value& v, SnapshotConfig& out);
Result<void> read_json(const json::Value& v, NodesConfig& out);
Result<void> read_json(const json::Value& v, ServiceConfig& out);

// Reads a configuration file; errors name the file.
Result<ServiceConfig> load_service_config(const std::string& path);

}  // namespace vantorel::fake_services
