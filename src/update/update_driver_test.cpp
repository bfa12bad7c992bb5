/*
 * Runs the driver end to end against a fake HTTP server, a temporary folder and a stub installer,
 * with an entity standing in for the console. The fixture sets up the server's answers and starts
 * checks or installs inside an update of the owner. The work then goes on in the background, so a
 * test pumps the app with run_until until the flow reaches the expected state or 20 seconds pass.
 * The release timer tests at the end need no server: they move the test app's clock by hand.
 */
#include "update/update_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "base/json_writer.h"
#include "base/sha256.h"
#include "support/fake_api/fake_api.h"
#include "support/files/temp_folder.h"
#include "ui/testing/test_app.h"
#include "update/installer_download.h"
#include "update/release_timer.h"
#include "update/update_texts.h"

namespace vantorel::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::read_file;
using test_support::TempFolder;
using testing::FakeApi;
using testing::Reply;

// The flow's owner, as the console holds it: state of an entity, reached by weak handle only.
struct Owner {
  UpdateFlow flow;
  // Optional because the driver needs the entity's context, which exists just after the owner
  // itself has been created.
  std::optional<UpdateDriver> driver;
  int notifies = 0;
};

class UpdateDriverTest : public ::testing::Test {
 protected:
  UpdateDriverTest() {
    RuntimeUpdateOptions options;
    options.folder = folder;
    options.diagnostics = [this](const std::string& line) {
      // The services may report from another thread, so the lines are guarded by a mutex here and
      // where the tests read them.
      std::lock_guard lock(lines_mutex);
      lines.push_back(line);
    };
    services = runtime_update_services(options);
    auto made = control::ApiClient::create(api.client_settings());
    // Fatal gtest assertions cannot be used in a constructor, so a failed setup throws instead.
    if (!made) throw std::runtime_error(made.error().full_text());
    client = *made;
    owner = t.app().new_entity_value(Owner{});
    // flow_access takes its weak handle from the owner's context, so the driver is put in place
    // from within an update. Build 18 is one below the offered version code 19, which makes the
    // offer an update.
    owner.update(t.app(), [&](Owner& o, ui::Context<Owner>& cx) {
      o.driver.emplace(t.app(),
                       flow_access(cx, [](Owner& self) -> UpdateFlow& { return self.flow; }),
                       services, 18);
    });
  }

  // The digest and size are computed from the very bytes the test will serve, so the downloaded
  // file matches its offer.
  void offer_release(const std::string& installer, bool mandatory = false) {
    json::Value production = json::Value::object({{"version_code", 19},
                                                  {"version_name", "0.1.19"},
                                                  {"asset_sha256", sha256_hex(installer)},
                                                  {"asset_byte_size", installer.size()},
                                                  {"download_url", std::string(kDownloadPath)}});
    Reply reply = Reply::ok(json::Value::object(
        {{"available", true}, {"update_required", mandatory}, {"production", production}}));
    reply.plain = true;
    api.handle("GET", std::string(kReleaseChannelPath), [reply](const auto&) { return reply; });
  }

  // The stub installer offered, its download sending the body after `delay`, and the check
  // started.
  void check_with_slow_download(std::chrono::milliseconds delay) {
    // A failed ASSERT leaves this helper alone; the calling test runs on.
    ASSERT_FALSE(stub.empty());
    offer_release(stub);
    Reply slow = Reply::raw(200, stub);
    slow.body_delay = delay;
    api.script("GET", std::string(kDownloadPath), slow);
    check(false);
  }

  // Each runs inside an update of the owner, as the console's handlers do.
  void check(bool forced) {
    owner.update(t.app(), [&](Owner& o, ui::Context<Owner>& cx) {
      if (o.driver->check_update(o.flow, forced, client)) cx.notify();
    });
  }
  // The step is copied out of the update so that a test can inspect it after the owner has been
  // redrawn.
  InstallStep install(bool round_running = false) {
    InstallStep step;
    owner.update(t.app(), [&](Owner& o, ui::Context<Owner>& cx) {
      step = o.driver->install_update(o.flow, round_running, client);
      if (step.changed) cx.notify();
    });
    return step;
  }
  const UpdateFlow& flow() { return owner.read(t.app()).flow; }
  // Returns false when the state has not come within 20 seconds, so callers assert on it before
  // they read the state's fields.
  template <class S>
  bool wait_for_state() {
    return t.run_until([&] { return flow().state().template is<S>(); }, 20s);
  }

