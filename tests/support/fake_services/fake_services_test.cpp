// The standalone fake services as a scenario meets them: a process of their own, driven by the
// program's real account client and tracking round, checked through the log lines a scenario
// reads and the control commands it sends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <iterator>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "base/json_reader.h"
#include "base/json_writer.h"
#include "base/runtime.h"
#include "base/sha256.h"
#include "control/api_client.h"
#include "control/tls_client.h"
#include "detector/observation.h"
#include "protocol/ai_rules.h"
#include "protocol/registry.h"
#include "support/fake_api/fake_api.h"
#include "tracking/round.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child gets
// the test's environment.
extern char** environ;

namespace vantorel::fake_services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Returns an empty string for a file that cannot be opened, so it can be used on a log that was
// never created.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A missing member and one that is not a string both give an empty string, so comparing with a
// non-empty text fails without a separate check.
std::string text_of(const json::Value& line, std::string_view key) {
  const json::Value* v = line.find(key);
  return v != nullptr && v->is_string() ? v->as_string() : std::string();
}

// A parsed whole number may be held as signed or unsigned, so both kinds are read. Everything else
// gives -1, which none of the tests expects, so a missing member shows up as a mismatch.
std::int64_t number_of(const json::Value& v) {
  if (v.kind() == json::Value::Kind::signed_integer) return v.as_signed();
  if (v.kind() == json::Value::Kind::unsigned_integer)
    return static_cast<std::int64_t>(v.as_unsigned());
  return -1;
}

// The member at a dotted path ("reply.code"), or null.
json::Value at(const json::Value& line, std::string_view path) {
  // Each pass looks up the part before the first dot and keeps the rest: "reply.code" finds
  // "reply", then "code" inside it, and the path is empty. An empty path returns the line itself.
  const json::Value* v = &line;
  while (!path.empty()) {
    const auto dot = path.find('.');
    // A value on the way that is not an object ends the walk with null, just like a missing
    // member.
    v = v->is_object() ? v->find(path.substr(0, dot)) : nullptr;
    if (v == nullptr) return {};
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  }
  return *v;
}

// The fake services as a child process with its stdin and stdout on pipes.
class ServicesProcess {
 public:
  // Lays out the directory and the configuration before starting the child, which reads the file
  // at once. It does not wait for the services; call ready() before using ports(), origin() or
  // command().
  explicit ServicesProcess(const std::string& config_json, std::vector<std::string> flags = {}) {
    // The process id separates test programs that run side by side, the counter separates
    // instances within one. The directory is cleared first because an earlier process with the
    // same id may have left one.
    dir_ = fs::temp_directory_path() / ("vantorel_fake_services_" + std::to_string(::getpid()) +
                                        "_" + std::to_string(++counter_));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before the child starts.
    std::ofstream(dir_ / "config.json") << config_json;
    std::vector<std::string> args = {
        VANTOREL_FAKE_SERVICES_EXE,     "--config", (dir_ / "config.json").string(), "--ports-file",
        (dir_ / "ports.json").string(), "--log",    (dir_ / "log.jsonl").string()};
    args.insert(args.end(), flags.begin(), flags.end());
    start(args);
  }
  ~ServicesProcess() {
    // poll_exit sets pid_ to -1 once the child has been reaped, so a process that already ended is
    // neither waited for nor killed here.
    if (pid_ > 0) {
      ::close(to_child_);  // the end of input stops the fake
      // The fake gets 20 s to finish by itself. After a kill the second wait collects the exit
      // status, so no zombie remains.
      if (!wait_exit(20s)) {
        ::kill(pid_, SIGKILL);
        wait_exit(20s);
      }
    }
    if (from_child_ >= 0) ::close(from_child_);
    // What the fake saw is what explains a failure.
    if (::testing::Test::HasFailure()) {
      std::cerr << "fake services log:\n"
                << read_all(dir_ / "log.jsonl") << "stderr:\n"
                << read_all(dir_ / "stderr");
    }
    // Comes last, since the report above still reads the log and the error output from this
    // directory.
    fs::remove_all(dir_);
  }

