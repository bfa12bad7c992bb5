// The custom deck editor drawn from a real controller: its texts, how each chip looks for its
// count, which card kind each chip edits, and where the chips leave their bounds for the menu.

#include "console_view/custom_deck.h"

#include <gtest/gtest.h>

#include "console_view/testing/picker_states.h"
#include "console_view/testing/tree.h"
#include "widgets/testing/style_dump.h"

namespace vantorel::console_view {
namespace {

using testing::PickerFixture;
using widgets::testing::hex;

protocol::Selection custom(std::uint32_t people, std::uint32_t hand, bool auto_hand,
                           std::uint32_t bottom, std::uint32_t decks = 2) {
  protocol::Selection s = protocol::Selection::for_game("自定义").with_people(people);
  s.custom.decks = decks;
  for (std::size_t k = 0; k < s.custom.counts.size(); ++k)
    s.custom.counts[k] = k < 13 ? 4 * decks : decks;
  s.custom.hand = hand;
  s.custom.auto_hand = auto_hand;
  s.custom.bottom = bottom;
  return s;
}

TEST(CustomDeckTexts, TheSummaryCountsTheCardsNobodyIsDealt) {
  struct Case {
    protocol::Selection selection;
    std::string pool, hand;
  };
  const std::vector<Case> cases = {
      {custom(4, 27, true, 0), "共 108 张", "27 张 · 自动"},
      {custom(3, 17, false, 3), "共 108 张 · 54 张不发", "17 张"},
      {custom(3, 17, false, 3, 1), "共 54 张", "17 张"},
      // More dealt than the deck holds: nothing is left over, and the rule error says why.
      {custom(4, 40, false, 0), "共 108 张", "40 张"},
      {custom(4, 0, false, 0), "共 108 张 · 108 张不发", "0 张"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(custom_pool_text(c.selection), c.pool);
    EXPECT_EQ(hand_dropdown_text(c.selection.custom), c.hand);
  }
}

// The count line of a chip: its second text.
const ui::ElementNode* count_line(const ui::ElementNode& chip) {
  const ui::ElementNode* found = nullptr;
  int seen = 0;
  testing::visit(chip, [&](const ui::ElementNode& e) {
    if (e.kind == ui::ElementKind::text && seen++ == 1) found = &e;
  });
  return found;
}

TEST(CustomDeckChips, EachChipShowsItsKindAndHowManyOfItAreUsed) {
  struct Case {
    std::string chip;  // grid position 0 is the big joker, 14 the 3
    std::uint8_t kind;
    std::uint32_t count;
    std::string text;
    bool dashed;
    std::string background, count_color;
  };
  const std::vector<Case> cases = {
      {"rank0", 14, 2, "大2 张", false, "#FFFFFF", "#5F5E59"},
      {"rank1", 13, 1, "小1 张", false, "#FFFFFF", "#37352F"},
      {"rank12", 2, 0, "5不用", true, "#EFEEEB", "#5F5E59"},
      {"rank3", 11, 5, "A5 张", false, "#FFFFFF", "#37352F"},
      {"rank14", 0, 8, "38 张", false, "#FFFFFF", "#5F5E59"},
  };
  PickerFixture f;
  f.start([&](prefs::Prefs& p) {
    testing::select_custom(p);
    for (const Case& c : cases) p.selection.custom.counts[c.kind] = c.count;
  });
  for (const Case& c : cases) {
    const ui::ElementNode* chip = f.find(c.chip);
    ASSERT_NE(chip, nullptr) << c.chip;
    EXPECT_EQ(testing::texts(*chip), c.text) << c.chip;
    EXPECT_EQ(chip->frame.style.border_style == ui::BorderStyle::dashed, c.dashed) << c.chip;
    EXPECT_EQ(hex(chip->frame.style.background.color), c.background) << c.chip;
    const ui::ElementNode* line = count_line(*chip);
    ASSERT_NE(line, nullptr) << c.chip;
    EXPECT_EQ(hex(line->frame.style.text.color), c.count_color) << c.chip;

    // The chip opens the menu for its own kind, and leaves its bounds for it to stand by.
    ASSERT_TRUE(f.t.click(f.window(), c.chip));
    f.settle();
    ASSERT_TRUE(f.c().count_menu) << c.chip;
    EXPECT_EQ(f.c().count_menu->target, console::CountTarget::rank(c.kind)) << c.chip;
    const auto anchor = f.c().count_anchors.find(console::CountTarget::rank(c.kind));
    ASSERT_NE(anchor, f.c().count_anchors.end());
    EXPECT_EQ(*anchor->second, f.bounds(c.chip)) << c.chip;
    // An unused chip is drawn solid while its menu is open.
    EXPECT_EQ(f.find(c.chip)->frame.style.border_style, ui::BorderStyle::solid) << c.chip;
    ASSERT_TRUE(f.t.click(f.window(), c.chip));  // through the menu's backdrop: closes it
    f.settle();
    EXPECT_FALSE(f.c().count_menu) << c.chip;
  }
}

TEST(CustomDeckChips, AChosenNumberReachesTheChipTheSummaryAndTheAutomaticHand) {
  PickerFixture f;
  f.start(testing::select_custom);
  ASSERT_TRUE(f.t.click(f.window(), "rank12"));  // the 5
  f.settle();
  ASSERT_TRUE(f.t.click(f.window(), "count0"));
  f.settle();
  EXPECT_EQ(f.c().prefs.selection.custom.counts[2], 0u);
  EXPECT_EQ(testing::texts(*f.find("rank12")), "5不用");
  EXPECT_EQ(f.find("rank12")->frame.style.border_style, ui::BorderStyle::dashed);
  EXPECT_EQ(testing::texts(*f.find("hand")), "25 张 · 自动");  // 100 cards for 4 players
  EXPECT_NE(testing::texts(*f.find("game-picker")).find("共 100 张"), std::string::npos);
  EXPECT_FALSE(f.c().count_menu) << "closed by itself after the choice";
}

TEST(CustomDeckDropdowns, FillTheirRowAndAnchorTheHandAndBottomMenus) {
  PickerFixture f;
  f.start(testing::select_custom);
  for (auto [id, target] : {std::pair{"hand", console::CountTarget::hand()},
                            std::pair{"bottom", console::CountTarget::bottom()}}) {
    const ui::Bounds box = f.bounds(id);
    EXPECT_FLOAT_EQ(box.size.height, 30) << id;
    EXPECT_FLOAT_EQ(box.right(), 265) << id << " reaches the card's padding";
    ASSERT_TRUE(f.t.click(f.window(), id));
    f.settle();
    ASSERT_TRUE(f.c().count_menu);
    EXPECT_EQ(f.c().count_menu->target, target);
    EXPECT_EQ(*f.c().count_anchors.at(target), box);
    ASSERT_TRUE(f.t.click(f.window(), id));
    f.settle();
  }
}

}  // namespace
}  // namespace vantorel::console_view