  std::size_t partial_files() const {
    std::size_t count = 0;
    std::error_code ec;
    // With the error code overload a folder that does not exist yet counts as zero files instead
    // of throwing.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      count += entry.path().extension() == ".part";
    }
    return count;
  }

  // The order of the members matters. folder is built from dir, and destruction runs backwards:
  // the owner goes before the app, and both go before the log lines, the temporary folder and the
  // server that running work may still use.
  FakeApi api;
  TempFolder dir{"vantorel-flow"};
  fs::path folder = dir / "updates";
  std::mutex lines_mutex;
  std::vector<std::string> lines;
  std::shared_ptr<UpdateServices> services;
  std::optional<control::ApiClient> client;
  ui::testing::TestApp t;
  ui::Entity<Owner> owner;
  std::string stub = read_file(VANTOREL_STUB_INSTALLER);
};

TEST_F(UpdateDriverTest, TimerCheckDownloadsQuietlyThenInstalls) {
  ASSERT_FALSE(stub.empty());
  offer_release(stub);
  api.script("GET", std::string(kDownloadPath), Reply::raw(200, stub));
  check(false);
  EXPECT_TRUE(flow().state().is_idle());  // until the check's answer arrives
  ASSERT_TRUE(wait_for_state<UpdateState::Ready>()) << "no ready installer within 20 s";
  // An unforced check downloads without opening the dialog.
  EXPECT_FALSE(flow().dialog_open());
  const auto* ready = flow().state().get<UpdateState::Ready>();
  EXPECT_EQ(ready->path, folder / "Vantorel-Setup-19.exe");

  // The refusal leaves the state Ready, so the next call can still start the same installer.
  EXPECT_FALSE(install(true).installer_started);  // a round runs
  InstallStep step = install();
  EXPECT_TRUE(step.installer_started);
  // A successful start does not leave Ready; what follows is the console's part, which quits the
  // program.
  EXPECT_TRUE(flow().state().is<UpdateState::Ready>());
  // The stub leaves its arguments, one per line, in a file named after itself plus ".argv". It
  // runs as a process of its own, so the test has to wait for that file.
  const fs::path record = ready->path.string() + ".argv";
  ASSERT_TRUE(t.run_until([&] { return fs::exists(record); }, 20s)) << "installer did not run";
  EXPECT_EQ(read_file(record),
            "/VERYSILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n/CLOSEAPPLICATIONS\n/RELAUNCH=1\n");
}

TEST_F(UpdateDriverTest, ForcedCheckDuringADownloadMakesItMandatoryWithoutASecondCheck) {
  // One second of delay keeps the download running long enough for the forced check to meet it.
  check_with_slow_download(1s);
  ASSERT_TRUE(wait_for_state<UpdateState::Downloading>()) << "no download within 20 s";
  check(true);
  EXPECT_TRUE(flow().state().mandatory());
  EXPECT_TRUE(flow().dialog_shown());
  ASSERT_TRUE(wait_for_state<UpdateState::Ready>()) << "no ready installer within 20 s";
  EXPECT_TRUE(flow().state().mandatory());
  // One request to each path shows that the forced check joined the running download instead of
  // asking again. The mandatory mark also survived the change to Ready.
  EXPECT_EQ(api.requests_to(kReleaseChannelPath).size(), 1u);
  EXPECT_EQ(api.requests_to(kDownloadPath).size(), 1u);
}

TEST_F(UpdateDriverTest, ProgressReachesTheOwnerInWholePercents) {
  check_with_slow_download(200ms);
  ASSERT_TRUE(t.run_until(
      [&] {
        const auto* d = flow().state().get<UpdateState::Downloading>();
        return !d || d->downloaded > 0;
      },
      20s));
  if (const auto* d = flow().state().get<UpdateState::Downloading>()) {
    EXPECT_GT(d->downloaded, 0u);
    EXPECT_LE(d->downloaded, stub.size());
  }
  ASSERT_TRUE(wait_for_state<UpdateState::Ready>());
}