  // Waits for the ports file; false (with `failure()`) when the process ended or 20 s passed.
  bool ready() {
    const auto until = Clock::now() + 20s;
    while (Clock::now() < until) {
      // The fake renames the finished file into place, so once it exists it is complete, and a
      // parse error is a real failure and no reason to try again.
      if (fs::exists(dir_ / "ports.json")) {
        auto ports = json::parse(read_all(dir_ / "ports.json"));
        if (!ports) {
          failure_ = "ports file: " + ports.error().full_text();
          return false;
        }
        ports_ = *ports;
        return true;
      }
      // Stores the exit status and tests it in one step. A child that refused its configuration is
      // noticed within about 10 ms instead of after the full 20 s.
      if (exit_code_ = poll_exit(); exit_code_) {
        failure_ = "exited with " + std::to_string(*exit_code_) + " before listening";
        return false;
      }
      std::this_thread::sleep_for(10ms);
    }
    failure_ = "no ports file after 20 s";
    return false;
  }
  const std::string& failure() const { return failure_; }
  const json::Value& ports() const { return ports_; }
  std::string origin() const { return text_of(ports_, "api_origin"); }

  // Sends one command line and returns the answer line ("<no answer>" after 20 s).
  std::string command(const std::string& line) {
    // The newline ends the command, so `line` must not contain one: the fake would take it as two
    // commands, and answers would no longer match calls.
    const std::string text = line + "\n";
    if (::write(to_child_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      return "<write failed>";
    }
    std::string answer;
    const auto until = Clock::now() + 20s;
    while (Clock::now() < until) {
      // A read may bring half a line or more than one. Whatever follows the first newline stays in
      // pending_ for the next call, which looks there before it reads.
      if (const auto newline = pending_.find('\n'); newline != std::string::npos) {
        answer = pending_.substr(0, newline);
        pending_.erase(0, newline + 1);
        return answer;
      }
      pollfd p{from_child_, POLLIN, 0};
      // Waits at most 100 ms at a time, so the deadline is checked again even when the child stays
      // silent.
      if (::poll(&p, 1, 100) > 0) {
        char buffer[512];
        const ssize_t n = ::read(from_child_, buffer, sizeof buffer);
        // Zero means the child closed its output, usually by ending; there is no point in waiting
        // longer.
        if (n <= 0) return "<closed>";
        pending_.append(buffer, static_cast<std::size_t>(n));
      }
    }
    return "<no answer>";
  }

  // Reads the whole log afresh on every call. A line that does not parse is left out, which covers
  // the last one being read while the fake is still writing it.
  std::vector<json::Value> lines() const {
    std::vector<json::Value> out;
    std::ifstream in(dir_ / "log.jsonl");
    std::string line;
    while (std::getline(in, line)) {
      if (auto v = json::parse(line)) out.push_back(std::move(*v));
    }
    return out;
  }

  // Waits until a log line matches; that line, or null after 20 s.
  json::Value wait_line(const std::function<bool(const json::Value&)>& match,
                        std::size_t after = 0) const {
    // `after` is the number of lines to skip. Tests take lines().size() before a command and pass
    // it here, so only lines written later can match; with 0 the earliest match in the whole log
    // is returned.
    const auto until = Clock::now() + 20s;
    while (Clock::now() < until) {
      const auto all = lines();
      for (std::size_t i = after; i < all.size(); ++i) {
        if (match(all[i])) return all[i];
      }
      std::this_thread::sleep_for(20ms);
    }
    return {};
  }
  json::Value wait_event(std::string_view source, std::string_view event,
                         const std::function<bool(const json::Value&)>& more = nullptr,
                         std::size_t after = 0) const {
    return wait_line(
        [&](const json::Value& l) {
          // `more` is asked only about lines whose source and event already match, so it can
          // assume the members of that event.
          return text_of(l, "source") == source && text_of(l, "event") == event &&
                 (!more || more(l));
        },
        after);
  }

  // Returns nullopt when the time runs out and leaves the child running; what to do then is up to
  // the caller.
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
      if (auto code = poll_exit()) return code;
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }
  std::string stderr_text() const { return read_all(dir_ / "stderr"); }

