/*
 * Drives the flow through its public calls with made-up offers and outcomes, without threads,
 * network or files. Helpers build the offers, the three kinds of check result and a flow already
 * brought to a given state. Table tests then cover when a check starts, what its result does and
 * what installing means, while the single-scenario tests follow generations, percent steps, the
 * mandatory flag and the cancel handle. Several tests take a ticket or generation from one call
 * and feed it to a later one, so their order of calls matters.
 */
#include "update/update_flow.h"

#include <gtest/gtest.h>

#include "update/download_client.h"
#include "update/update_texts.h"

namespace vantorel::update {
namespace {

namespace fs = std::filesystem;

// Equal arguments give equal offers, and the version alone makes two offers differ, which the
// same-offer and newer-offer rows depend on. The digest has the required form of 64 lowercase hex
// digits. With the default size of 1000, one percent is 10 bytes.
UpdateOffer offer(std::int64_t version, std::uint64_t size = 1000) {
  return UpdateOffer{
      version, "0.1." + std::to_string(version), "notes", std::string(64, 'c'), size, "/download"};
}
CheckResult found(std::int64_t version, bool mandatory) {
  return std::optional<FoundOffer>(FoundOffer{offer(version), mandatory});
}
// A successful result around an empty optional, unlike check_error, which holds no result at all.
// The flow treats the two differently: this one can reset the state to Idle, an error cannot.
CheckResult nothing_newer() { return std::optional<FoundOffer>(); }
CheckResult check_error() {
  // The context is added around the cause, so the full text reads context first and cause second.
  return std::unexpected(
      control::ApiError::transport(Error("连接被拒绝").context("无法连接账号或记牌服务")));
}

enum class Start { idle, downloading, ready, failed };

// A flow in `start` for release 19 with `mandatory`, reached the way the program reaches it.
UpdateFlow flow_in(Start start, bool mandatory = false) {
  UpdateFlow flow;
  if (start == Start::idle) return flow;
  // The API flag is true and the flow is Idle, so a start is certain and its generation can be
  // read below. A mandatory download also opens the dialog, which the expected dialog values rely
  // on.
  auto begun = flow.download_update(offer(19), mandatory, true);
  if (start == Start::downloading) return flow;
  const std::uint64_t generation = begun.start->generation;
  if (start == Start::ready) {
    flow.apply_download_result(generation, fs::path("/u/Vantorel-Setup-19.exe"));
  } else {
    flow.apply_download_result(generation, fail("安装包校验失败"));
  }
  if (!mandatory) flow.close_dialog();
  return flow;
}

std::uint64_t generation_of(const UpdateFlow& flow) {
  const auto* downloading = flow.state().get<UpdateState::Downloading>();
  // Zero stands for no running download. Real generations begin at 1, so a download started from
  // Idle, Ready or Failed differs from the value read before it.
  return downloading ? downloading->generation : 0;
}

TEST(UpdateFlow, BuildBelowOneNeverChecks) {
  for (std::int64_t build : {0, -5}) {
    for (bool forced : {false, true}) {
      // Starts from Ready because that state can hold the mandatory flag. In Idle the flag reads
      // false even after a forced check, so a build number that slipped through would not show
      // there.
      UpdateFlow flow = flow_in(Start::ready);
      auto start = flow.check_update(forced, true, build);
      EXPECT_FALSE(start.changed);
      EXPECT_FALSE(start.run.has_value());
      EXPECT_FALSE(flow.dialog_open());
      EXPECT_FALSE(flow.state().mandatory());
    }
  }
}

TEST(UpdateFlow, WhenAChecksStarts) {
  struct Case {
    Start start;
    bool forced, has_api;
    bool runs, mandatory, dialog;
  };
  // The last three values are the expected ticket, mandatory flag and dialog flag. A forced check
  // in Idle opens the dialog but has no update to make mandatory. In Downloading it gets no
  // ticket, yet both flags are set; the same holds for Ready without an API client.
  const Case cases[] = {
      {Start::idle, false, true, true, false, false},
      {Start::idle, true, true, true, false, true},
      {Start::idle, true, false, false, false, true},
      {Start::idle, false, false, false, false, false},
      {Start::downloading, false, true, false, false, false},
      {Start::downloading, true, true, false, true, true},
      {Start::ready, false, true, true, false, false},
      {Start::ready, true, false, false, true, true},
      {Start::failed, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << static_cast<int>(c.start) << " forced " << c.forced << " api " << c.has_api);
    UpdateFlow flow = flow_in(c.start);
    // Build 18 is just below release 19, but check_update only requires the number to be at least
    // 1; comparing versions is not its job.
    auto start = flow.check_update(c.forced, c.has_api, 18);
    EXPECT_EQ(start.run.has_value(), c.runs);
    if (start.run) {
      EXPECT_EQ(start.run->forced, c.forced);
    }
    EXPECT_EQ(flow.state().mandatory(), c.mandatory);
    EXPECT_EQ(flow.dialog_open(), c.dialog);
    // An open flag in Idle has no offer to draw, so a forced check there gives dialog_open without
    // dialog_shown.
    EXPECT_EQ(flow.dialog_shown(), c.dialog && c.start != Start::idle);
    // The build number is valid in each row, so a forced check reports a change even when no check
    // runs, and an unforced one reports none.
    EXPECT_EQ(start.changed, c.forced);
  }
}

// The state table of a check's result, row by row.
TEST(UpdateFlow, ApplyingACheckResult) {
  enum class Want { idle, downloading, ready, failed };
  struct Case {
    const char* name;
    Start start;
    bool start_mandatory;
    bool forced;
    CheckResult result;
    Want want;
    std::int64_t version;  // of the resulting state's offer
    bool mandatory, clean, download, dialog, error_line;
  };
  // No row starts in Downloading, since check_update would give no ticket there. A forced row
  // first passes through check_update, which is why a ready update turns mandatory even when the
  // check then fails or finds nothing. In the failed mandatory row the new offer is not mandatory
  // itself; it inherits the flag from the old state, and the dialog stays open with it.
  const Case cases[] = {
      {"idle, nothing newer", Start::idle, false, false, nothing_newer(), Want::idle, 0, false,
       true, false, false, false},
      {"ready, nothing newer", Start::ready, false, false, nothing_newer(), Want::idle, 0, false,
       true, false, false, false},
      {"failed, nothing newer", Start::failed, true, false, nothing_newer(), Want::idle, 0, false,
       true, false, false, false},
      {"ready, forced, nothing newer", Start::ready, false, true, nothing_newer(), Want::ready, 19,
       true, false, false, true, false},
      {"idle, forced, nothing newer", Start::idle, false, true, nothing_newer(), Want::idle, 0,
       false, false, false, false, false},
      {"idle, error", Start::idle, false, false, check_error(), Want::idle, 0, false, false, false,
       false, true},
      {"idle, forced, error", Start::idle, false, true, check_error(), Want::idle, 0, false, false,
       false, false, true},
      {"ready, forced, error", Start::ready, false, true, check_error(), Want::ready, 19, true,
       false, false, true, true},
      {"idle, offer", Start::idle, false, false, found(19, false), Want::downloading, 19, false,
       false, true, false, false},
      {"idle, mandatory offer", Start::idle, false, false, found(19, true), Want::downloading, 19,
       true, false, true, true, false},
      {"idle, forced, offer", Start::idle, false, true, found(19, false), Want::downloading, 19,
       true, false, true, true, false},
      {"failed mandatory, offer", Start::failed, true, false, found(19, false), Want::downloading,
       19, true, false, true, true, false},
      {"ready, same offer", Start::ready, false, false, found(19, false), Want::ready, 19, false,
       false, false, false, false},
      {"ready mandatory, same offer", Start::ready, true, false, found(19, false), Want::ready, 19,
       true, false, false, true, false},
      {"ready, newer offer", Start::ready, false, false, found(20, false), Want::downloading, 20,
       false, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateFlow flow = flow_in(c.start, c.start_mandatory);
    auto start = flow.check_update(c.forced, true, 18);
    // Has to stop the test on failure, because the ticket is dereferenced below.
    ASSERT_TRUE(start.run.has_value());
    // Taken before the result is applied, so that the downloading rows can tell a new generation
    // from the old value.
    const std::uint64_t before = generation_of(flow);
    auto applied = flow.apply_check_result(*start.run, c.result, true);
    EXPECT_EQ(applied.clean_folder, c.clean);
    EXPECT_EQ(applied.download.has_value(), c.download);
    EXPECT_EQ(applied.error_line.has_value(), c.error_line);
    if (applied.error_line) {
      // Checks the fixed prefix, then the outer context, then the cause, in that order.
      EXPECT_EQ(*applied.error_line, "检查更新失败：无法连接账号或记牌服务: 连接被拒绝");
    }
    const UpdateState& s = flow.state();
    switch (c.want) {
      case Want::idle:
        EXPECT_TRUE(s.is_idle());
        break;
      case Want::downloading:
        ASSERT_TRUE(s.is<UpdateState::Downloading>());
        EXPECT_EQ(s.get<UpdateState::Downloading>()->downloaded, 0u);
        EXPECT_NE(generation_of(flow), before);
        ASSERT_TRUE(applied.download.has_value());
        // The start request and the state need the same generation, or the progress and result of
        // this download would be ignored.
        EXPECT_EQ(applied.download->generation, generation_of(flow));
        EXPECT_EQ(applied.download->offer, *s.offer());
        break;
      case Want::ready:
        ASSERT_TRUE(s.is<UpdateState::Ready>());
        // The path from flow_in is still there, so the installer already fetched was kept.
        EXPECT_EQ(s.get<UpdateState::Ready>()->path, fs::path("/u/Vantorel-Setup-19.exe"));
        break;
      case Want::failed:
        EXPECT_TRUE(s.is<UpdateState::Failed>());
        break;
    }
    // Version 0 marks the rows that end in Idle, where there is no offer to read.
    if (c.version != 0) {
      EXPECT_EQ(s.offer()->version_code, c.version);
    }
    EXPECT_EQ(s.mandatory(), c.mandatory);
    EXPECT_EQ(flow.dialog_open(), c.dialog);
  }
}

// A check that was already under way when a download began changes nothing of it: no second
// download, no folder emptied under it, whatever the check brings.
TEST(UpdateFlow, OneDownloadAtATime) {
  // A newer release, the same release now mandatory, and nothing newer would each act differently
  // on an idle flow. Here the running download makes apply_check_result return before it looks at
  // the offer or resets the state.
  for (const CheckResult& result : {found(20, false), found(19, true), nothing_newer()}) {
    UpdateFlow flow;
    // The ticket has to be taken before the download begins, because check_update gives none while
    // one runs.
    auto early = flow.check_update(false, true, 18);
    ASSERT_TRUE(early.run.has_value());
    auto begun = flow.download_update(offer(19), false, true);
    ASSERT_TRUE(begun.start.has_value());
    auto applied = flow.apply_check_result(*early.run, result, true);
    EXPECT_FALSE(applied.download.has_value());
    EXPECT_FALSE(applied.clean_folder);
    ASSERT_TRUE(flow.state().is<UpdateState::Downloading>());
    EXPECT_EQ(generation_of(flow), begun.start->generation);
    EXPECT_EQ(flow.state().offer()->version_code, 19);

    // Asking for a download while one runs starts none either.
    auto again = flow.download_update(offer(21), true, true);
    EXPECT_FALSE(again.start.has_value());
    // The refused request still leaves its mark: its mandatory flag moves to the running download,
    // while its offer of release 21 is dropped and release 19 goes on.
    EXPECT_TRUE(flow.state().mandatory());
    EXPECT_EQ(flow.state().offer()->version_code, 19);
  }
}

TEST(UpdateFlow, ProgressShowsWholePercentsOfItsOwnDownload) {
  UpdateFlow flow;
  auto begun = flow.download_update(offer(19, 1000), false, true);
  const std::uint64_t generation = begun.start->generation;
  std::vector<std::uint64_t> seen;
  // With 1000 bytes, 5 and 9 are 0 percent, equal to the starting value, so nothing is reported.
  // 10 gives 1 percent, 15 is still 1, and 20 gives 2. The stored count moves only with the
  // percent, hence 10 and 20.
  for (std::uint64_t total : {5, 9, 10, 15, 20}) {
    if (flow.apply_progress(generation, total)) {
      seen.push_back(flow.state().get<UpdateState::Downloading>()->downloaded);
    }
  }
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{10, 20}));
  // 900 bytes would be 90 percent, but the generation does not match, so neither the percent nor
  // the stored count moves.
  EXPECT_FALSE(flow.apply_progress(generation + 1, 900));
  EXPECT_EQ(flow.state().get<UpdateState::Downloading>()->downloaded, 20u);