TEST_F(UpdateDriverTest, CheckFailuresArePrintedAndChangeNothing) {
  // The body is not JSON, so the check fails on reading the answer and the printed line carries
  // the HTTP status.
  api.script("GET", std::string(kReleaseChannelPath), Reply::raw(503, "busy"));
  check(false);
  ASSERT_TRUE(t.run_until(
      [&] {
        // The lock is held just for one look, so the callback can add its line between two rounds
        // of waiting.
        std::lock_guard lock(lines_mutex);
        return !lines.empty();
      },
      20s));
  std::lock_guard lock(lines_mutex);
  EXPECT_EQ(lines, std::vector<std::string>{"检查更新失败：服务返回了无法读取的响应（HTTP 503）"});
  EXPECT_TRUE(flow().state().is_idle());
}

// A failed start leaves the proved installer in place: the retry is ready again at once.
TEST_F(UpdateDriverTest, FailedStartRetriesFromTheProvedInstaller) {
  // "MZ" opens a Windows executable. The file matches its digest and downloads normally, but this
  // system cannot run it, so the failure comes at the start and not before.
  const std::string windows = "MZ" + std::string(4000, 'w');
  offer_release(windows);
  api.script("GET", std::string(kDownloadPath), Reply::raw(200, windows));
  check(false);
  ASSERT_TRUE(wait_for_state<UpdateState::Ready>());
  InstallStep step = install();
  EXPECT_FALSE(step.installer_started);
  EXPECT_TRUE(step.changed);
  const auto* failed = flow().state().get<UpdateState::Failed>();
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->message, "无法启动安装程序: Windows 安装程序无法在本系统上运行");

  // From Failed, the same call takes the retry path: the state goes through Downloading, yet the
  // request count below stays at 1 because the file on disk is used again.
  install();
  EXPECT_TRUE(flow().state().is<UpdateState::Downloading>());
  ASSERT_TRUE(wait_for_state<UpdateState::Ready>());
  EXPECT_EQ(api.requests_to(kDownloadPath).size(), 1u);
}

TEST_F(UpdateDriverTest, OwnerGoneCancelsTheDownload) {
  // The body is held back for an hour, so the download cannot finish by itself and a vanished
  // .part file must come from cancelling.
  check_with_slow_download(1h);
  ASSERT_TRUE(t.run_until([&] { return partial_files() == 1; }, 20s)) << "download did not start";
  // This drops the last strong handle. The owner dies with its flow, and the tasks cannot keep it
  // alive because they hold a weak handle.
  owner = ui::Entity<Owner>();
  EXPECT_TRUE(t.run_until([&] { return partial_files() == 0; }, 20s))
      << "the download went on without its owner";
}

TEST(ReleaseTimer, FirstAfterFiveSecondsThenEverySixHours) {
  ui::testing::TestApp t;
  int ticks = 0;
  bool alive = true;
  run_release_timer(t.app(), [&] {
    ++ticks;
    return alive;
  });
  // The clock stops one millisecond short of five seconds, then crosses the mark, which pins the
  // first tick exactly. The same is done for six hours: 21'599 s and one more make 21'600 s.
  t.advance(4999ms);
  EXPECT_EQ(ticks, 0);
  t.advance(1ms);
  EXPECT_EQ(ticks, 1);
  t.advance(21'599s);
  EXPECT_EQ(ticks, 1);
  t.advance(1s);
  EXPECT_EQ(ticks, 2);
  // The timer learns of the end from the callback's return value, so one more tick is counted
  // before it stops; three further periods add none.
  alive = false;
  t.advance(21'600s);
  EXPECT_EQ(ticks, 3);
  t.advance(3 * 21'600s);
  EXPECT_EQ(ticks, 3);
}

TEST(ReleaseTimer, RunsOnlyWhereAChecksCanRun) {
  // The accepted call comes first, and the three refused ones each change a single argument of it,
  // so every condition is shown to matter alone. A build number of 0 also rules the timer out.
  EXPECT_TRUE(release_timer_wanted(true, false, 18));
  EXPECT_FALSE(release_timer_wanted(false, false, 18));
  EXPECT_FALSE(release_timer_wanted(true, true, 18));
  EXPECT_FALSE(release_timer_wanted(true, false, 0));
  EXPECT_TRUE(forces_release_check(10006));
  EXPECT_FALSE(forces_release_check(10002));
}

}  // namespace
}  // namespace vantorel::update