 private:
  // Kept out of the constructor because ASSERT_EQ returns from the function it is in, which works
  // only in one that returns void.
  void start(const std::vector<std::string>& args) {
    int in_pipe[2];
    int out_pipe[2];
    // Close-on-exec keeps the parent's ends out of the child. If the child held a copy of the
    // write end of its own input, closing to_child_ would never give it the end of input. The
    // copies made by dup2 below do not carry the flag.
    ASSERT_EQ(::pipe2(in_pipe, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    // Error output goes to a file, so nobody has to drain a third pipe and the text can still be
    // read after the child has ended.
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // argv needs writable char pointers, so they point into this copy, which has to live until
    // posix_spawn returns.
    std::vector<std::string> storage = args;
    std::vector<char*> argv;
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The first argument is used as a path as it stands; posix_spawn, unlike posix_spawnp, does
    // not search PATH.
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    // Only these two ends stay open in the parent. Since it no longer holds the write end of the
    // output pipe, read returns 0 once the child is gone.
    to_child_ = in_pipe[1];
    from_child_ = out_pipe[0];
    // Checked last, so the child's ends are closed and the parent's are stored even when the start
    // failed.
    ASSERT_EQ(rc, 0) << "cannot start " << args[0];
  }

  // waitpid reports an exit only once, so the status is kept and later calls return it again.
  // Death by a signal is given as 128 plus its number, as shells do: SIGKILL, 9, becomes 137.
  std::optional<int> poll_exit() {
    if (pid_ <= 0) return exit_code_;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return exit_code_;
  }

  static inline int counter_ = 0;
  fs::path dir_;
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string pending_;
  std::string failure_;
  json::Value ports_;
  std::optional<int> exit_code_;
};

control::ApiClient client_for(const ServicesProcess& services,
                              std::shared_ptr<const control::TlsClient> tls = nullptr) {
  // The keys must be the ones the fake uses. Without configured keys it takes the same
  // test_payload_keys(), so this client fits services started without a payload key or iv.
  control::ApiSettings settings{.origin = services.origin(),
                                .keys = testing::test_payload_keys(),
                                .credential_service = "app.vantorel.test",
                                .http = {},
                                .credentials = nullptr};
  settings.http.tls = std::move(tls);
  // Short, so that a call which has to retry does not slow the tests down.
  settings.retry_gap = 10ms;
  auto made = control::ApiClient::create(std::move(settings));
  EXPECT_TRUE(made) << made.error().full_text();
  return std::move(*made);
}

template <class T>
T await(boost::asio::awaitable<T> task) {
  // Blocks the test until the coroutine is done, so the steps of a scenario can be written one
  // after another.
  return block_on(std::move(task));
}

// The service's code when the call was refused.
std::optional<std::int64_t> code_of(const control::ApiError& error) {
  // Gives nullopt for a failure without a rejection, so a broken connection cannot pass for an
  // expected service code.
  const auto* rejection = error.find_rejection();
  return rejection != nullptr ? std::optional<std::int64_t>(rejection->code) : std::nullopt;
}

// Returns an empty session id when the login failed. EXPECT is used because the function returns a
// value; a test that cannot go on without a session has to check for the empty string.
std::string login(const control::ApiClient& api) {
  auto reply = await(api.login("13800000000", "123456"));
  EXPECT_TRUE(reply) << reply.error().full_text();
  return reply ? reply->session_id : std::string();
}

// The account road as the login view walks it: a challenge with pictures, a wrong and a right
// answer, a wrong and the test code, the account of the new session and of an unknown one.
TEST(FakeServices, LoginRoadThroughTheAccountClient) {
  // The gap at 200 with tolerance 4 fixes the answers used below: 203 is 3 away and accepted, 100
  // is far off.
  ServicesProcess services(R"({"captcha": {"width": 50, "height": 40, "x": 8, "y": 100,
                                           "gap_x": 200, "tolerance": 4}})");
  ASSERT_TRUE(services.ready()) << services.failure();
  const auto api = client_for(services);