  UpdateFlow empty;
  // A size of 0 is counted as 1, so a single byte gives 100 percent instead of a division by zero.
  auto zero = empty.download_update(offer(19, 0), false, true);
  EXPECT_TRUE(empty.apply_progress(zero.start->generation, 1));
  EXPECT_EQ(empty.state().get<UpdateState::Downloading>()->downloaded, 1u);
}

TEST(UpdateFlow, DownloadResultsOfTheRunningDownloadOnly) {
  UpdateFlow flow;
  auto first = flow.download_update(offer(19), false, true);
  const std::uint64_t generation = first.start->generation;
  // A foreign generation is refused before its path is looked at, and the download keeps running.
  EXPECT_FALSE(flow.apply_download_result(generation + 7, fs::path("/u/other.exe")));
  EXPECT_TRUE(flow.state().is<UpdateState::Downloading>());
  // A forced check while it runs makes it mandatory and opens the dialog.
  auto forced = flow.check_update(true, true, 18);
  // No ticket is given during a download, though the mandatory flag and the dialog are set all the
  // same.
  EXPECT_FALSE(forced.run.has_value());
  EXPECT_TRUE(flow.apply_download_result(generation, fs::path("/u/Vantorel-Setup-19.exe")));
  const auto* ready = flow.state().get<UpdateState::Ready>();
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(ready->path, fs::path("/u/Vantorel-Setup-19.exe"));
  // The flag was set on the Downloading state after the start; apply_download_result has to carry
  // it over to Ready.
  EXPECT_TRUE(ready->mandatory);
  EXPECT_TRUE(flow.dialog_shown());
  // The same result again, or a late one, changes nothing any more.
  EXPECT_FALSE(flow.apply_download_result(generation, fail("更新下载中断")));
  EXPECT_TRUE(flow.state().is<UpdateState::Ready>());

  UpdateFlow failing;
  auto second = failing.download_update(offer(19), false, true);
  Error cause = Error("连接被重置").context("更新下载中断");
  // A failure with the right generation is still a state change, so the call returns true just as
  // a success does.
  EXPECT_TRUE(failing.apply_download_result(second.start->generation, std::unexpected(cause)));
  const auto* failed = failing.state().get<UpdateState::Failed>();
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->message, "更新下载中断: 连接被重置");
  // A download that is not mandatory ends quietly.
  EXPECT_FALSE(failing.dialog_open());
}

