/*
 * Checks the panel record built from small hand-made rules and snapshots, and the seat lanes
 * beneath it, largely through tables of cases run in a loop. The helpers fill in the inputs and
 * pull one column out of the resulting seats for comparison. One demonstration game is shared, and
 * tests that need an unseen hand or a finished rank alter their own copy. A source refers to its
 * preferences, rules and snapshot without owning them, so these are kept in locals that outlive
 * it.
 */
#include "panel/panel_model.h"

#include <gtest/gtest.h>

namespace vantorel::panel {
namespace {

using tracking::CardCount;
using tracking::GameSnapshot;
using tracking::PlayRecord;

// The landlord's seat holds hand plus bottom cards and the others hold just the hand, which is
// where the expected cards left come from.
protocol::Rules rules_of(std::uint32_t players, std::uint32_t hand, std::uint32_t bottom) {
  protocol::Rules rules;
  rules.player_count = players;
  rules.hand_count = hand;
  rules.bottom_count = bottom;
  return rules;
}

// Each inner list is one play. An empty list is kept as an empty record, which lets tests check
// that the lanes leave it out.
std::vector<PlayRecord> plays(std::initializer_list<std::vector<std::int32_t>> cards) {
  std::vector<PlayRecord> out;
  for (const auto& c : cards) out.push_back(PlayRecord{c, 0});
  return out;
}

// The console's demonstration game: three players, the seat "上" took the bottom cards.
GameSnapshot demo_snapshot() {
  GameSnapshot s;
  // The model tests only whether the hand is empty, so seventeen equal cards do as a seen hand.
  s.hand_cards.assign(17, 0);
  s.prev_player_history = plays({{0, 0}, {5}, {8, 8, 8, 2}, {}, {11}});
  s.self_history = plays({{6, 6}, {9}, {}, {12}});
  s.next_player_history = plays({{1}, {7, 7}, {10, 10, 10, 4}, {2}, {6, 6}, {8}, {9, 9}});
  // Indexed by card type. Types 4 and 5 are already at 0, which the test on hidden ranks builds
  // on.
  const std::uint32_t counts[] = {1, 4, 4, 4, 0, 0, 2, 4, 1, 4, 1, 4, 3, 1, 1};
  // Entries go in by ascending type, so remaining_cards[12] is type 12; a later test relies on
  // that.
  for (std::int32_t kind = 0; kind < 15; ++kind) {
    s.remaining_cards.push_back(CardCount{kind, counts[kind]});
  }
  s.game_count = 3;
  // In the three-seat table 2 is the code of 上, 3 that of 我 and 4 that of 下.
  s.landlord_position = 2;
  s.status = 3;
  return s;
}

// The defaults stand for no round profile and no game state. The result points at the caller's
// objects, so they must live as long as it is used.
PanelSource source_of(const prefs::Prefs& prefs, const protocol::Rules* rules = nullptr,
                      const GameSnapshot* snapshot = nullptr) {
  PanelSource source(prefs);
  source.rules = rules;
  source.snapshot = snapshot;
  return source;
}

std::vector<std::string_view> labels(const PanelModel& model) {
  std::vector<std::string_view> out;
  for (const auto& seat : model.seats) out.push_back(seat.label);
  return out;
}

// Keeps the optionals, so an unknown number stays distinct from a real 0.
std::vector<std::optional<std::uint32_t>> cards_left(const PanelModel& model) {
  std::vector<std::optional<std::uint32_t>> out;
  for (const auto& seat : model.seats) out.push_back(seat.cards_left);
  return out;
}

TEST(PanelModel, SeatsAndCornerHeightByPlayerCount) {
  const prefs::Prefs prefs;
  // No snapshot is passed below, so the hand and bottom counts lead to no cards left; the player
  // count drives the expectations.
  const auto two = rules_of(2, 27, 0), three = rules_of(3, 17, 3), four = rules_of(4, 25, 8),
             five = rules_of(5, 10, 0), one = rules_of(1, 10, 0);
  struct Case {
    const char* name;
    const protocol::Rules* rules;
    std::vector<std::string_view> labels;
    // From three players on, each adds 18: 62, 80, 98. Two players get 60, not 44, so the step
    // doesn't extend downwards.
    float corner_height;
  } cases[] = {
      {"no profile", nullptr, {"上", "我", "下"}, 62},
      {"two players", &two, {"对", "我"}, 60},
      {"three players", &three, {"上", "我", "下"}, 62},
      {"four players", &four, {"上", "对", "我", "下"}, 80},
      // Any other count uses the three-seat table; the height still counts its players.
      {"five players", &five, {"上", "我", "下"}, 98},
      {"one player counts as two for the height", &one, {"上", "我", "下"}, 60},
  };
  for (const auto& c : cases) {
    // The checks go on after a failure, so the trace is what tells which case failed.
    SCOPED_TRACE(c.name);
    const PanelModel model = build_panel_model(source_of(prefs, c.rules));
    EXPECT_EQ(labels(model), c.labels);
    for (const auto& seat : model.seats) {
      EXPECT_TRUE(seat.plays.empty());
      EXPECT_EQ(seat.cards_left, std::nullopt);
    }
    EXPECT_EQ(model.remaining, std::nullopt);
    EXPECT_EQ(model.round_number, 0u);
    EXPECT_EQ(model.status, "等待手牌");
    EXPECT_EQ(model.corner_size.height, c.corner_height);
    // Unknown counts hide no rank, hence fifteen columns: 345 - 1 + 94 = 438, plus the lane width
    // from the preferences.
    EXPECT_EQ(model.corner_size.width, 15 * 23 - 1 + 94 + prefs.corner_lanes);
  }
}

// The snapshot carries a seen hand, full counts and round 3, so the empty result can only come
// from the missing rules.
TEST(PanelModel, SnapshotWithoutAProfileIsNotShown) {
  const prefs::Prefs prefs;
  const GameSnapshot snapshot = demo_snapshot();
  const PanelModel model = build_panel_model(source_of(prefs, nullptr, &snapshot));
  EXPECT_EQ(model.remaining, std::nullopt);
  EXPECT_EQ(model.round_number, 0u);
  for (const auto& seat : model.seats) EXPECT_TRUE(seat.plays.empty());
}

TEST(PanelModel, DemonstrationGame) {
  prefs::Prefs prefs;
  // This value and the rack-only switch differ from PanelModel's defaults, so the checks below
  // fail if either isn't copied.
  prefs.opacity = 0.7f;
  prefs.corner_rack_only = true;
  const auto rules = rules_of(3, 17, 3);
  const GameSnapshot snapshot = demo_snapshot();
  PanelSource source = source_of(prefs, &rules, &snapshot);
  source.capture_status = CaptureStatus::WindowFrames;
  const PanelModel model = build_panel_model(source);
  // An assertion, because the lines below index up to seat 2 and must not run on a shorter list.
  ASSERT_EQ(model.seats.size(), 3u);
  // Five plays give four texts, as the empty one is dropped. Type 0 prints as 3, so {8, 8, 8, 2}
  // becomes JJJ5.
  EXPECT_EQ(model.seats[0].plays, (std::vector<std::string>{"33", "8", "JJJ5", "A"}));
  EXPECT_EQ(model.seats[1].plays, (std::vector<std::string>{"99", "Q", "2"}));
  // Type 7 prints as the two characters 10, so a pair of them reads 1010.
  EXPECT_EQ(model.seats[2].plays,
            (std::vector<std::string>{"4", "1010", "KKK7", "5", "99", "J", "QQ"}));
  // "上" is the landlord: 17 + 3 − 8; "我" 17 − 4; "下" 17 − 13.
  EXPECT_EQ(cards_left(model), (std::vector<std::optional<std::uint32_t>>{12, 13, 4}));
  EXPECT_EQ(model.remaining, (board::RankCounts{1, 4, 4, 4, 0, 0, 2, 4, 1, 4, 1, 4, 3, 1, 1}));
  EXPECT_EQ(model.round_number, 3u);
  EXPECT_EQ(model.status, "记牌中");
  EXPECT_EQ(model.status_tone, Tone::Good);
  EXPECT_EQ(model.recognition, "识别正常");
  EXPECT_EQ(model.notice, std::nullopt);
  EXPECT_EQ(model.title, prefs.selection.label());
  EXPECT_EQ(model.opacity, 0.7f);
  EXPECT_TRUE(model.rack_only);
  EXPECT_FALSE(model.hide_finished);
}

TEST(PanelModel, CountsFromTheRemainingCards) {
  const prefs::Prefs prefs;
  const auto rules = rules_of(3, 17, 3);
  GameSnapshot known;
  // One card is enough for the hand to count as seen; remaining_cards stays empty on purpose for
  // the first case.
  known.hand_cards = {3};
  GameSnapshot duplicates = known;
  // Traced: type 5 gets 2 and is then overwritten with 3, not summed to 5; 15 and -1 lie just
  // outside the range and are skipped; 14 is the highest type accepted.
  duplicates.remaining_cards = {{5, 2}, {15, 9}, {-1, 9}, {5, 3}, {14, 1}};
  board::RankCounts expected{};
  expected[5] = 3;
  expected[14] = 1;
  // The counts stay in this snapshot, so the empty hand alone must hold them back.
  GameSnapshot hand_unknown = demo_snapshot();
  hand_unknown.hand_cards.clear();

  struct Case {
    const char* name;
    const GameSnapshot* snapshot;
    // An optional holding fifteen zeros and an empty optional are different results here, and the
    // status text follows the difference.
    std::optional<board::RankCounts> remaining;
    const char* status;
  } cases[] = {
      {"hand seen, nothing listed: fifteen zeros", &known, board::RankCounts{}, "记牌中"},
      {"later entry wins, kinds outside 0..14 ignored", &duplicates, expected, "记牌中"},
      {"own hand not seen yet", &hand_unknown, std::nullopt, "等待手牌"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PanelModel model = build_panel_model(source_of(prefs, &rules, c.snapshot));
    EXPECT_EQ(model.remaining, c.remaining);
    EXPECT_EQ(model.status, c.status);
  }
}

TEST(PanelModel, PlaysListedButNoCountsBeforeTheOwnHand) {
  const prefs::Prefs prefs;
  const auto rules = rules_of(3, 17, 3);
  GameSnapshot snapshot = demo_snapshot();
  snapshot.hand_cards.clear();
  const PanelModel model = build_panel_model(source_of(prefs, &rules, &snapshot));
  // The plays are known but the cards left are withheld, since they depend on the own hand having
  // been seen.
  EXPECT_EQ(cards_left(model),
            (std::vector<std::optional<std::uint32_t>>{std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(model.seats[0].plays.size(), 4u);
  // The round number needs just rules and a snapshot, so it shows before the hand does.
  EXPECT_EQ(model.round_number, 3u);
}

TEST(SeatLanes, CardsLeftNeverWrapBelowZero) {
  const auto rules = rules_of(3, 17, 3);
  GameSnapshot snapshot;
  // Code 3 makes 我 the landlord, so the middle lane starts from 20 cards and the outer ones from
  // 17.
  snapshot.landlord_position = 3;
  snapshot.self_history = plays({{0, 1, 2, 3, 4}, {}, {5, 5}});
  // Parentheses make 18 copies of card 0; braces would make a two-card play. An unsigned 17 - 18
  // would wrap to 4294967295, where 0 is expected.
  snapshot.prev_player_history = plays({std::vector<std::int32_t>(18, 0)});
  snapshot.next_player_history = plays({std::vector<std::int32_t>(17, 1)});
  // Called directly with counts marked as known, because this snapshot has no hand and the model
  // would pass false.
  const auto lanes = build_seat_lanes(seat_table(&rules), snapshot, rules, true);
  ASSERT_EQ(lanes.size(), 3u);
  EXPECT_EQ(lanes[1].cards_left, 13u);  // 17 + 3 − 5 − 2; the empty play counts nothing
  EXPECT_EQ(lanes[1].plays, (std::vector<std::string>{"34567", "88"}));
  EXPECT_EQ(lanes[0].cards_left, 0u);  // played more than it holds
  EXPECT_EQ(lanes[2].cards_left, 0u);  // played exactly its hand
}

TEST(SeatLanes, LandlordSeatByCode) {
  struct Case {
    const char* name;
    std::uint32_t players;
    std::int32_t landlord;
    // In table order: 对, 我 for two players, 上, 我, 下 for three and 上, 对, 我, 下 for four. The code of
    // a seat depends on the table: 对 is 1 among two players but 0 among four.
    std::vector<std::optional<std::uint32_t>> expected;
  } cases[] = {
      {"two players, 对 took the bottom", 2, 1, {13, 10}},
      {"three players, 下 took it", 3, 4, {10, 10, 13}},
      {"four players, 对 has code 0", 4, 0, {10, 13, 10, 10}},
      {"four players, 上", 4, 2, {13, 10, 10, 10}},
      {"a negative code names no seat", 3, -2, {10, 10, 10}},
      {"a code no seat has", 2, 3, {10, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Nobody has played, so a lane shows 10, or 10 + 3 = 13 for the seat that took the bottom.
    const auto rules = rules_of(c.players, 10, 3);
    GameSnapshot snapshot;
    snapshot.landlord_position = c.landlord;
    std::vector<std::optional<std::uint32_t>> left;
    for (const auto& lane : build_seat_lanes(seat_table(&rules), snapshot, rules, true)) {
      left.push_back(lane.cards_left);
    }
    EXPECT_EQ(left, c.expected);
  }
}

TEST(PanelModel, StatusNoticeAndRecognitionPrecedence) {
  const prefs::Prefs prefs;
  const auto rules = rules_of(3, 17, 3);
  const GameSnapshot snapshot = demo_snapshot();
  // Both notices are spelled out again here, so a change of wording in the model fails the test.
  const char* kNetwork = "网络中断，正在恢复同一会话。数字可能已过期。";
  const char* kClosed = "牌桌窗口已关闭，记牌已暂停";
  // Status, notice and recognition are expected separately because each has its own order of
  // precedence. With a lost connection and a closed window, status and notice speak of the network
  // while recognition still reports the capture.
  struct Case {
    const char* name;
    // The snapshot includes a seen hand, so this switch decides between 记牌中 and 等待手牌 when nothing
    // ranks higher.
    bool with_snapshot;
    std::string_view status_line;
    bool ending;
    CaptureStatus capture;
    const char* status;
    Tone status_tone;
    std::optional<std::string> notice;
    Tone notice_tone;
    const char* recognition;
    Tone recognition_tone;
    bool network_lost;
  } cases[] = {
      {"ending wins over a lost connection", true, "连接中断，正在恢复本局", true,
       CaptureStatus::WindowFrames, "正在结束", Tone::Warn, kNetwork, Tone::Warn, "识别正常",
       Tone::Good, true},
      {"lost connection wins over a closed window", true, "连接中断，正在恢复本局", false,
       CaptureStatus::Closed, "恢复连接中", Tone::Warn, kNetwork, Tone::Warn, "采集中断",
       Tone::Alert, true},
      {"failed capture", true, "", false, CaptureStatus::Failed, "记牌中", Tone::Good, kClosed,
       Tone::Alert, "采集中断", Tone::Alert, false},
      {"ending without a snapshot", false, "", true, CaptureStatus::Idle, "正在结束", Tone::Warn,
       std::nullopt, Tone::Good, "等候画面", Tone::Warn, false},
      {"waiting for the first frame", false, "记牌已连接", false, CaptureStatus::WaitingFirstFrame,
       "等待手牌", Tone::Good, std::nullopt, Tone::Good, "等候画面", Tone::Warn, false},
      {"picture frames", true, "", false, CaptureStatus::PictureFrames, "记牌中", Tone::Good,
       std::nullopt, Tone::Good, "识别正常", Tone::Good, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PanelSource source = source_of(prefs, &rules, c.with_snapshot ? &snapshot : nullptr);
    source.status = c.status_line;
    source.ending = c.ending;
    source.capture_status = c.capture;
    const PanelModel model = build_panel_model(source);
    EXPECT_EQ(model.status, c.status);
    EXPECT_EQ(model.status_tone, c.status_tone);
    EXPECT_EQ(model.notice, c.notice);
    // The tone means something only beside a notice, so it is left unchecked without one.
    if (c.notice) {
      EXPECT_EQ(model.notice_tone, c.notice_tone);
    }
    EXPECT_EQ(model.recognition, c.recognition);
    EXPECT_EQ(model.recognition_tone, c.recognition_tone);
    EXPECT_EQ(model.network_lost, c.network_lost);
  }
}

TEST(PanelModel, HiddenFinishedRanksNarrowTheCornerAndTheColumnCount) {
  prefs::Prefs prefs;
  // Fixed so the widths can be worked out: 638 with fifteen columns, 569 with twelve.
  prefs.corner_lanes = 200;
  const auto rules = rules_of(3, 17, 3);
  GameSnapshot snapshot = demo_snapshot();
  snapshot.remaining_cards[12].count = 0;  // three kinds at 0: 4, 5 and 12

  // The source refers to prefs and snapshot, so the changes made to both further down reach it
  // without building it again.
  const PanelSource source = source_of(prefs, &rules, &snapshot);
  EXPECT_EQ(panel_column_count(source), 15u);
  EXPECT_EQ(build_panel_model(source).corner_size.width, 15 * 23 - 1 + 94 + 200);

  prefs.hide_finished = true;
  // Three of the fifteen types are at 0, leaving 12.
  EXPECT_EQ(panel_column_count(source), 12u);
  const PanelModel model = build_panel_model(source);
  EXPECT_EQ(model.corner_size.width, 12 * 23 - 1 + 94 + 200);
  EXPECT_TRUE(model.hide_finished);

  // Unknown counts show every column whatever the switch says.
  snapshot.hand_cards.clear();
  EXPECT_EQ(panel_column_count(source), 15u);
  // Hiding is still switched on here, but without rules there are no counts to hide by.
  EXPECT_EQ(panel_column_count(PanelSource(prefs)), 15u);
}

TEST(NetworkLost, TheSessionsStatusLines) {
  EXPECT_TRUE(is_network_lost("连接中断，正在恢复本局"));
  // The marker may stand anywhere in the line, with text before and after it.
  EXPECT_TRUE(is_network_lost("记牌连接中断（server_drain）"));
  // Contains the marker's first character but not the whole marker, so it must not match.
  EXPECT_FALSE(is_network_lost("记牌中"));
  EXPECT_FALSE(is_network_lost(""));
}

}  // namespace
}  // namespace vantorel::panel