  auto puzzle = await(api.fetch_captcha());
  ASSERT_TRUE(puzzle) << puzzle.error().full_text();
  // Keys are numbered by challenge. This one is the first, so the two steps below get captcha-2
  // and captcha-3.
  EXPECT_EQ(puzzle->key, "captcha-1");
  EXPECT_EQ(puzzle->tile_width, 50u);
  EXPECT_EQ(puzzle->tile_x, 8u);
  const cv::Mat background = cv::imdecode(puzzle->background, cv::IMREAD_UNCHANGED);
  const cv::Mat piece = cv::imdecode(puzzle->tile_image, cv::IMREAD_UNCHANGED);
  EXPECT_EQ(background.cols, 300);
  EXPECT_EQ(background.rows, 240);
  EXPECT_EQ(piece.cols, 50);
  EXPECT_EQ(piece.rows, 40);

  struct Step {
    const char* what;
    std::uint32_t x;
    std::optional<std::int64_t> code;  // nullopt: accepted
  } steps[] = {
      {"off the gap", 100, 1001},
      {"within the tolerance", 203, std::nullopt},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // A fresh challenge for every step, because a key takes one answer only.
    auto challenge = await(api.fetch_captcha());
    ASSERT_TRUE(challenge);
    auto sms = await(api.request_sms_code("13800000000", challenge->key, step.x, 100));
    if (step.code) {
      ASSERT_FALSE(sms);
      EXPECT_EQ(code_of(sms.error()), *step.code);
    } else {
      EXPECT_TRUE(sms) << sms.error().full_text();
    }
  }
  // captcha-3 was used up by the accepted step. The position is exactly the gap, so the refusal
  // can come only from the spent key.
  auto reused = await(api.request_sms_code("13800000000", "captcha-3", 200, 100));
  EXPECT_FALSE(reused) << "a key answers once";