TEST(UpdateFlow, Installing) {
  struct Case {
    const char* name;
    Start start;
    bool round_running, has_api;
    bool launches, retries;
  };
  // Launching needs only the installer on disk, so a missing client does not stop it; a retry is a
  // download and does need one. A running round blocks both.
  const Case cases[] = {
      {"ready", Start::ready, false, true, true, false},
      {"ready without a client", Start::ready, false, false, true, false},
      {"ready during a round", Start::ready, true, true, false, false},
      {"failed", Start::failed, false, true, false, true},
      {"failed during a round", Start::failed, true, true, false, false},
      {"failed without a client", Start::failed, false, false, false, false},
      {"idle", Start::idle, false, true, false, false},
      {"downloading", Start::downloading, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Mandatory from the start, so that the retry row can show the flag surviving the step from
    // Failed to Downloading.
    UpdateFlow flow = flow_in(c.start, true);
    // A full copy, because install_update may replace the state. The launch rows are compared with
    // it too: asking for a launch leaves the update Ready until its outcome is reported.
    const UpdateState before = flow.state();
    auto request = flow.install_update(c.round_running, c.has_api);
    EXPECT_EQ(request.launch.has_value(), c.launches);
    EXPECT_EQ(request.retry.start.has_value(), c.retries);
    if (request.launch) {
      EXPECT_EQ(request.launch->path, fs::path("/u/Vantorel-Setup-19.exe"));
      EXPECT_EQ(request.launch->offer, offer(19));
    }
    if (c.retries) {
      const auto* downloading = flow.state().get<UpdateState::Downloading>();
      ASSERT_NE(downloading, nullptr);
      EXPECT_EQ(downloading->offer, offer(19));
      EXPECT_TRUE(downloading->mandatory);
      // The generation handed out has to be the one in the state, or attach_download would cancel
      // the retry's handle at once.
      EXPECT_EQ(request.retry.start->generation, downloading->generation);
    } else {
      EXPECT_EQ(flow.state(), before);
    }
  }

  UpdateFlow started = flow_in(Start::ready);
  // An empty result means the installer started. That returns false and keeps Ready, so the same
  // flow can then be used for the failing start.
  EXPECT_FALSE(started.apply_launch_result({}));
  EXPECT_TRUE(started.state().is<UpdateState::Ready>());
  EXPECT_TRUE(started.apply_launch_result(
      fail(Error("Exec format error").context(std::string(texts::kCannotLaunch)))));
  const auto* failed = started.state().get<UpdateState::Failed>();
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->message, "无法启动安装程序: Exec format error");
  // The offer moves into the Failed state, which lets a later install_update download the same
  // release again.
  EXPECT_EQ(failed->offer, offer(19));
}

