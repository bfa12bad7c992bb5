// The controller over the real ports where a user meets them: a picture read by the capture
// worker with no model, the account API on loopback, and a round against a fake tracking node
// speaking the real wire protocol.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "console/console.h"
#include "console/console_texts.h"
#include "console/production_ports.h"
#include "console/testing/console_harness.h"
#include "platform/credential_store.h"
#include "support/fake_node/tracking_world.h"

namespace vantorel::console {
namespace {

using fake::ConsoleHarness;

// The desktop's keyring stands in as a map: these tests are about the controller's paths.
class MemoryCredentials final : public platform::CredentialStore {
 public:
  // A missing entry is a success holding an empty optional, not an error, so a caller can tell
  // "nothing stored" from a store that failed.
  Result<std::optional<std::string>> load(std::string_view service,
                                          std::string_view user) override {
    // Load, store and remove all hold the mutex, so the map can be used from the test's thread and
    // from a job's thread alike.
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key(service, user));
    if (it == entries_.end()) return std::optional<std::string>{};
    return it->second;
  }
  Result<void> store(std::string_view service, std::string_view user,
                     std::string_view secret) override {
    std::lock_guard lock(mutex_);
    // Storing under an existing key replaces the old secret.
    entries_[key(service, user)] = std::string(secret);
    return {};
  }
  Result<void> remove(std::string_view service, std::string_view user) override {
    std::lock_guard lock(mutex_);
    // Erasing an absent key does nothing, so removing twice still succeeds.
    entries_.erase(key(service, user));
    return {};
  }

 private:
  // The newline keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would both
  // become "abc". This holds as long as a service name contains no newline.
  static std::string key(std::string_view s, std::string_view u) {
    return std::string(s) + "\n" + std::string(u);
  }
  std::mutex mutex_;
  std::map<std::string, std::string> entries_;
};

// The real account port, with the client of the fake API in place of the environment's.
class WorldAccount final : public AccountPort {
 public:
  WorldAccount(control::ApiSettings settings) : settings_(std::move(settings)) {}
  // The one call that is replaced. It builds a new client from the stored settings each time and
  // reads nothing from the environment; the other calls go through to the real port.
  Result<control::ApiClient> from_env() override { return control::ApiClient::create(settings_); }
  Result<std::optional<std::string>> load_session(const control::ApiClient& api) override {
    return real_->load_session(api);
  }
  Result<void> delete_session(const control::ApiClient& api) override {
    return real_->delete_session(api);
  }
  // The callback is handed on unchanged, so the real port decides when and with what result it
  // runs.
  void account_info(control::ApiClient api, std::string session,
                    std::function<void(control::ApiResult<control::AccountRecord>)> done) override {
    real_->account_info(std::move(api), std::move(session), std::move(done));
  }