  auto wrong = await(api.login("13800000000", "000000"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(code_of(wrong.error()), 1002);
  const std::string session = login(api);
  // Still number 1: the refused login before it did not use up a session number.
  EXPECT_EQ(session, "sys-session-1");
  auto account = await(api.account_info(session));
  ASSERT_TRUE(account) << account.error().full_text();
  EXPECT_EQ(account->phone, "13800000000");
  auto unknown = await(api.account_info("no-such-session"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(code_of(unknown.error()), 1003);

  // What a scenario reads: every exchange by endpoint, with decrypted bodies and notes.
  const auto captcha = services.wait_event("api", "captcha");
  EXPECT_EQ(number_of(at(captcha, "note.gap_x")), 200);
  EXPECT_EQ(number_of(at(captcha, "note.tile.y")), 100);
  // The log now holds two refusals, the answer at 100 and the reused key. The search returns the
  // earlier one, which is why x is 100 here.
  const auto refused = services.wait_event(
      "api", "sms", [](const json::Value& l) { return at(l, "note.accepted") == false; });
  EXPECT_EQ(text_of(at(refused, "body"), "phone"), "13800000000");
  EXPECT_EQ(number_of(at(refused, "note.x")), 100);
  EXPECT_EQ(number_of(at(refused, "reply.code")), 1001);
  const auto sent = services.wait_event(
      "api", "sms", [](const json::Value& l) { return at(l, "note.accepted") == true; });
  EXPECT_EQ(text_of(at(sent, "note"), "code"), "123456");
  const auto logged_in = services.wait_event(
      "api", "login", [](const json::Value& l) { return at(l, "note.accepted") == true; });
  EXPECT_EQ(text_of(at(logged_in, "body"), "payload"), "123456");
  EXPECT_EQ(text_of(at(logged_in, "note"), "session_id"), session);
  // The code selects the successful lookup; the one for the unknown session was logged under the
  // same event.
  const auto info = services.wait_event(
      "api", "user_info", [](const json::Value& l) { return number_of(at(l, "reply.code")) == 0; });
  EXPECT_EQ(text_of(info, "session_id"), session);
}

// All boxes have the same size and height and differ only in x: x = 0.1 gives one from 0.1 to
// 0.15.
detector::Detection seen(std::uint32_t class_id, float x) {
  return detector::Detection{class_id, "", 0.9f, {x, 0.6f, x + 0.05f, 0.8f}};
}

// Waits for a round event of type E that `pred` accepts; nullopt after 20 s or at the round's end.
template <class E>
std::optional<E> next_event(tracking::RoundHandle& round,
                            const std::function<bool(const E&)>& pred = nullptr) {
  const auto until = Clock::now() + 20s;
  while (Clock::now() < until) {
    auto r = round.events.receive_for(100ms);
    if (r.closed) return std::nullopt;
    if (!r.item) continue;
    // Tested before the check for Ended, so a caller may also wait for Ended itself. Events that
    // do not match are taken from the channel and lost, so several waits must follow the order in
    // which the round sends them.
    if (const auto* e = std::get_if<E>(&r.item->value); e && (!pred || pred(*e))) return *e;
    if (std::holds_alternative<tracking::SessionEvent::Ended>(r.item->value)) return std::nullopt;
  }
  return std::nullopt;
}

// Gives 999 for a kind the snapshot does not list, so a missing kind cannot be mistaken for one
// with no cards left.
std::uint32_t remaining(const tracking::SessionEvent::Snapshot& s, int kind) {
  for (const auto& c : s.snapshot->remaining_cards) {
    if (c.card_type == kind) return c.count;
  }
  return 999;
}

// A round of the real tracking session against the fake's nodes: the node decodes what the
// observation shows, answers with counts derived from it and with advice, and the control
// commands drop, drain and refuse connections, which the round survives.
TEST(FakeServices, TrackingRoundSeesWhatTheNodeReceivedAndSurvivesControlCommands) {
  ServicesProcess services(R"({"nodes": {"count": 2,
      "advice": {"operation": 2, "candidates": [{"cards": [0, 0], "win_ppm": 650000},
                                                {"pass": true, "win_ppm": 120000}]}}})");
  ASSERT_TRUE(services.ready()) << services.failure();
  const auto api = client_for(services);
  const std::string session = login(api);
  const auto& registry = protocol::registry();
  const protocol::Profile* profile = registry.find_profile("dou_dizhu/three_player");
  ASSERT_NE(profile, nullptr);
  // The predicate accepts every rule, so the node's hello line below should show each switch as
  // true.
  const auto rules = protocol::ai_rule_list(*profile, [](std::string_view) { return true; });
  ASSERT_TRUE(rules);

  auto round = tracking::spawn_round(api, session, *profile, rules, false);
  // Three "3"s, the big joker, a pass mark and the operation area.
  const std::vector<detector::Detection> detections = {
      seen(0, 0.1f), seen(0, 0.2f), seen(0, 0.3f), seen(14, 0.4f), seen(15, 0.5f), seen(23, 0.0f)};
  const auto payload = detector::encode_observation(detections);
  round.observations.send(tracking::EncodedObservation(payload.begin(), payload.end()));

  // Requiring ack_seq of at least 1 skips snapshots sent before the observation was counted, which
  // would still show the full deck.
  auto snapshot = next_event<tracking::SessionEvent::Snapshot>(
      round, [](const auto& s) { return s.snapshot.has_value() && s.ack_seq >= 1; });
  ASSERT_TRUE(snapshot) << "no snapshot after the first observation";
  EXPECT_EQ(remaining(*snapshot, 0), 1u);   // four "3"s, three seen
  EXPECT_EQ(remaining(*snapshot, 14), 0u);  // the big joker seen
  // A kind that was not in the observation keeps its full four.
  EXPECT_EQ(remaining(*snapshot, 5), 4u);
  // Other advice states may come before the items; the filter passes over them.
  auto advice = next_event<tracking::SessionEvent::Advice>(round, [](const auto& a) {
    return std::holds_alternative<tracking::AiAdviceState::Items>(a.state.value);
  });
  ASSERT_TRUE(advice) << "no advice";
  const auto& items = std::get<tracking::AiAdviceState::Items>(advice->state.value).items;
  ASSERT_EQ(items.size(), 2u);
  // std::get throws when the first item is not a play, so this checks the order of the candidates
  // as well as the cards.
  EXPECT_EQ(std::get<tracking::AiAdviceItem::Play>(items[0].value).cards,
            (std::vector<std::uint8_t>{0, 0}));

  const auto created = services.wait_event("api", "session_create");
  EXPECT_EQ(text_of(at(created, "body"), "variant_code"), "three_player");
  const auto hello = services.wait_event("node", "hello");
  EXPECT_EQ(text_of(at(hello, "profile"), "variant_code"), "three_player");
  EXPECT_EQ(at(hello, "ai_rules.enabled"), true);
  EXPECT_EQ(json::write_compact(at(hello, "ai_rules.switches")),
            R"({"enable_3_2":true,"enable_4_2":true})");
  // The first connection has no checkpoint to resume from; the hellos after the cuts below must
  // have one.
  EXPECT_TRUE(at(hello, "resume").is_null());
  const auto observation = services.wait_event("node", "observation");
  // The position is the card kind: three of kind 0 and one of kind 14. Class 15 is counted as a
  // pass and class 23 goes to the elements, so neither appears here.
  EXPECT_EQ(json::write_compact(at(observation, "histogram")), "[3,0,0,0,0,0,0,0,0,0,0,0,0,0,1]");
  EXPECT_EQ(number_of(at(observation, "passes")), 1);
  EXPECT_EQ(json::write_compact(at(observation, "elements")), "[23]");
  const auto ack = services.wait_event(
      "node", "ack", [](const json::Value& l) { return at(l, "checkpoint") == true; });
  // Kind 0 goes from 4 to 1 and kinds 1 to 12 stay at 4. The last two start at one card each, and
  // only kind 14 was seen, so they end as 1 and 0.
  EXPECT_EQ(json::write_compact(at(ack, "remaining")), "[1,4,4,4,4,4,4,4,4,4,4,4,4,1,0]");
  EXPECT_FALSE(services.wait_event("node", "advice").is_null());

  // Each command ends the live connection its way; the round connects again every time and
  // resumes from the node's checkpoint.
  struct Cut {
    const char* command;
    const char* closed;
  } cuts[] = {{"drop", "dropped"}, {"drain", "drain"}};
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.command);
    // Taken before the command. Without it the waits below would match the hello and ready lines
    // of the first connection.
    const std::size_t mark = services.lines().size();
    // The count is the number of connections cut. It is 1 only if the round is connected at this
    // moment, which the wait for "ready" at the end of the previous pass makes sure of.
    EXPECT_EQ(services.command(cut.command), "ok 1");
    EXPECT_FALSE(services
                     .wait_event(
                         "node", "closed",
                         [&](const json::Value& l) { return text_of(l, "detail") == cut.closed; },
                         mark)
                     .is_null());
    const auto again = services.wait_event("node", "ready", nullptr, mark);
    EXPECT_FALSE(again.is_null()) << "no new connection after " << cut.command;
    const auto resumed = services.wait_event("node", "hello", nullptr, mark);
    // Only one observation was sent in this round, so the checkpoint it resumes from is still
    // number 1 after both cuts.
    EXPECT_EQ(number_of(at(resumed, "resume.capsule_seq")), 1);
  }

