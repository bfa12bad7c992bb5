/*
 * Turns JSON replies from the account service into plain structs, and two of those into the forms
 * the client works with. The field readers check presence and type only; ranges and contents are
 * judged later, in the conversions and the session id check. A challenge must pass the tile bounds
 * before its pictures are decoded, and a failed step returns its error instead of a half-filled
 * puzzle.
 */
#include "control/account_records.h"

#include "base/base64.h"
#include "base/json_reader.h"
#include "base/json_writer.h"

namespace vantorel::control {

Result<void> read_json(const json::Value& v, Tile& out) {
  return json::RecordReader("Tile")
      .required("image", out.image)
      .required("width", out.width)
      .required("height", out.height)
      .required("x", out.x)
      .required("y", out.y)
      .read(v);
}

Result<void> read_json(const json::Value& v, Challenge& out) {
  return json::RecordReader("Challenge")
      .required("key", out.key)
      .required("image", out.image)
      .required("tile", out.tile)
      .read(v);
}

Result<void> read_json(const json::Value& v, LoginReply& out) {
  return json::RecordReader("Login").required("session_id", out.session_id).read(v);
}

// An absent phone stays empty but a null one is refused. user_id is kept as raw JSON, so a null or
// an odd type passes here and from_info settles it.
Result<void> read_json(const json::Value& v, Info& out) {
  return json::RecordReader("Info")
      .defaulted("user_id", out.user_id)
      .defaulted("phone", out.phone)
      .read(v);
}

Result<void> read_json(const json::Value& v, InfoResp& out) {
  return json::RecordReader("InfoResp")
      .optional("realtime_authority_base_url", out.realtime_authority_base_url)
      .read(v);
}

Result<void> read_json(const json::Value& v, ReleaseProduction& out) {
  return json::RecordReader("ReleaseProduction")
      .required("version_code", out.version_code)
      .required("version_name", out.version_name)
      .defaulted("release_notes", out.release_notes)
      .required("asset_sha256", out.asset_sha256)
      .required("asset_byte_size", out.asset_byte_size)
      .required("download_url", out.download_url)
      .read(v);
}

Result<void> read_json(const json::Value& v, ReleaseChannel& out) {
  return json::RecordReader("ReleaseChannel")
      .required("available", out.available)
      .defaulted("update_required", out.update_required)
      .defaulted("min_supported_version_code", out.min_supported_version_code)
      .optional("production", out.production)
      .read(v);
}

// A number is kept as its compact JSON text, so -5 becomes "-5". Null, booleans, arrays and
// objects match neither branch and leave user_id unset, as an empty string does.
AccountRecord AccountRecord::from_info(const Info& info) {
  AccountRecord record;
  record.phone = info.phone;
  const json::Value& id = info.user_id;
  if (id.is_string()) {
    if (!id.as_string().empty()) record.user_id = id.as_string();
  } else if (id.is_number()) {
    record.user_id = json::write_compact(id);
  }
  return record;
}

namespace {

Result<std::vector<std::uint8_t>> decode_picture(std::string_view text) {
  // The marker is seven characters long, so "data:image/png;base64,AAEC" leaves "AAEC". Text
  // without the marker is decoded whole.
  if (auto at = text.find("base64,"); at != std::string_view::npos) {
    text.remove_prefix(at + 7);
  }
  auto bytes = base64::decode(text);
  if (!bytes) return fail(bytes.error().context("验证码图片无法解码"));
  return bytes;
}

}  // namespace

Result<Puzzle> Puzzle::from_challenge(const Challenge& challenge) {
  const Tile& tile = challenge.tile;
  // Has to run before the position check: once the size is within the picture, the unsigned
  // subtractions there cannot go below zero.
  if (tile.width < 1 || tile.width > kWidth || tile.height < 1 || tile.height > kHeight) {
    return fail("验证码拼图尺寸无效");
  }
  // Compared without adding, so that no sum can wrap.
  if (tile.x > kWidth - tile.width || tile.y > kHeight - tile.height) {
    return fail("验证码拼图超出图片范围");
  }
  Puzzle puzzle;
  puzzle.key = challenge.key;
  auto background = decode_picture(challenge.image);
  if (!background) return fail(std::move(background.error()));
  auto piece = decode_picture(tile.image);
  if (!piece) return fail(std::move(piece.error()));
  puzzle.background = std::move(*background);
  puzzle.tile_image = std::move(*piece);
  puzzle.tile_width = tile.width;
  puzzle.tile_height = tile.height;
  puzzle.tile_x = tile.x;
  puzzle.tile_y = tile.y;
  return puzzle;
}

bool is_acceptable_session_id(std::string_view id) {
  if (id.empty() || id.size() > 512) return false;
  for (unsigned char c : id) {
    // Space, CR, LF, DEL and the bytes of non-ASCII UTF-8 characters all fall outside this range.
    if (c < 0x21 || c > 0x7e) return false;
  }
  return true;
}

}  // namespace vantorel::control
