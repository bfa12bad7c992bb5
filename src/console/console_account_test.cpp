// The account: the login view and its end, the account record, signing out and the AI switch.

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/testing/console_harness.h"

namespace vantorel::console {
namespace {

using fake::candidate;
using fake::ConsoleHarness;

// Starts the console with the restore over and a window capture delivering frames.
void ready_to_track(ConsoleHarness& h) {
  // Starting leaves the restore of the stored login waiting as a job. Running the jobs ends it;
  // until then open_login returns at once because restoring_login is set.
  h.start();
  h.run_jobs();
  h.act([](Console& c, auto& cx) {
    c.start_capture({capture::CaptureSource::Window{candidate(0x100, "微信 斗地主")}}, cx);
  });
  h.world.capture->last().frame(true, {7});
  // The frame passes through the worker's queue and the capture task, so the helper waits until
  // on_capture_message has stored it. The status is then WindowFrames, which a start needs.
  ASSERT_TRUE(h.settle_until([&] { return h.c().frame.has_value(); }));
}

// Goes through three of open_login's guards: a restore still running, a view already open, and no
// client to log in with.
TEST(Login, TheViewDoesNotOpenWhileRestoringTwiceOrWithoutAClient) {
  {
    ConsoleHarness h;
    h.start();  // the restore runs until its job does
    h.act([](Console& c, auto& cx) { c.open_login(cx); });
    EXPECT_TRUE(h.world.login->logins.empty());
    h.run_jobs();
    h.act([](Console& c, auto& cx) {
      c.open_login(cx);
      // The second call finds login set and returns, so one view is created and not two.
      c.open_login(cx);
    });
    EXPECT_EQ(h.world.login->logins.size(), 1u);
    EXPECT_EQ(h.world.login->logins[0]->focus_visible, h.c().focus_visible);
  }
  {
    ConsoleHarness h;
    h.world.account->origin_error = "未配置账号服务";
    h.start();
    // Without a session toggle_ai turns to open_login, which creates no view when api is empty.
    h.act([](Console& c, auto& cx) { c.toggle_ai(cx); });
    EXPECT_TRUE(h.world.login->logins.empty());
  }
}

// Follows a LoggedIn event through on_login_event. The old error, the label and the focus are set
// up beforehand so that each change can be told from a value that was there already.
TEST(Login, ALoginStoresTheSessionLabelAndNoticeAndGivesTheFocusBack) {
  struct Case {
    const char* name;
    std::optional<std::string> notice;
  };
  // The notice is assigned to the error line as it is. Without a notice the old error is therefore
  // cleared, and with one it is replaced.
  for (const Case& k : {Case{"no notice", {}}, Case{"notice", "已登录，但没能记住登录状态"}}) {
    SCOPED_TRACE(k.name);
    ConsoleHarness h;
    h.start();
    h.run_jobs();
    ui::Window& w = *h.console_window();
    ASSERT_TRUE(h.t.click(w, "start"));  // the focus is on the start button
    ASSERT_EQ(h.t.focused(w), "console/start");
    h.act([](Console& c, auto& cx) {
      c.error = "旧的错误";
      c.open_login(cx);
    });
    // Without this move the focus would never leave the start button, and the last check would
    // pass even if nothing gave it back.
    h.world.login->logins[0]->field.focus(w);  // the login view took the focus
    h.t.run_until_idle();
    ASSERT_EQ(h.t.focused(w), "console/login/login-field");
    h.world.login->logged_in("sid-B", "138****0000", k.notice);
    h.t.run_until_idle();
    EXPECT_FALSE(h.c().login);
    EXPECT_TRUE(h.world.login->logins[0]->released);
    EXPECT_EQ(h.c().session_id, "sid-B");
    EXPECT_EQ(h.c().error, k.notice);
    EXPECT_EQ(h.c().prefs.account_label, "138****0000");
    ASSERT_FALSE(h.world.prefs->saves.empty());
    EXPECT_EQ(h.world.prefs->saves.back().account_label, "138****0000");
    // One request, made by fetch_account. It must carry the new session, so session_id has to be
    // set before the fetch.
    ASSERT_EQ(h.world.account->info_requests.size(), 1u);
    EXPECT_EQ(h.world.account->info_requests[0].session, "sid-B");
    EXPECT_EQ(h.t.focused(w), "console/start") << "the focus is back where it was";
  }
}

// A cancel carries no LoggedIn value, so on_login_event skips the session, error and prefs. It
// still closes the view, handles the focus and takes back the wish to start.
TEST(Login, ACancelledLoginChangesNothingButForgetsTheStartAndClearsTheFocus) {
  ConsoleHarness h;
  ready_to_track(h);
  ui::Window& w = *h.console_window();
  // open_login remembers the focus at the time it opens. With nothing remembered, the end of the
  // login blurs the window instead of restoring a handle.
  w.blur();  // nothing has the focus when the view opens
  h.act([](Console& c, auto& cx) {
    c.error = "旧的错误";
    c.on_start_click(cx);
  });
  h.world.login->logins[0]->field.focus(w);
  h.t.run_until_idle();
  ASSERT_TRUE(h.c().start_after_login);
  // Counted before the cancel, so an equal count afterwards proves that prefs were not saved.
  const auto saves = h.world.prefs->saves.size();
  h.world.login->cancelled();
  h.t.run_until_idle();
  EXPECT_FALSE(h.c().login);
  EXPECT_FALSE(h.c().start_after_login);
  EXPECT_FALSE(h.c().session_id);
  EXPECT_EQ(h.c().error, "旧的错误");
  EXPECT_EQ(h.world.prefs->saves.size(), saves);
  EXPECT_EQ(h.t.focused(w), "") << "nothing has the focus again";
  // A later login does not start a round by itself.
  h.act([](Console& c, auto& cx) { c.open_login(cx); });
  // The frames are still there, so only the flag cleared by the cancel keeps this login from
  // starting a round.
  h.world.login->logged_in("sid", "138****0000");
  h.t.run_until_idle();
  EXPECT_FALSE(h.c().round);
}

// A start asked for without a session waits in start_after_login. When the login succeeds,
// on_login_event checks the conditions again, since they may have changed while the view was open;
// each failing case breaks one of them.
TEST(Login, TheRoundStartsAfterTheLoginOnlyWhileEveryStartConditionHolds) {
  struct Case {
    const char* name;
    std::function<void(Console&)> change;  // applied after the start was asked for
    bool starts;
  };
  const Case cases[] = {
      {"all hold", [](Console&) {}, true},
      {"resume pending", [](Console& c) { c.resume_next = true; }, false},
      {"picking on screen", [](Console& c) { c.picking_on_screen = true; }, false},
      {"first frame awaited",
       [](Console& c) { c.capture_status = CaptureStatus::WaitingFirstFrame; }, false},
      {"capture closed", [](Console& c) { c.capture_status = CaptureStatus::Closed; }, false},
      {"no profile",
       [](Console& c) {
         // This custom selection yields no runtime profile, though the frames and the session are
         // in place.
         c.prefs.selection.game = "自定义";
         c.prefs.selection.custom.hand = 54;
       },
       false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ConsoleHarness h;
    ready_to_track(h);
    h.act([&](Console& c, auto& cx) {
      c.on_start_click(cx);
      // Changed only after the click, so the view is open and the start remembered before the
      // condition breaks. The refusal must then come from on_login_event.
      k.change(c);
    });
    ASSERT_EQ(h.world.login->logins.size(), 1u);
    EXPECT_FALSE(h.c().round);
    h.world.login->logged_in("sid", "138****0000");
    h.t.run_until_idle();
    EXPECT_EQ(h.c().round.has_value(), k.starts);
    EXPECT_EQ(h.world.session->rounds.size(), k.starts ? 1u : 0u);
    // The flag is taken with std::exchange before the conditions are tested, so a refused start is
    // forgotten too and cannot fire after a later login.
    EXPECT_FALSE(h.c().start_after_login);
  }
}

// Requests are numbered in the order asked: 0 is for sid-A, 1 for sid-B after the login, 2 for the
// repeated fetch.
TEST(AccountRecord, ResultsForAnotherSessionAreDroppedAndFailuresOnlyLogged) {
  ConsoleHarness h;
  h.start();
  h.run_jobs();
  h.act([](Console& c, auto& cx) {
    c.session_id = "sid-A";
    c.fetch_account(cx);
  });
  // The user logs in as B before A's answer came.
  h.act([](Console& c, auto& cx) { c.open_login(cx); });
  h.world.login->logged_in("sid-B", "139****1111");
  h.t.run_until_idle();
  ASSERT_EQ(h.world.account->info_requests.size(), 2u);
  // Answered in reverse order. B's failure matches the current session, so apply_account logs it
  // and leaves the account empty. A's answer fails the session comparison and is dropped without a
  // log line, which leaves exactly one line.
  h.world.account->answer_info(1, "");                      // B's request fails
  h.world.account->answer_info(0, "13800000000", "10001");  // A's arrives late
  h.t.run_until_idle();
  EXPECT_FALSE(h.c().account) << "A's record is not B's account";
  ASSERT_EQ(h.world.diagnostics->lines.size(), 1u);
  EXPECT_EQ(h.world.diagnostics->lines[0], "无法读取账号信息：无法连接账号或记牌服务");
  h.act([](Console& c, auto& cx) { c.fetch_account(cx); });
  h.world.account->answer_info(2, "13911111111", "20002");
  h.t.run_until_idle();
  ASSERT_TRUE(h.c().account);
  EXPECT_EQ(h.c().account->phone, "13911111111");
  EXPECT_EQ(h.c().account->user_id, "20002");
  // Without a session the record is cleared and nothing is asked.
  h.act([](Console& c, auto& cx) {
    // fetch_account resets the record and returns before it starts a task, so the count of
    // requests stays at three.
    c.session_id.reset();
    c.fetch_account(cx);
  });
  EXPECT_FALSE(h.c().account);
  EXPECT_EQ(h.world.account->info_requests.size(), 3u);
}

// Signing out has two halves: sign_out only queues the deletion, and finish_sign_out forgets the
// session once that has succeeded. The checks before and after run_jobs separate the two.
TEST(SignOut, TheStoredLoginIsDeletedOffTheUiThreadAndOnlyThenForgotten) {
  ConsoleHarness h;
  ready_to_track(h);
  h.act([](Console& c, auto& cx) {
    c.session_id = "sid";
    c.prefs.account_label = "138****0000";
    c.start_tracking(cx);
    c.account = control::AccountRecord{};
    c.on_sign_out_click(cx);
    // Opened after the click, so it must be clear_session that closes it and not the click itself.
    c.account_menu_open = true;
  });
  ASSERT_TRUE(h.c().round);
  EXPECT_EQ(h.world.account->delete_calls, 0) << "the keyring call waits for the pool";
  EXPECT_EQ(h.c().session_id, "sid");
  h.run_jobs();
  EXPECT_EQ(h.world.account->delete_calls, 1);
  EXPECT_FALSE(h.c().session_id);
  EXPECT_FALSE(h.c().account);
  EXPECT_FALSE(h.c().prefs.account_label);
  EXPECT_FALSE(h.world.prefs->saves.back().account_label);
  EXPECT_FALSE(h.c().account_menu_open) << "no menu is left for the account that is gone";
  // finish_sign_out calls end_tracking, which sets ending and asks the session to stop. The round
  // object stays until the session has ended.
  EXPECT_TRUE(h.c().ending) << "the round is asked to end";
  EXPECT_TRUE(h.world.session->last().stop_requested());
  EXPECT_TRUE(h.c().round) << "it ends with its session's end";
}

// Three ways through sign_out: a failed job, a return before any job is queued, and an immediate
// finish without a client.
TEST(SignOut, AFailedDeletionKeepsTheLoginAndWhileEndingNothingHappens) {
  {
    SCOPED_TRACE("deletion fails");
    ConsoleHarness h;
    h.start();
    h.run_jobs();
    h.world.account->delete_result = fail("钥匙串已锁定");
    h.act([](Console& c, auto& cx) {
      c.session_id = "sid";
      c.sign_out(cx);
    });
    h.run_jobs();
    // finish_sign_out returns on the failure before clear_session, so session and stored login
    // still agree.
    EXPECT_EQ(h.c().session_id, "sid");
    EXPECT_EQ(h.c().error, "钥匙串已锁定");
  }
  {
    SCOPED_TRACE("while ending");
    ConsoleHarness h;
    ready_to_track(h);
    h.act([](Console& c, auto& cx) {
      c.session_id = "sid";
      c.start_tracking(cx);
      c.end_tracking(cx);
      // ending is already set here, so sign_out returns first. Running the jobs afterwards shows
      // that no deletion was queued.
      c.sign_out(cx);
    });
    h.run_jobs();
    EXPECT_EQ(h.world.account->delete_calls, 0);
    EXPECT_EQ(h.c().session_id, "sid");
  }
  {
    SCOPED_TRACE("no client");
    ConsoleHarness h;
    h.world.account->origin_error = "未配置账号服务";
    h.start();
    h.act([](Console& c, auto& cx) {
      c.session_id = "sid";
      // With no client finish_sign_out is called directly with a success, so the session is gone
      // without running a job.
      c.sign_out(cx);
    });
    EXPECT_FALSE(h.c().session_id);
    EXPECT_EQ(h.world.account->delete_calls, 0);
  }
}

// toggle_ai tests the round first and the session second; only past both does it flip the switch,
// clear the error and save.
TEST(AiSwitch, NeedsALoginAndNoRound) {
  ConsoleHarness h;
  ready_to_track(h);
  h.act([](Console& c, auto& cx) { c.toggle_ai(cx); });
  EXPECT_EQ(h.world.login->logins.size(), 1u);
  EXPECT_FALSE(h.c().prefs.ai_enabled);
  // The view was opened by the switch and not by a start, so the login below starts no round
  // although frames are arriving.
  EXPECT_FALSE(h.c().start_after_login);
  h.world.login->logged_in("sid", "138****0000");
  h.t.run_until_idle();
  EXPECT_FALSE(h.c().prefs.ai_enabled) << "the switch waits for its next click";
  h.act([](Console& c, auto& cx) {
    c.error = "旧的错误";
    c.toggle_ai(cx);
  });
  EXPECT_TRUE(h.c().prefs.ai_enabled);
  EXPECT_FALSE(h.c().error);
  EXPECT_TRUE(h.world.prefs->saves.back().ai_enabled);
  h.act([](Console& c, auto& cx) {
    c.start_tracking(cx);
    // The switch is on at this point, so a toggle that got past the round check would turn it off.
    c.toggle_ai(cx);
  });
  EXPECT_TRUE(h.c().round);
  EXPECT_TRUE(h.c().prefs.ai_enabled);
}

}  // namespace
}  // namespace vantorel::console