  // A refused connection: Hello, then the error; the round tries again.
  const std::size_t mark = services.lines().size();
  // Set before the drop, because the round reconnects by itself: the other way round, the new
  // connection could be up before the refusal was in place.
  EXPECT_EQ(services.command("refuse 1 5 1"), "ok");
  EXPECT_EQ(services.command("drop"), "ok 1");
  EXPECT_EQ(number_of(at(services.wait_event("node", "error_response", nullptr, mark), "code")), 5);
  const auto after_refusal = services.wait_event(
      "node", "closed", [](const json::Value& l) { return text_of(l, "detail") == "refused"; },
      mark);
  // The number of this line is used next, and a null would give -1, which as an unsigned index
  // would skip the whole log.
  ASSERT_FALSE(after_refusal.is_null());
  EXPECT_FALSE(services
                   .wait_event("node", "ready", nullptr,
                               static_cast<std::size_t>(number_of(at(after_refusal, "n"))))
                   .is_null());

  // Ending the round also closes its session at the account API, so a delete and an outcome
  // request must show up in the log.
  round.stop.send(true);
  EXPECT_TRUE(round.done.wait_for(20s)) << "the round did not end";
  EXPECT_FALSE(services.wait_event("api", "session_delete").is_null());
  EXPECT_FALSE(services.wait_event("api", "outcome").is_null());
}

