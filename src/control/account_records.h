#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json_value.h"

namespace vantorel::control {

// The puzzle piece of a slider captcha.
struct Tile {
  std::string image;  // Base64, optionally behind "data:...;base64,"
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};

// GET /captcha/picture
struct Challenge {
  std::string key;
  std::string image;
  Tile tile;
};

// POST /user/login
struct LoginReply {
  std::string session_id;
};
// The login reply under the name its readers report ("struct Login"); not the login view.
using Login = LoginReply;

// POST /user/info, as the wire carries it.
struct Info {
  json::Value user_id;  // any value; null is the same as absent
  std::string phone;
};

// The account as the console keeps it.
struct AccountRecord {
  std::optional<std::string> user_id;
  std::string phone;

  static AccountRecord from_info(const Info& info);
  friend bool operator==(const AccountRecord&, const AccountRecord&) = default;
};

// GET /info
struct InfoResp {
  std::optional<std::string> realtime_authority_base_url;
};

struct ReleaseProduction {
  std::int64_t version_code = 0;
  std::string version_name;
  std::string release_notes;
  std::string asset_sha256;
  std::uint64_t asset_byte_size = 0;
  std::string download_url;
};

// GET /web/app-releases/v1/channels/windows/production
struct ReleaseChannel {
  bool available = false;
  bool update_required = false;
  std::int64_t min_supported_version_code = 0;
  std::optional<ReleaseProduction> production;
};

Result<void> read_json(const json::Value& v, Tile& out);
Result<void> read_json(const json::Value& v, Challenge& out);
Result<void> read_json(const json::Value& v, LoginReply& out);
Result<void> read_json(const json::Value& v, Info& out);
Result<void> read_json(const json::Value& v, InfoResp& out);
Result<void> read_json(const json::Value& v, ReleaseProduction& out);
Result<void> read_json(const json::Value& v, ReleaseChannel& out);

// The slider captcha ready to show: both pictures decoded, the tile checked against the
// 300 x 240 captcha space.
struct Puzzle {
  static constexpr std::uint32_t kWidth = 300;
  static constexpr std::uint32_t kHeight = 240;

  std::string key;
  std::vector<std::uint8_t> background;
  std::vector<std::uint8_t> tile_image;
  std::uint32_t tile_width = 0;
  std::uint32_t tile_height = 0;
  std::uint32_t tile_x = 0;
  std::uint32_t tile_y = 0;

  static Result<Puzzle> from_challenge(const Challenge& challenge);
};

// Login session ids the client accepts from a login reply: 1 to 512 bytes of visible ASCII.
bool is_acceptable_session_id(std::string_view id);

}  // namespace vantorel::control
