// Tracking rounds: the start button's preconditions, the start, reset and end, and the session's
// events with the service's end codes.

#include <gtest/gtest.h>

#include <variant>

#include "console/console.h"
#include "console/console_texts.h"
#include "console/testing/console_harness.h"

namespace vantorel::console {
namespace {

using fake::candidate;
using fake::ConsoleHarness;
using fake::deliver_frame;
using tracking::SessionEvent;

// The session sends `event`, followed by a status line that marks it as applied.
void send_and_settle(ConsoleHarness& h, SessionEvent event) {
  // Each marker is new, because a repeated text could already be the status and end the wait
  // before the event was applied.
  static int markers = 0;
  const std::string marker = "marker " + std::to_string(++markers);
  auto& round = h.world.session->last();
  round.send(std::move(event));
  // The pump takes events in order, so once the marker shows, the event before it has been
  // applied. This does not work for an Ended event or while a round is ending, since the marker
  // would then be dropped.
  round.send_event(SessionEvent::Status{marker});
  // A failed assertion leaves this helper only; the calling test goes on.
  ASSERT_TRUE(h.settle_until([&] { return h.c().status == marker; }));
}

// Each row starts from a state in which the start succeeds and changes just what its name says, so
// the outcome belongs to that one precondition.
TEST(StartButton, EachPreconditionInItsOrder) {
  enum Outcome { nothing, picker, login, round };
  struct Case {
    const char* name;
    std::function<void(Console&)> change;
    Outcome outcome;
  };
  // The rows follow the order of the checks in start_tracking. The closed row keeps its delivered
  // frame, so the status alone leads to the picker, and 9 people give a selection without a
  // runtime profile.
  const Case cases[] = {
      {"everything holds", [](Console&) {}, round},
      {"picking on screen", [](Console& c) { c.picking_on_screen = true; }, nothing},
      {"first frame awaited",
       [](Console& c) { c.capture_status = CaptureStatus::WaitingFirstFrame; }, nothing},
      {"window closed, old frame kept",
       [](Console& c) { c.capture_status = CaptureStatus::Closed; }, picker},
      {"capture failed", [](Console& c) { c.capture_status = CaptureStatus::Failed; }, picker},
      {"no frame", [](Console& c) { c.frame.reset(); }, picker},
      {"no profile", [](Console& c) { c.prefs.selection.people = 9; }, nothing},
      {"no client", [](Console& c) { c.api.reset(); }, nothing},
      {"restoring, no session",
       [](Console& c) {
         // Both fields change here. With the session missing but no restore running, as in the
         // last row, the same click opens the login.
         c.restoring_login = true;
         c.session_id.reset();
       },
       nothing},
      {"no session", [](Console& c) { c.session_id.reset(); }, login},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // A new harness for each row, so a picker or login opened by one row cannot be counted in the
    // next.
    ConsoleHarness h;
    h.world.capture->listing = std::vector{candidate(0x1, "微信 甲"), candidate(0x2, "微信 乙")};
    h.start();
    h.run_jobs();
    h.act([](Console& c, auto& cx) {
      c.session_id = "sid";
      c.start_capture({capture::CaptureSource::Window{candidate(0x1, "微信 甲")}}, cx);
    });
    ASSERT_TRUE(deliver_frame(h, true));
    // The change and the start share one callback, so nothing else runs between them.
    h.act([&](Console& c, auto& cx) {
      k.change(c);
      c.start_tracking(cx);
    });
    // All four results are checked in every row. A row that expects nothing therefore also proves
    // that no picker, login or pending start was left behind.
    EXPECT_EQ(h.c().round.has_value(), k.outcome == round);
    EXPECT_EQ(h.c().picker_open, k.outcome == picker);
    EXPECT_EQ(h.world.login->logins.size(), k.outcome == login ? 1u : 0u);
    EXPECT_EQ(h.c().start_after_login, k.outcome == login);
  }
}

TEST(StartButton, IsIgnoredUnderTheLoginTheRulesOrTheUpdateDialog) {
  ConsoleHarness h;
  h.start();
  h.run_jobs();
  h.act([](Console& c, auto& cx) {
    c.session_id = "sid";
    c.start_capture({capture::CaptureSource::Window{candidate(0x1, "微信 甲")}}, cx);
  });
  ASSERT_TRUE(deliver_frame(h, true));
  // Goes through on_start_click, because start_tracking itself does not look at dialogs.
  h.act([](Console& c, auto& cx) {
    fake::show_update_dialog(c);
    c.on_start_click(cx);
    // A fresh flow closes the update dialog, so the second click is held back by the rules dialog
    // alone.
    c.update = update::UpdateFlow();
    c.rules_edit.emplace();
    c.on_start_click(cx);
  });
  // One check is enough for both clicks, as a round started by either would still be running.
  EXPECT_FALSE(h.c().round);
}

TEST(RoundStart, SetsTheRoundUpAndConsumesTheResumeFlag) {
  ConsoleHarness h;
  h.world.prefs->stored.ai_enabled = true;
  h.start();
  h.run_jobs();
  h.act([](Console& c, auto& cx) {
    c.session_id = "sid";
    // The flag and the error stand for what an earlier round left behind; the start must use up
    // the first and clear the second.
    c.resume_next = true;
    c.error = "旧的错误";
    c.start_capture({capture::CaptureSource::Window{candidate(0x1, "微信 甲")}}, cx);
  });
  ASSERT_TRUE(deliver_frame(h, true));
  h.console_window()->activate();
  h.act([](Console& c, auto& cx) { c.start_tracking(cx); });
  ASSERT_TRUE(h.c().round);
  const auto& session = h.world.session->last();
  // The session received true although the controller's flag is false again below, because the
  // start exchanges the value.
  EXPECT_TRUE(session.resume);
  EXPECT_EQ(session.session_id, "sid");
  ASSERT_TRUE(session.rules) << "a Dou Dizhu profile with AI advice on has a rule list";
  EXPECT_EQ(session.rules->rules_kind, "dou_dizhu");
  EXPECT_FALSE(h.c().resume_next);
  EXPECT_FALSE(h.c().error);
  EXPECT_EQ(h.c().status, "正在建局");
  EXPECT_TRUE(h.c().rules);
  EXPECT_TRUE(h.c().ai_this_round);
  // No availability event has been sent, so the starting value is still there.
  EXPECT_EQ(h.c().ai_available, 2);
  EXPECT_TRUE(h.c().round_started);
  EXPECT_TRUE(h.c().panel);
  EXPECT_TRUE(h.c().ai_strip);
  EXPECT_TRUE(h.console_window()->minimized()) << "a window target minimises the console";
  // The round ends; the next start is no resume.
  h.world.session->last().end(std::nullopt, texts::kRoundStopped);
  // The end carries no code, which does not equal 10002, so the flag stays false for the second
  // start.
  ASSERT_TRUE(h.settle_until([&] { return !h.c().round; }));
  // No new capture is needed: the status, the frame and the session id outlive a round that stops
  // normally.
  h.act([](Console& c, auto& cx) { c.start_tracking(cx); });
  ASSERT_EQ(h.world.session->rounds.size(), 2u);
  EXPECT_FALSE(h.world.session->last().resume);
}

TEST(RoundStart, APictureKeepsTheConsoleAndAProfileWithoutAiOpensNoStrip) {
  ConsoleHarness h;
  h.world.prefs->stored.ai_enabled = true;
  h.start();
  h.run_jobs();
  h.act([](Console& c, auto& cx) {
    c.session_id = "sid";
    // AI advice is on, but this game yields no rule list, and ai_this_round follows the list
    // rather than the switch.
    c.prefs.selection = protocol::Selection::for_game("自定义");
    c.start_capture({capture::CaptureSource::Image{"/t.png"}}, cx);
  });
  ASSERT_TRUE(deliver_frame(h, true));
  h.console_window()->activate();
  h.act([](Console& c, auto& cx) { c.start_tracking(cx); });
  ASSERT_TRUE(h.c().round);
  EXPECT_FALSE(h.world.session->last().rules);
  EXPECT_FALSE(h.c().ai_this_round);
  EXPECT_FALSE(h.c().ai_strip);
  // Minimising depends on the target being a window, so a picture leaves the console as it was.
  EXPECT_FALSE(h.console_window()->minimized());
  EXPECT_TRUE(h.world.threads->docks.empty()) << "a picture has no window to dock to";
}

TEST(Reset, OnePendingResetAtMostAndNoneWithoutARunningRound) {
  ConsoleHarness h;
  h.start();
  h.act([](Console& c, auto& cx) { c.on_reset_click(cx); });  // no round: nothing to reset
  fake::start_round_on_window(h);
  auto& round = h.world.session->last();
  // Three ways to ask for a reset, by button, tray command and panel command, while the session
  // reads none of them. The first fills the queue and the other two are dropped, which leaves 1.
  h.act([](Console& c, auto& cx) {
    c.on_reset_click(cx);
    c.on_tray_command(6, cx);
  });
  h.world.views->command({PanelCommand::Reset{}});
  h.t.run_until_idle();
  EXPECT_EQ(round.resets_waiting(), 1u);
  // Ending does not release the round yet, so it is the ending flag and not a missing handle that
  // stops this reset.
  h.act([](Console& c, auto& cx) {
    c.end_tracking(cx);
    c.reset_round();
  });
  EXPECT_EQ(round.resets_waiting(), 0u);
}

TEST(EndTracking, AsksTheSessionToStopAndThePanelSaysSo) {
  ConsoleHarness h;
  fake::start_round_on_window(h);
  auto& panel = *h.world.views->panels.back();
  h.act([](Console& c, auto& cx) { c.on_end_click(cx); });
  EXPECT_TRUE(h.world.session->last().stop_requested());
  EXPECT_TRUE(h.c().ending);
  EXPECT_EQ(h.c().status, "正在结束记牌");
  EXPECT_TRUE(h.c().round && h.c().panel) << "both stay until the session has ended";
  // The panel has its own, shorter text; the controller's status is the longer one checked above.
  EXPECT_EQ(panel.models.back().status, "正在结束");
  // The round is still set, so a second call takes the same branch and changes nothing visible.
  h.act([](Console& c, auto& cx) { c.end_tracking(cx); });
  EXPECT_EQ(h.c().status, "正在结束记牌");
  EXPECT_TRUE(h.c().round);
}

TEST(SessionEvents, WhileEndingOnlyTheEndIsApplied) {
  ConsoleHarness h;
  h.world.prefs->stored.ai_enabled = true;
  fake::start_round_on_window(h);
  auto& round = h.world.session->last();
  auto& panel = *h.world.views->panels.back();
  h.act([](Console& c, auto& cx) { c.end_tracking(cx); });
  // Attached after end_tracking, so the redraw made by that call is not counted. The push count
  // below is taken at this point for the same reason.
  fake::NotifyCounter notified(h.t.app(), h.weak);
  const auto pushes = panel.models.size();
  // Five events that would each change something in a running round: the status, the snapshot, the
  // advice, the log and the availability.
  round.send_event(SessionEvent::Status{"连接中断"});
  round.send_event(SessionEvent::Snapshot{1, 2, tracking::GameSnapshot{}});
  round.send_event(SessionEvent::Advice{{tracking::AiAdviceState::Computing{}}});
  round.send_event(SessionEvent::Renewed{});
  round.send_event(SessionEvent::AiAvailability{false});
  round.end(std::nullopt, texts::kRoundStopped);
  ASSERT_TRUE(h.settle_until([&] { return !h.c().round; }));
  // The five dropped events return before the redraw and add 0; the end adds the single 1.
  EXPECT_EQ(notified.count(), 1);
  EXPECT_EQ(panel.models.size(), pushes) << "the panel closed without another push";
  EXPECT_FALSE(h.c().snapshot);
  EXPECT_TRUE(h.world.diagnostics->lines.empty());
  // Had the availability event been applied, this would be 0.
  EXPECT_EQ(h.c().ai_available, 2);
  EXPECT_EQ(h.c().status, "记牌已停止");
}

TEST(SessionEvents, TheEndAndItsCodes) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> code;
    std::string message;
    bool signed_out;
    bool resume;
    bool forced_check;
    bool error_line;
  };
  // The normal stop is the one row whose message equals the controller's own stop text, so it
  // alone leaves the earlier error in place. The row with code 42 shows that an unlisted code does
  // no more than set the error.
  const Case cases[] = {
      {"normal stop", {}, "记牌已停止", false, false, false, false},
      {"error without code", {}, "连接失败", false, false, false, true},
      {"1003", 1003, "登录已过期", true, false, false, true},
      {"1004", 1004, "账号在别处登录", true, false, false, true},
      {"10002", 10002, "会话仍在进行", false, true, false, true},
      {"10006", 10006, "请更新客户端", false, false, true, true},
      {"another code", 42, "服务繁忙", false, false, false, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ConsoleHarness h;
    h.world.prefs->stored.ai_enabled = true;
    fake::start_round_on_window(h);
    // The strip must be open first, or its closing below would prove nothing.
    ASSERT_TRUE(h.c().ai_strip);
    h.act([](Console& c, auto&) {
      // An earlier error with a text of its own tells a kept error from a replaced one.
      c.error = "之前的错误";
      c.account = control::AccountRecord{};
      c.account_menu_open = true;
    });
    EXPECT_TRUE(h.console_window()->minimized());
    // The test keeps its own hold on both views, so their released marks can still be read after
    // the controller has let them go.
    const auto panel = h.world.views->panels.back();
    const auto strip = h.world.views->strips.back();
    h.world.session->last().end(k.code, k.message);
    ASSERT_TRUE(h.settle_until([&] { return !h.c().round; }));
    // The end only starts the login's deletion and the release check, so their jobs have to run
    // before the calls are counted.
    h.run_jobs();
    EXPECT_FALSE(h.c().ending);
    EXPECT_FALSE(h.c().round_started);
    EXPECT_EQ(h.c().status, k.message);
    EXPECT_EQ(!h.c().session_id, k.signed_out);
    // The deletion follows the same two codes as the cleared session, 1003 and 1004.
    EXPECT_EQ(h.world.account->delete_calls, k.signed_out ? 1 : 0);
    if (k.signed_out) {
      // The menu of the account that is gone closes, so Tab moves again and the next login
      // does not find it open.
      EXPECT_FALSE(h.c().account_menu_open);
      h.act([](Console& c, auto& cx) { c.on_focus_next(cx); });
      EXPECT_TRUE(*h.c().focus_visible);
    }
    EXPECT_TRUE(h.c().account) << "the account record stays";
    EXPECT_EQ(h.c().resume_next, k.resume);
    EXPECT_EQ(h.world.update->checks.size(), k.forced_check ? 1u : 0u);
    EXPECT_EQ(h.c().update.dialog_open(), k.forced_check) << "a forced check opens the dialog";
    EXPECT_EQ(h.c().error, k.error_line ? k.message : "之前的错误");
    EXPECT_FALSE(h.c().panel);
    EXPECT_FALSE(h.c().ai_strip);
    EXPECT_TRUE(panel->released && strip->released);
    EXPECT_FALSE(h.console_window()->minimized()) << "the console comes back";
    // The tray is brought up to date after the round is released, so its last status is no longer
    // active.
    EXPECT_FALSE(h.world.tray->statuses().back().active);
  }
}

TEST(SessionEvents, ADeletionFailureAfterAnExpiredLoginIsIgnored) {
  ConsoleHarness h;
  fake::start_round_on_window(h);
  // Set before the end, because the expired login starts the deletion itself.
  h.world.account->delete_result = fail("钥匙串已锁定");
  h.world.session->last().end(1003, "登录已过期");
  ASSERT_TRUE(h.settle_until([&] { return !h.c().round; }));
  h.run_jobs();
  EXPECT_FALSE(h.c().session_id);
  // The error is still the session's message, so the failed deletion did not write over it.
  EXPECT_EQ(h.c().error, "登录已过期");
  // The next start asks for a login.
  h.act([](Console& c, auto& cx) { c.on_start_click(cx); });
  // Capture and frame are still good, so the click gets as far as the missing session and
  // remembers the start for after the login.
  EXPECT_TRUE(h.c().start_after_login);
}

TEST(SessionEvents, SnapshotsStatusesAdviceAndAvailability) {
  ConsoleHarness h;
  h.world.prefs->stored.ai_enabled = true;
  fake::start_round_on_window(h);
  auto follow = h.world.threads->follows.back();
  auto strip = h.world.views->strips.back();
  auto& panel = *h.world.views->panels.back();
  fake::NotifyCounter notified(h.t.app(), h.weak);
  const auto pushes = panel.models.size();

  send_and_settle(h, SessionEvent{SessionEvent::Snapshot{4, 9, std::nullopt}});
  EXPECT_FALSE(h.c().snapshot);
  // One push comes from the snapshot event and one from the marker status that follows it; the
  // redraws below add up to 2 in the same way.
  EXPECT_EQ(panel.models.size(), pushes + 2) << "an empty snapshot still pushes";
  EXPECT_EQ(notified.count(), 2);

  tracking::GameSnapshot s;
  // The 17 cards and the game count of 2 come back in the log line, the panel's round number and
  // the tray's tooltip.
  s.hand_cards.assign(17, 0);
  s.game_count = 2;
  send_and_settle(h, SessionEvent{SessionEvent::Snapshot{4, 9, s}});
  ASSERT_TRUE(h.c().snapshot);
  EXPECT_EQ(h.c().snapshot->game_count, 2u);
  EXPECT_EQ(h.world.diagnostics->lines.back(), "realtime 确认 4 · 状态 9 · 手牌 17 张");
  EXPECT_EQ(panel.models.back().round_number, 2u);
  EXPECT_EQ(h.world.tray->statuses().back().tooltip,
            "Vantorel · 记牌中 · 第 2 局 · 微信小游戏 斗地主");

  send_and_settle(h, SessionEvent{SessionEvent::Renewed{}});
  // The marker status writes no log line, so the last line is still that of the event under test.
  EXPECT_EQ(h.world.diagnostics->lines.back(), "realtime 已续期");

  const tracking::AiAdviceState advice{tracking::AiAdviceState::Message{"暂无建议"}};
  send_and_settle(h, SessionEvent{SessionEvent::Advice{advice}});
  EXPECT_EQ(h.c().ai_advice, advice);
  EXPECT_FALSE(follow->shared->contents().hidden);
  EXPECT_EQ(strip->states.back().first, advice);

  send_and_settle(h, SessionEvent{SessionEvent::AiAvailability{true}});
  EXPECT_EQ(h.c().ai_available, 1);
  h.act([](Console& c, auto&) { c.session_id = "sid"; });
  send_and_settle(h, SessionEvent{SessionEvent::AiAvailability{false}});
  EXPECT_EQ(h.c().ai_available, 0);
  EXPECT_FALSE(h.c().ai_strip);
  // The controller's link is gone by now. Its destructor set the stop flag, which the test can
  // read through its own share.
  EXPECT_TRUE(follow->stop->load());
  EXPECT_EQ(h.world.account->info_requests.size(), 1u) << "the account is asked again";
  // The strip was closed by the false before it, so a later true changes only the stored
  // availability.
  send_and_settle(h, SessionEvent{SessionEvent::AiAvailability{true}});
  EXPECT_FALSE(h.c().ai_strip) << "not reopened";
}

TEST(SessionEvents, AnOlderRoundsEventsNeverTouchANewerRound) {
  ConsoleHarness h;
  fake::start_round_on_window(h);
  auto& first = h.world.session->last();
  // The first session ends but, against its contract, keeps its queue open and speaks again.
  first.send_event(SessionEvent::Ended{std::nullopt, texts::kRoundStopped});
  ASSERT_TRUE(h.settle_until([&] { return !h.c().round; }));
  h.act([](Console& c, auto& cx) { c.start_tracking(cx); });
  ASSERT_EQ(h.world.session->rounds.size(), 2u);
  // This event carries the first round's serial, while the running round has a higher one, so the
  // controller ignores it. Applied, it would release the new round.
  first.send_event(SessionEvent::Ended{std::nullopt, "旧的会话"});
  send_and_settle(h, SessionEvent{SessionEvent::Status{"新的会话"}});
  EXPECT_TRUE(h.c().round);
}

TEST(SessionEvents, ThePumpEndsWithTheController) {
  ConsoleHarness h;
  fake::start_round_on_window(h);
  auto& round = h.world.session->last();
  h.t.app().close_window(h.window);
  h.t.run_until_idle();
  ASSERT_FALSE(h.alive());
  // No end was asked for here; the true comes from the destructor of the round handle, released
  // together with the controller.
  EXPECT_TRUE(round.stop_requested()) << "releasing the round asks it to stop";
  // Its next event finds the controller gone: the pump ends and lets go of the queue.
  round.send_event(SessionEvent::Status{"晚到的"});
  EXPECT_TRUE(h.settle_until([&] { return round.events.is_closed(); }));
}

}  // namespace
}  // namespace vantorel::console
