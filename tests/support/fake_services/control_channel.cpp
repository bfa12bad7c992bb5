/*
 * Turns one line of text into a call on the running fake: run_command takes off the first word,
 * logs it with the rest, then compares it with the known names until a branch returns an answer.
 * Plain arguments go through next_word and parse_number, JSON ones through the reader of the
 * matching type, and a target is touched only after its arguments parsed. The helpers error and ok
 * build the answer, and only the stop branch sets the flag that ends the caller's loop.
 */
#include "support/fake_services/control_channel.h"

#include <charconv>

#include "base/json_reader.h"
#include "support/fake_services/node_messages.h"

namespace vantorel::fake_services {

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// Cuts the first word off `text` and leaves the trimmed remainder there, so repeated calls walk
// the arguments: "1 5" gives "1", then "5", then an empty view, which means the argument was left
// out.
std::string_view next_word(std::string_view& text) {
  text = trim(text);
  const auto space = text.find_first_of(" \t");
  const std::string_view word = text.substr(0, space);
  text = space == std::string_view::npos ? std::string_view() : trim(text.substr(space));
  return word;
}

template <class I>
bool parse_number(std::string_view text, I& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // from_chars stops at the first character it cannot use, so the comparison with the end is what
  // refuses "5x".
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

ControlAnswer error(const std::string& text) { return {"error " + text, false}; }

// A negative count means there is nothing to count: ok() answers "ok", ok(0) answers "ok 0".
ControlAnswer ok(int count = -1) {
  return {count < 0 ? std::string("ok") : "ok " + std::to_string(count), false};
}

// Checks an advice setting by building it once, so a bad one is refused here rather than at the
// next decision.
Result<void> check_advice(const json::Value& advice) {
  if (advice.is_null()) return {};
  auto built = build_advice(advice, 1, 1, std::string(32, '\0'));
  if (!built) return fail(built.error());
  return {};
}

}  // namespace

ControlAnswer run_command(std::string_view line, ControlTargets& t) {
  std::string_view rest = line;
  const std::string name(next_word(rest));
  if (name.empty()) return error("empty command");
  // Logged before the name is looked up, so unknown and malformed commands leave a line too.
  t.log.write("control", name, json::Value::object({{"args", rest}}));

  if (name == "stop") return {"ok", true};
  if (name == "mark") return ok();
  if (name == "drop") return ok(t.nodes.drop(std::string(rest)));
  if (name == "drain") return ok(t.nodes.drain(std::string(rest)));
  if (name == "refuse") {
    std::uint32_t count = 0;
    std::int32_t code = 5;
    std::uint32_t action = 1;
    const std::string_view count_text = next_word(rest);
    const std::string_view code_text = next_word(rest);
    const std::string_view action_text = next_word(rest);
    // The count is required; a missing code or action skips its parse and keeps the default set
    // above.
    if (!parse_number(count_text, count) ||
        (!code_text.empty() && !parse_number(code_text, code)) ||
        (!action_text.empty() && !parse_number(action_text, action))) {
      return error("usage: refuse <count> [code] [action]");
    }
    t.nodes.refuse(count, code, action);
    return ok();
  }
  if (name == "ack") {
    auto ack = json::read_text<AckConfig>(rest);
    if (!ack) return error(ack.error().full_text());
    t.nodes.set_ack(*ack);
    return ok();
  }
  if (name == "snapshot") {
    auto snapshot = json::read_text<SnapshotConfig>(rest);
    if (!snapshot) return error(snapshot.error().full_text());
    t.nodes.set_snapshot(std::move(*snapshot));
    return ok();
  }
  if (name == "advice") {
    auto advice = json::parse(rest);
    if (!advice) return error(advice.error().full_text());
    if (auto checked = check_advice(*advice); !checked) return error(checked.error().full_text());
    return ok(t.nodes.set_advice(std::move(*advice)));
  }
  if (name == "offer") {
    auto release = json::read_text<ReleaseConfig>(rest);
    if (!release) return error(release.error().full_text());
    if (auto set = t.account.set_release(std::move(*release)); !set) {
      return error(set.error().full_text());
    }
    return ok();
  }
  if (name == "captcha") {
    auto captcha = json::read_text<CaptchaConfig>(rest);
    if (!captcha) return error(captcha.error().full_text());
    t.account.set_captcha(*captcha);
    return ok();
  }
  if (name == "reply") {
    auto reply = json::read_text<ScriptedReply>(rest);
    if (!reply) return error(reply.error().full_text());
    AccountService::script(t.api, *reply);
    return ok();
  }
  return error("unknown command " + name);
}

}  // namespace vantorel::fake_services