// The services speak TLS when asked: the account API and the nodes with certificates of an
// authority made at start, whose file the ports file names.
TEST(FakeServices, HttpsServicesAreTrustedThroughTheWrittenAuthority) {
  ServicesProcess services("{}", {"--https", "--nodes", "1"});
  ASSERT_TRUE(services.ready()) << services.failure();
  EXPECT_TRUE(services.origin().starts_with("https://127.0.0.1:"));
  // The certificates are made anew at each start, so the authority has to be read from the path in
  // the ports file.
  const std::string ca_pem = read_all(text_of(services.ports(), "ca_file"));
  auto tls = control::TlsClient::create({ca_pem});
  ASSERT_TRUE(tls) << tls.error().full_text();
  const auto api = client_for(services, *tls);
  const std::string session = login(api);
  ASSERT_FALSE(session.empty());

  const protocol::Profile* profile = protocol::registry().find_profile("dou_dizhu/two_player");
  ASSERT_NE(profile, nullptr);
  tracking::RoundOptions options;
  // The client made above covers only the API calls. The round opens its own connections to the
  // nodes, whose certificate comes from the same authority, so it needs the TLS client too.
  options.settings.websocket.tls = *tls;
  auto round = tracking::spawn_round(api, session, *profile, std::nullopt, false, options);
  const auto payload = detector::encode_observation(std::vector{seen(3, 0.1f)});
  round.observations.send(tracking::EncodedObservation(payload.begin(), payload.end()));
  auto snapshot = next_event<tracking::SessionEvent::Snapshot>(
      round, [](const auto& s) { return s.snapshot.has_value() && s.ack_seq >= 1; });
  ASSERT_TRUE(snapshot) << "no snapshot over TLS";
  // One card of kind 3 was shown, which leaves three of four.
  EXPECT_EQ(remaining(*snapshot, 3), 3u);
  round.stop.send(true);
  EXPECT_TRUE(round.done.wait_for(20s));
}

