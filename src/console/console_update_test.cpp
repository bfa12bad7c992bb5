// The console's update flow against the updater's services answered by the test: checks from
// the release timer on the virtual clock, forced checks, mandatory offers, failed checks, the
// download's progress and the installer's start that ends the program.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "console/console.h"
#include "console/testing/console_harness.h"

namespace vantorel::console {
namespace {

using namespace std::chrono_literals;
using fake::ConsoleHarness;
using fake::release_offer;
using update::UpdateState;

// A check has three kinds of answer, and this helper and the two below make one each: an offer, an
// empty optional when nothing is newer, and an error.
update::CheckResult found(update::UpdateOffer offer, bool mandatory) {
  return std::optional<update::FoundOffer>(update::FoundOffer{std::move(offer), mandatory});
}
update::CheckResult nothing_newer() { return std::optional<update::FoundOffer>(); }
// The error carries a cause and a context, so the tests can check how both appear in the printed
// line.
update::CheckResult check_error() {
  return std::unexpected(
      control::ApiError::transport(Error("连接被拒绝").context("无法连接账号或记牌服务")));
}

// Answers the newest check and lets the answer reach the controller.
void answer_check(ConsoleHarness& h, update::CheckResult result) {
  // A failed ASSERT leaves only this helper, and the calling test goes on.
  ASSERT_FALSE(h.world.update->checks.empty()) << "no check was started";
  h.world.update->checks.back().done(std::move(result));
  h.t.run_until_idle();
}

// A ready installer, as a check and its download leave it.
void make_ready(ConsoleHarness& h, bool mandatory = false) {
  // Compared with the count afterwards, so the helper can be used more than once on one harness.
  const std::size_t before = h.world.update->downloads.size();
  h.act([](Console& c, auto& cx) { c.check_update(false, cx); });
  // The check is not forced, yet its offer starts the download without a further call.
  answer_check(h, found(release_offer(), mandatory));
  ASSERT_EQ(h.world.update->downloads.size(), before + 1);
  h.world.update->downloads.back().done(std::filesystem::path("/tmp/Vantorel-Setup-19.exe"));
  ASSERT_TRUE(h.settle_until([&] { return h.c().update.state().is<UpdateState::Ready>(); }))
      << "the download's result did not arrive";
}

// The same answer has two meanings. From the timer it cleans up and returns the flow to idle; from
// a forced check it leaves a ready installer alone.
TEST(ConsoleUpdates, TheTimersCheckFindingNothingNewerEmptiesTheFolderAndDropsTheInstaller) {
  ConsoleHarness h;
  h.start();
  make_ready(h);
  // The check in make_ready was the first, so the timer's own check is the second, at index 1.
  h.t.advance(5s);
  ASSERT_EQ(h.world.update->checks.size(), 2u) << "the timer's first check";
  // The check carries the number of the running build.
  EXPECT_EQ(h.world.update->checks[1].build_number, 18);
  answer_check(h, nothing_newer());
  EXPECT_EQ(h.world.update->cleanings, 1);
  EXPECT_TRUE(h.c().update.state().is_idle());
  // A forced check that finds nothing keeps what is there.
  make_ready(h);
  h.act([](Console& c, auto& cx) { c.check_update(true, cx); });
  answer_check(h, nothing_newer());
  // Still the one cleaning from the timer's check, so the forced one added none.
  EXPECT_EQ(h.world.update->cleanings, 1);
  EXPECT_TRUE(h.c().update.state().is<UpdateState::Ready>());
}

// The offer's size is 1000, so one percent is 10. Progress is sent as running totals: 5 and 9 both
// stay below the step, while 10 and 20 pass it.
TEST(ConsoleUpdates, AQuietOfferDownloadsWithoutTheDialogAndShowsItsProgress) {
  ConsoleHarness h;
  h.start();
  h.act([](Console& c, auto& cx) { c.check_update(false, cx); });
  answer_check(h, found(release_offer(19, "0.1.19", 1000), false));
  ASSERT_EQ(h.world.update->downloads.size(), 1u);
  ASSERT_TRUE(h.c().update.state().is<UpdateState::Downloading>());
  EXPECT_FALSE(h.c().update.dialog_open());
  auto& download = h.world.update->downloads.back();
  for (std::uint64_t total : {5u, 9u}) download.progress.try_send(total);
  // Lets the two small totals arrive first; otherwise the zero below might only mean that they
  // were still on their way.
  h.t.run_until_idle();
  EXPECT_EQ(h.c().update.state().get<UpdateState::Downloading>()->downloaded, 0u)
      << "below one percent nothing is shown";
  for (std::uint64_t total : {10u, 15u, 20u}) download.progress.try_send(total);
  // Waits for the last total, as the values between may be passed over before the test looks.
  ASSERT_TRUE(h.settle_until([&] {
    return h.c().update.state().get<UpdateState::Downloading>()->downloaded == 20;
  })) << "the progress did not reach the controller";
  download.done(std::filesystem::path("/tmp/Vantorel-Setup-19.exe"));
  ASSERT_TRUE(h.settle_until([&] { return h.c().update.state().is<UpdateState::Ready>(); }));
  EXPECT_FALSE(h.c().update.dialog_open()) << "a quiet download ends quietly";
}

// The offer is marked mandatory by the answer itself, although the check was not forced. The
// dialog is still shown after the download has finished.
TEST(ConsoleUpdates, AMandatoryOfferOpensTheDialogAndKeepsItOpen) {
  ConsoleHarness h;
  h.start();
  make_ready(h, true);
  EXPECT_TRUE(h.c().update.dialog_shown());
  EXPECT_TRUE(h.c().update.state().mandatory());
  // Escape closes menus but no modal layer, and the tray or the focus keys change nothing.
  h.act([](Console& c, auto& cx) {
    c.on_escape("escape", cx);
    c.on_focus_next(cx);
  });
  EXPECT_TRUE(h.c().update.dialog_shown());
}

// Tells a dialog that is asked for from one that is on the screen. A forced check opens it at
// once, but until there is an offer nothing is shown, so it must not count as modal.
TEST(ConsoleUpdates, AForcedCheckWithNothingToShowBlocksNothing) {
  ConsoleHarness h;
  h.start();
  h.act([](Console& c, auto& cx) { c.check_update(true, cx); });
  EXPECT_TRUE(h.c().update.dialog_open());
  EXPECT_FALSE(h.c().update.dialog_shown());
  EXPECT_FALSE(h.c().modal_open());
  // The focus keys still walk the page, and the title bar's chips still answer.
  h.act([](Console& c, auto& cx) { c.on_focus_next(cx); });
  EXPECT_EQ(h.t.focused(*h.console_window()), "console/start");
  h.act([](Console& c, auto& cx) { c.open_settings(cx); });
  h.run_jobs();
  EXPECT_EQ(h.world.settings_windows->size(), 1u);
  // The forced check's offer then downloads as a mandatory update, and the dialog shows.
  answer_check(h, found(release_offer(), false));
  ASSERT_TRUE(h.c().update.state().is<UpdateState::Downloading>());
  EXPECT_TRUE(h.c().update.state().mandatory());
  EXPECT_TRUE(h.c().update.dialog_shown());
}

TEST(ConsoleUpdates, AForcedCheckDuringADownloadMakesItMandatoryWithoutASecondCheck) {
  ConsoleHarness h;
  h.start();
  h.act([](Console& c, auto& cx) { c.check_update(false, cx); });
  answer_check(h, found(release_offer(), false));
  ASSERT_TRUE(h.c().update.state().is<UpdateState::Downloading>());
  h.act([](Console& c, auto& cx) { c.check_update(true, cx); });
  // Still the one check from before: the forced call changed the running download instead of
  // asking again.
  EXPECT_EQ(h.world.update->checks.size(), 1u);
  EXPECT_TRUE(h.c().update.state().mandatory());
  EXPECT_TRUE(h.c().update.dialog_shown());
}

// Runs for both kinds of check with an installer ready, so there is something that a failure could
// wrongly throw away.
TEST(ConsoleUpdates, AFailedCheckPrintsOneLineAndChangesNothing) {
  for (bool forced : {false, true}) {
    SCOPED_TRACE(forced ? "forced" : "timer");
    ConsoleHarness h;
    h.start();
    make_ready(h);
    // A copy, so it still holds the old offer if the flow's own state changes.
    const UpdateState before = h.c().update.state();
    h.act([&](Console& c, auto& cx) { c.check_update(forced, cx); });
    answer_check(h, check_error());
    ASSERT_EQ(h.world.update->lines.size(), 1u);
    // The context comes first and the cause after it.
    EXPECT_EQ(h.world.update->lines[0], "检查更新失败：无法连接账号或记牌服务: 连接被拒绝");
    EXPECT_EQ(h.world.update->cleanings, 0);
    // The one download is the one made by make_ready, so the failed check started none.
    EXPECT_EQ(h.world.update->downloads.size(), 1u);
    EXPECT_EQ(h.c().update.state().is<UpdateState::Ready>(), true);
    EXPECT_EQ(h.c().update.state().offer()->version_code, before.offer()->version_code);
  }
}

TEST(ConsoleUpdates, BuildZeroAndAMissingClientStartNoCheck) {
  {
    ConsoleHarness h;
    // Set before the start. With build 0 even a forced check is ignored, so the dialog is not
    // asked for either.
    h.world.build_number = 0;
    h.start();
    h.act([](Console& c, auto& cx) { c.check_update(true, cx); });
    EXPECT_TRUE(h.world.update->checks.empty());
    EXPECT_FALSE(h.c().update.dialog_open()) << "build 0 does nothing, even when forced";
  }
  ConsoleHarness h;
  // Leaves the console without a client for the service. Unlike build 0, a forced check still asks
  // for the dialog here, though it starts no request.
  h.world.account->origin_error = "未配置账号服务";
  h.start();
  h.act([](Console& c, auto& cx) {
    c.check_update(false, cx);
    c.check_update(true, cx);
  });
  EXPECT_TRUE(h.world.update->checks.empty());
  EXPECT_TRUE(h.c().update.dialog_open()) << "the forced check still asks for the dialog";
}

TEST(ConsoleUpdates, LaterHidesTheDialogAndTheEntryShowsItAgain) {
  ConsoleHarness h;
  h.start();
  make_ready(h);
  h.act([](Console& c, auto& cx) {
    // Opened by hand, so that the dialog can be seen to close it.
    c.account_menu_open = true;
    c.open_update_dialog(cx);
  });
  EXPECT_TRUE(h.c().update.dialog_shown());
  EXPECT_FALSE(h.c().account_menu_open);
  // Hides the dialog and nothing more: the state stays Ready, so opening it again needs no new
  // check or download.
  h.act([](Console& c, auto& cx) { c.close_update_dialog(cx); });
  EXPECT_FALSE(h.c().update.dialog_open());
  EXPECT_TRUE(h.c().update.state().is<UpdateState::Ready>());
  h.act([](Console& c, auto& cx) { c.open_update_dialog(cx); });
  EXPECT_TRUE(h.c().update.dialog_shown());
}

TEST(ConsoleUpdates, InstallWaitsForTheRoundThenStartsTheInstallerAndQuits) {
  ConsoleHarness h;
  h.world.prefs->stored.ai_enabled = true;
  fake::start_round_on_window(h);
  // The update is checked and downloaded during the round; only starting the installer has to
  // wait.
  make_ready(h);
  h.act([](Console& c, auto& cx) { c.on_install_click(cx); });
  EXPECT_TRUE(h.world.update->launched.empty()) << "nothing starts while a round runs";
  // Kept because the controller lets go of its panel, and its release is checked at the end.
  const auto panel = h.world.views->panels.back();
  // Ends the round from the session's side. The install is not remembered from the first click, so
  // a second one is needed.
  h.world.session->last().end({}, "记牌已停止");
  ASSERT_TRUE(h.settle_until([&] { return !h.c().round; }));
  h.act([](Console& c, auto& cx) { c.on_install_click(cx); });
  ASSERT_EQ(h.world.update->launched.size(), 1u);
  // The file launched is the one that the download handed over.
  EXPECT_EQ(h.world.update->launched[0], "/tmp/Vantorel-Setup-19.exe");
  EXPECT_TRUE(panel->released);
  EXPECT_TRUE(h.t.app().quitting());
}

// A failed start must not quit the program. The offer stays mandatory through the failure and
// through the retry.
TEST(ConsoleUpdates, AnInstallerThatDoesNotStartFailsAndTheRetryDownloadsAgain) {
  ConsoleHarness h;
  h.world.update->installer = fail(Error("权限不足").context("无法启动安装程序"));
  h.start();
  make_ready(h, true);
  h.act([](Console& c, auto& cx) { c.on_install_click(cx); });
  // Null if the flow is in another state, hence the ASSERT before the message is read.
  const auto* failed = h.c().update.state().get<UpdateState::Failed>();
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->message, "无法启动安装程序: 权限不足");
  EXPECT_TRUE(failed->mandatory);
  EXPECT_FALSE(h.t.app().quitting());
  h.act([](Console& c, auto& cx) { c.on_install_click(cx); });
  // One download from make_ready and one from this click: after a failure the button downloads
  // again and does not launch the old file.
  EXPECT_EQ(h.world.update->downloads.size(), 2u);
  ASSERT_TRUE(h.c().update.state().is<UpdateState::Downloading>());
  EXPECT_TRUE(h.c().update.state().mandatory());
}

TEST(ConsoleUpdates, ResultsForAClosedConsoleAreDroppedAndItsDownloadCancelled) {
  ConsoleHarness h;
  h.start();
  h.act([](Console& c, auto& cx) { c.check_update(false, cx); });
  answer_check(h, found(release_offer(), false));
  ASSERT_EQ(h.world.update->downloads.size(), 1u);
  // Copied out before the console closes, so the cancellation can still be read once the
  // controller is gone.
  auto cancel = h.world.update->downloads.back().cancel;
  h.t.app().close_window(h.window);
  h.t.run_until_idle();
  ASSERT_FALSE(h.alive());
  EXPECT_TRUE(cancel->cancelled());
  // The download reports success after it was cancelled. No controller is left to look at, so what
  // counts is that the late result runs through without harm.
  h.world.update->downloads.back().done(std::filesystem::path("/tmp/Vantorel-Setup-19.exe"));
  h.t.run_until_idle();
}

}  // namespace
}  // namespace vantorel::console