TEST(UpdateFlow, MandatoryLastsUntilIdle) {
  UpdateFlow flow = flow_in(Start::ready, true);
  auto timer = flow.check_update(false, true, 18);
  // An unforced check with nothing newer resets even a mandatory update to Idle, dropping the flag
  // and closing the dialog together.
  flow.apply_check_result(*timer.run, nothing_newer(), true);
  EXPECT_TRUE(flow.state().is_idle());
  EXPECT_FALSE(flow.dialog_shown());
  flow.close_dialog();
  auto later = flow.check_update(false, true, 18);
  // Release 20 is not mandatory and Idle left nothing to inherit, so the new download starts
  // without the flag and without opening the dialog.
  flow.apply_check_result(*later.run, found(20, false), true);
  EXPECT_FALSE(flow.state().mandatory());
  EXPECT_FALSE(flow.dialog_open());
}

TEST(UpdateFlow, DroppingTheFlowCancelsItsDownload) {
  // The test keeps its own share of the handle, so it can still be read after the flow is gone.
  auto cancel = std::make_shared<TransferCancel>();
  {
    UpdateFlow flow;
    auto begun = flow.download_update(offer(19), false, true);
    flow.attach_download(begun.start->generation, cancel);
    // The move passes the handle on and leaves the source's null. The check that follows shows
    // that moving alone cancels nothing; the cancel comes when the new owner leaves the block.
    UpdateFlow moved = std::move(flow);
    EXPECT_FALSE(cancel->cancelled());
  }
  EXPECT_TRUE(cancel->cancelled());

  // A handle for a download that is no longer the flow's is cancelled at once.
  UpdateFlow flow;
  auto stale = std::make_shared<TransferCancel>();
  // This flow is Idle, so generation 3 matches no download and the handle is cancelled instead of
  // stored.
  flow.attach_download(3, stale);
  EXPECT_TRUE(stale->cancelled());
}

}  // namespace
}  // namespace vantorel::update