// Commands answer "ok" or say what is wrong; the log keeps every command.
TEST(FakeServices, ControlCommandsAnswerAndAreLogged) {
  ServicesProcess services("{}");
  ASSERT_TRUE(services.ready()) << services.failure();
  // No round is running, so "drop" counts 0 connections. Two of the accepted commands leave
  // something behind that is used after the loop: the captcha with width 0 and the scripted reply
  // for /info.
  struct Case {
    const char* line;
    const char* answer;
  } cases[] = {
      {"mark step one", "ok"},
      {"drop", "ok 0"},
      {"bogus", "error unknown command bogus"},
      {"refuse many", "error usage: refuse <count> [code] [action]"},
      {R"(ack {"mode": "later"})",
       "error unknown ack mode `later`, expected checkpoint, hold, never, drain, abort, close or "
       "error"},
      {R"(snapshot {"mode": "fixed"})", "error snapshot mode `fixed` needs `remaining`"},
      {R"(advice {"operation": 3})", "error advice.operation must be 1 (bid) or 2 (play)"},
      {R"(advice {"operation": 1, "candidates": [{"bid": 2, "win_ppm": 1}]})", "ok 0"},
      {R"(captcha {"width": 0})", "ok"},
      {R"(offer {"available": true, "colour": 1})", "error unknown field `colour` in release"},
      {R"(reply {"method": "GET", "path": "/info", "code": 5, "msg": "忙"})", "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(services.command(c.line), c.answer);
  }
  const auto mark = services.wait_event("control", "mark");
  EXPECT_EQ(text_of(mark, "args"), "step one");

  // A tile that does not fit makes the challenge fail, and says why in the log.
  const auto api = client_for(services);
  // The command with width 0 was answered "ok" because it is only parsed then; the size is first
  // checked when the pictures are made for a challenge.
  auto puzzle = await(api.fetch_captcha());
  EXPECT_FALSE(puzzle);
  EXPECT_FALSE(services
                   .wait_event("api", "captcha",
                               [](const json::Value& l) { return !at(l, "note.error").is_null(); })
                   .is_null());
  // The scripted reply answers the next request to its route, once.
  auto busy = await(api.service_info("sys-session-1"));
  ASSERT_FALSE(busy);
  EXPECT_EQ(code_of(busy.error()), 5);
  // The scripted reply is used up, so the same request now gets the ordinary answer.
  EXPECT_TRUE(await(api.service_info("sys-session-1")));

  const std::string offer =
      R"(offer {"available": true, "production": {"version_code": 19, "version_name": "0.1.19",
         "download_url": "/web/app-releases/v1/channels/windows/production/download?v=19"},
         "installer_text": "installer bytes"})";
  std::string one_line = offer;
  // The raw string spans several lines, but a command ends at the first newline. Blanks take their
  // place, which JSON allows between its members.
  std::replace(one_line.begin(), one_line.end(), '\n', ' ');
  EXPECT_EQ(services.command(one_line), "ok");
  // 18 is one below the offered version 19.
  auto channel = await(api.release_channel(18));
  ASSERT_TRUE(channel) << channel.error().full_text();
  ASSERT_TRUE(channel->production);
  EXPECT_EQ(channel->production->version_code, 19);
  // The offer names neither size nor hash; both are worked out from installer_text, whose
  // "installer bytes" is 15 bytes long.
  EXPECT_EQ(channel->production->asset_byte_size, 15u);
  EXPECT_EQ(channel->production->asset_sha256, sha256_hex("installer bytes"));

  // "stop" ends the fake cleanly (under the sanitizers: without a leak or a late fault).
  EXPECT_EQ(services.command("stop"), "ok");
  EXPECT_EQ(services.wait_exit(20s), 0) << services.stderr_text();
  // The log can still be read after the exit, since the directory is removed only with `services`.
  EXPECT_FALSE(services.wait_event("services", "stopped").is_null());
}

// A configuration with a mistake stops the start, naming the mistake.
TEST(FakeServices, BadConfigurationsStopTheStart) {
  // `message` is only a part of the expected error output, enough to tell which setting was
  // refused.
  struct Case {
    const char* config;
    const char* message;
  } cases[] = {
      {R"({"nodez": {}})", "unknown field `nodez` in the configuration"},
      {R"({"nodes": {"count": 0}})", "nodes.count must be 1 to 16"},
      {R"({"nodes": {"ack": {"mode": "sometimes"}}})", "unknown ack mode `sometimes`"},
      {R"({"nodes": {"advice": {"candidates": 5}}})", "advice needs `candidates`"},
      {R"({"payload_key": "00"})", "payload_key"},
      {"{", "configuration"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    // A new process for every case, because the configuration is read once, at the start.
    ServicesProcess services(c.config);
    EXPECT_FALSE(services.ready());
    // ready() has usually reaped the child already; wait_exit then returns the stored status. 2
    // stands for a bad configuration, 1 would mean a failure to start.
    EXPECT_EQ(services.wait_exit(20s), 2);
    EXPECT_NE(services.stderr_text().find(c.message), std::string::npos) << services.stderr_text();
  }
}

}  // namespace
}  // namespace vantorel::fake_services