 private:
  control::ApiSettings settings_;
  std::shared_ptr<AccountPort> real_ = make_api_account_port();
};

// An 8 × 6 PNG of one green.
constexpr unsigned char kPicture[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x06, 0x08, 0x02, 0x00, 0x00, 0x00, 0x71,
    0x67, 0x48, 0xac, 0x00, 0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xb0,
    0xc9, 0xd7, 0xc2, 0x8a, 0x18, 0x06, 0x52, 0x02, 0x00, 0xb7, 0xeb, 0x27, 0xf1, 0x32, 0x22,
    0x3c, 0xe8, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Success with an empty optional says that there is no model, which differs from a failed load:
// capture goes on and delivers its frames without recognition.
detector::DetectorFactory no_model() {
  return [] { return Result<std::optional<detector::Detector>>(std::nullopt); };
}

TEST(RealPorts, APictureRunsWithoutAServiceOrAModel) {
  const auto folder = std::filesystem::temp_directory_path() / "vantorel_console_picture";
  std::filesystem::create_directories(folder);
  const auto picture = folder / "牌桌.png";
  {
    // The inner scope closes the stream, so the bytes are on disk before the capture worker opens
    // the file.
    std::ofstream out(picture, std::ios::binary);
    out.write(reinterpret_cast<const char*>(kPicture), sizeof kPicture);
  }

  ConsoleHarness h;
  // The account service is made unavailable before the window opens. The console then has no API
  // client, as checked below, and the picture must run all the same.
  h.world.account->origin_error = "未配置账号服务";
  auto ports = h.world.ports();
  // Capture and jobs become real while the other ports stay the harness's fakes. They must be
  // replaced before the window opens, because the picture in the start options starts the capture
  // right then.
  ports.capture = make_system_capture_port(no_model());
  ports.jobs = make_blocking_pool_jobs();
  h.weak = open_console_window(h.t.app(), fake::start_options(false, {}, picture), ports);
  ASSERT_TRUE(h.alive());
  EXPECT_EQ(h.c().target_label, "牌桌.png");
  // The frame comes from the capture worker, so the test has to wait for it; the label above is
  // there as soon as the window is open.
  ASSERT_TRUE(h.settle_until([&] { return h.c().frame.has_value(); }));
  EXPECT_EQ(h.c().capture_status, CaptureStatus::PictureFrames);
  EXPECT_FALSE(h.c().frame->recognized) << "no model: the frame flows unrecognised";
  EXPECT_EQ(h.c().frame->width, 8u);
  EXPECT_FALSE(h.c().api);
  std::filesystem::remove_all(folder);
}

TEST(RealPorts, AnUnreadablePictureIsReportedAsTheCapturesError) {
  const auto folder = std::filesystem::temp_directory_path() / "vantorel_console_bad_picture";
  std::filesystem::create_directories(folder);
  // The file exists and can be opened, but holds plain text, so it is the decoding that fails.
  const auto picture = folder / "坏的.png";
  { std::ofstream(picture) << "not a picture"; }
  ConsoleHarness h;
  auto ports = h.world.ports();
  ports.capture = make_system_capture_port(no_model());
  h.weak = open_console_window(h.t.app(), fake::start_options(false, {}, picture), ports);
  ASSERT_TRUE(h.settle_until([&] { return h.c().capture_status == CaptureStatus::Failed; }));
  ASSERT_TRUE(h.c().error);
  // Looks for the message inside the error rather than comparing the whole, so other text may
  // stand around it.
  EXPECT_NE(h.c().error->find("请选择 PNG 或 JPEG 牌局图片"), std::string::npos) << *h.c().error;
  std::filesystem::remove_all(folder);
}

TEST(RealPorts, ARoundAgainstAFakeNodeReachesThePanelAndEndsWithItsEndStep) {
  fake_node::TrackingWorld world;
  ConsoleHarness h;
  auto settings = world.api.client_settings(std::chrono::milliseconds(5000));
  auto credentials = std::make_shared<MemoryCredentials>();
  settings.credentials = credentials;
  // Stored before the window opens, since the login is restored during startup. Service name and
  // origin together form the key, so both must match what the client looks up.
  ASSERT_TRUE(credentials->store(settings.credential_service, world.api.origin(), world.login));
  auto ports = h.world.ports();
  ports.account = std::make_shared<WorldAccount>(settings);
  ports.session = make_runtime_session_port(world.options());
  ports.jobs = make_blocking_pool_jobs();
  h.weak = open_console_window(h.t.app(), {}, ports);
  ASSERT_TRUE(h.alive());
  // The stored login is restored from the keyring and the account record fetched.
  ASSERT_TRUE(h.settle_until([&] { return h.c().account.has_value(); }));
  EXPECT_EQ(h.c().session_id, world.login);
  EXPECT_EQ(h.c().account->phone, "13800000000");
  EXPECT_EQ(h.c().account->user_id, "12345");

  h.act([&](Console& c, auto& cx) {
    // The number of people is taken from the node's profile, so that the selection leads to the
    // same profile whose identity is checked below.
    c.prefs.selection =
        protocol::Selection::for_game("斗地主").with_people(world.profile.rules.player_count);
    c.start_capture({capture::CaptureSource::Window{fake::candidate(0x100, "微信 斗地主")}}, cx);
  });
  // The capture port is still the fake one, so no frame arrives by itself. The round needs one to
  // start from, and it has to be there before the click.
  ASSERT_TRUE(fake::deliver_frame(h, true, {'o', 'b', 's'}));
  h.act([](Console& c, auto& cx) { c.on_start_click(cx); });
  // The round exists as soon as the click is handled; the first snapshot comes later from the node
  // and is waited for below.
  ASSERT_TRUE(h.c().round);
  ASSERT_EQ(h.c().rules->identity, world.profile.identity);

  ASSERT_TRUE(h.settle_until([&] { return h.c().snapshot.has_value(); }))
      << "status: " << h.c().status;
  auto panel = h.world.views->panels.back();
  EXPECT_EQ(panel->models.back().round_number, h.c().snapshot->game_count);
  EXPECT_EQ(panel->models.back().recognition, "识别正常");
  EXPECT_EQ(h.world.tray->statuses().back().active, true);
  bool logged = false;
  // The confirmation may stand anywhere among the diagnostic lines, so all of them are searched
  // for its beginning.
  for (const auto& line : h.world.diagnostics->lines) logged |= line.starts_with("realtime 确认 ");
  EXPECT_TRUE(logged);

  h.act([](Console& c, auto& cx) { c.on_end_click(cx); });
  // Ending takes two steps. The click only changes the status, on the console and on the panel,
  // and the round stays until the session has finished.
  EXPECT_EQ(h.c().status, texts::kEndingRound);
  EXPECT_EQ(panel->models.back().status, "正在结束");
  ASSERT_TRUE(h.settle_until([&] { return !h.c().round; }));
  EXPECT_EQ(h.c().status, texts::kRoundStopped);
  EXPECT_FALSE(h.c().error);
  // The end of the round also closes the panel and makes the tray inactive, without leaving an
  // error behind.
  EXPECT_TRUE(panel->released);
  EXPECT_FALSE(h.world.tray->statuses().back().active);
}

TEST(RealPorts, QuittingDuringARoundEndsTheSessionWithinTheBound) {
  fake_node::TrackingWorld world;
  ConsoleHarness h;
  auto settings = world.api.client_settings(std::chrono::milliseconds(5000));
  // The store is empty, so no login is restored and the session id is set by hand further down.
  settings.credentials = std::make_shared<MemoryCredentials>();
  auto ports = h.world.ports();
  ports.account = std::make_shared<WorldAccount>(settings);
  ports.session = make_runtime_session_port(world.options());
  ports.jobs = make_blocking_pool_jobs();
  h.weak = open_console_window(h.t.app(), {}, ports);
  // The restore must be over before the session id is set, so that no startup work is still under
  // way when the round begins.
  ASSERT_TRUE(h.settle_until([&] { return !h.c().restoring_login; }));
  h.act([&](Console& c, auto& cx) {
    c.session_id = world.login;
    c.prefs.selection =
        protocol::Selection::for_game("斗地主").with_people(world.profile.rules.player_count);
    c.start_capture({capture::CaptureSource::Window{fake::candidate(0x100, "微信 斗地主")}}, cx);
  });
  ASSERT_TRUE(fake::deliver_frame(h, true, {'o'}));
  h.act([](Console& c, auto& cx) { c.on_start_click(cx); });
  // The snapshot proves that the session is live, so the quit meets a running round and not one
  // that is still starting.
  ASSERT_TRUE(h.settle_until([&] { return h.c().snapshot.has_value(); }));
  h.world.tray->push(TrayCommand::Quit);
  // The session task answers the stop and ends; the quit then completes on its own.
  ASSERT_TRUE(h.settle_until([&] { return h.t.app().windows().empty(); }));
  // With the windows closed, the console itself must be gone too; a task still holding on to it
  // would keep it alive.
  EXPECT_FALSE(h.alive());
}

}  // namespace
}  // namespace vantorel::console
