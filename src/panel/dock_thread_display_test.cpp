// The dock thread on a real display: a game window of another process, a panel window of ours,
// the window manager between them, and the user's keyboard and pointer through XTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "panel/dock_target.h"
#include "panel/dock_thread.h"
#include "panel/physical_px.h"
#include "platform/linux/x11_init.h"
#include "support/x_probe/x_probe.h"
#include "support/x_test_client/x_test_client_process.h"

namespace vantorel::platform {
// GoogleTest finds this printer by argument-dependent lookup, so it has to live in ScreenRect's
// own namespace. Without it a failed comparison would not show readable coordinates.
inline void PrintTo(const ScreenRect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}
}  // namespace vantorel::platform

namespace vantorel::panel {
namespace {

using namespace std::chrono_literals;
using platform::ScreenRect;
using test_support::ProbeRect;
using test_support::wait_until;
using test_support::XProbe;
using test_support::XTestClientProcess;

// The probe gives an origin and a size while dock_target gives edges; converting here lets the two
// be compared with ==.
ScreenRect rect_of(const ProbeRect& r) {
  return ScreenRect::from_size(r.x, r.y, r.width, r.height);
}

// Each test calls start() and then watches the panel through the probe, apart from the dock
// thread's own connection. A test that calls start() again must first stop the thread, drop the
// game, destroy the panel and replace the queue, whose sender has moved into the thread.
class DockThreadDisplayTest : public ::testing::Test {
 protected:
  // The suite's setup runs before the first fixture is constructed, and so before its probe_
  // member exists.
  static void SetUpTestSuite() { platform::linux_x11::init_threads(); }
  void SetUp() override { ASSERT_TRUE(probe_.connected()); }
  // The stop pointer is null when start() gave up before spawning. Setting the flag does not wait
  // for the detached thread, which may still finish a tick afterwards.
  void TearDown() override {
    if (dock_.stop) dock_.stop->store(true);
  }

  // Opens the game and the panel (shown, as the console opens it) and starts the dock thread.
  void start(const DockConfig& config, double scale = 1.0) {
    game_ = std::make_unique<XTestClientProcess>(
        std::vector<std::string>{"--size", "800x600", "--position", "300,200"});
    ASSERT_TRUE(game_->started()) << game_->failure();
    // geometry() dereferences the frame extents without a check, so the game counts as open only
    // once the window manager has declared them.
    ASSERT_TRUE(wait_until([&] { return probe_.frame_extents(game()).has_value(); }));
    panel_ = probe_.create_overlay({40, 40, 300, 620});
    // The thread's platform and geometry() both work from this object, so the expected rectangle
    // is computed with the same scale the thread uses.
    scale_->publish(scale);
    dock_ = spawn_dock_thread(game(), panel_, config, std::move(queue_.sender),
                              platform::overlay_platform_factory(scale_));
  }

  std::uint64_t game() const { return game_->window(); }

  // What the window manager and the probe say of the game, independent of the code under test:
  // the frame is the client area grown by the frame extents the window manager declares.
  DockGeometry geometry() {
    const ScreenRect client = rect_of(*probe_.client_rect(game()));
    // The extents come in the order left, right, top, bottom. With {1, 1, 20, 1}, a client area of
    // (300, 200)-(1100, 800) gives a frame of (299, 180)-(1101, 801).
    const auto e = *probe_.frame_extents(game());
    return DockGeometry{
        {client.left - e[0], client.top - e[2], client.right + e[1], client.bottom + e[3]},
        client,
        rect_of(*probe_.work_area()),
        scale_->current()};
  }

  // Waits until the panel covers the target for the configuration in effect.
  bool panel_at_target(bool interactive = false) {
    // The target is worked out again at each poll, because the window manager may still be moving
    // the game when the wait begins. Pass interactive as true to expect the taller corner window.
    return wait_until([&] {
      const auto panel = probe_.client_rect(panel_);
      return panel &&
             rect_of(*panel) == dock_target(dock_.shared->config(), geometry(), interactive).rect;
    });
  }

  std::string describe_panel() {
    const auto panel = probe_.client_rect(panel_);
    if (!panel) return "no panel";
    std::ostringstream out;
    PrintTo(rect_of(*panel), &out);
    out << " wanted ";
    PrintTo(dock_target(dock_.shared->config(), geometry(), false).rect, &out);
    return out.str();
  }

  // The next event within five seconds.
  std::optional<DockEvent> next_event() {
    auto r = queue_.receiver.receive_for(5s);
    return r.item;
  }
  // Events until one satisfies `wanted`, within five seconds.
  template <class Pred>
  std::optional<DockEvent> event_where(Pred wanted) {
    // The deadline covers the whole search, not each event. Events that do not match are consumed
    // and lost, so a test must look for events in the order they are sent. A closed queue ends the
    // search early.
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < end) {
      auto r = queue_.receiver.receive_for(100ms);
      if (r.item && wanted(*r.item)) return r.item;
      if (r.closed) break;
    }
    return std::nullopt;
  }

  // The order runs from bottom to top. An absent window gives -1, which can never equal another
  // index plus one, so a missing panel is not taken for one directly above the game.
  long stack_index(std::uint64_t window) {
    const auto order = probe_.stacking();
    const auto at = std::find(order.begin(), order.end(), window);
    return at == order.end() ? -1 : at - order.begin();
  }

  XProbe probe_;
  std::shared_ptr<platform::OverlayScale> scale_ = std::make_shared<platform::OverlayScale>();
  std::unique_ptr<XTestClientProcess> game_;
  std::uint64_t panel_ = 0;
  Queue<DockEvent> queue_ = unbounded_queue<DockEvent>();
  DockThread dock_;
};

// The corner starts at the top, so that a drop in the lower half is a visible change, and fading
// is off, so that the first field of a Hover event stays false.
DockConfig config_for(PanelStyle style) {
  DockConfig c;
  c.style = style;
  c.corner_bottom = false;
  c.corner_offset = {12, 12};
  c.fade_on_hover = false;
  return c;
}

TEST_F(DockThreadDisplayTest, PanelCoversItsTargetAsTheGameMovesAndResizes) {
  struct Case {
    const char* name;
    PanelStyle style;
    double scale;
  } cases[] = {
      {"beside", PanelStyle::Side, 1.0},
      {"above", PanelStyle::Edge, 1.0},
      {"in the corner", PanelStyle::Corner, 1.0},
      {"beside at 1.5", PanelStyle::Side, 1.5},
      {"in the corner at 1.5", PanelStyle::Corner, 1.5},
  };
  // The cases share one fixture, so each one ends by undoing what start() set up.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(config_for(c.style), c.scale);
    EXPECT_TRUE(panel_at_target()) << describe_panel();
    ASSERT_TRUE(game_->command("move 500,330"));
    EXPECT_TRUE(panel_at_target()) << "after a move: " << describe_panel();
    // The new height of 450 is below kSideMinHeight, which is 520 at scale 1, so the panel is also
    // checked against a game lower than that minimum.
    ASSERT_TRUE(game_->command("resize 700x450"));
    EXPECT_TRUE(panel_at_target()) << "after a resize: " << describe_panel();
    // The thread is stopped before its windows go, so that it does not go on to report them as
    // gone.
    dock_.stop->store(true);
    game_.reset();
    probe_.destroy(panel_);
    queue_ = unbounded_queue<DockEvent>();
  }
}

// The expected place is spelled out here instead of coming from dock_target. For a client area 800
// wide at x 300 and a right extent of 1, the panel starts at 1101. The display needs room for the
// 300 pixels beyond that.
TEST_F(DockThreadDisplayTest, SidePanelStandsOutsideTheWindowManagersFrame) {
  start(config_for(PanelStyle::Side));
  ASSERT_TRUE(panel_at_target()) << describe_panel();
  const ProbeRect client = *probe_.client_rect(game());
  const auto extents = *probe_.frame_extents(game());
  const ProbeRect panel = *probe_.client_rect(panel_);
  EXPECT_EQ(panel.x, client.x + client.width + extents[1]);
  EXPECT_EQ(panel.y, client.y - extents[2]);
  EXPECT_EQ(panel.width, 300);
}

TEST_F(DockThreadDisplayTest, StaysDirectlyAboveTheGameAndBelowWindowsBroughtForward) {
  start(config_for(PanelStyle::Side));
  ASSERT_TRUE(panel_at_target()) << describe_panel();
  // A difference of exactly one means that no other window stands between the two.
  const auto directly_above = [&] { return stack_index(panel_) == stack_index(game()) + 1; };
  EXPECT_TRUE(wait_until(directly_above));

  XTestClientProcess other({"--size", "400x300", "--position", "900,500"});
  ASSERT_TRUE(other.started()) << other.failure();
  // Both conditions are checked in one poll: the panel must stay next to the game and also leave
  // the newer window on top.
  EXPECT_TRUE(wait_until([&] {
    return directly_above() && stack_index(other.window()) > stack_index(panel_);
  })) << "the window opened later is not above the panel";
  // Raising the game alone would leave the panel behind under the other window, so the thread has
  // to bring it along.
  ASSERT_TRUE(game_->command("raise"));
  EXPECT_TRUE(wait_until([&] {
    return directly_above() && stack_index(game()) > stack_index(other.window());
  })) << "the panel did not come forward with the game";
  EXPECT_NE(probe_.focus(), panel_);
}

TEST_F(DockThreadDisplayTest, CornerPanelTakesTheMouseOnlyWhileCtrlIsHeldAndMovesToTheDropCorner) {
  start(config_for(PanelStyle::Corner));
  ASSERT_TRUE(panel_at_target()) << describe_panel();
  // An empty input region lets clicks fall through to the window below; one rectangle means the
  // panel takes them.
  EXPECT_TRUE(wait_until([&] { return probe_.input_rectangles(panel_) == 0; }))
      << "the corner panel does not let clicks through";
  const ProbeRect placed = *probe_.client_rect(panel_);

  // Ctrl over the top band does nothing; over the body it makes the panel take the mouse.
  probe_.pointer_to(placed.x + 20, placed.y + 5);
  probe_.ctrl(true);
  // At scale 1 the top band is 20 pixels high, so the earlier y offset of 5 lies inside it and 40
  // lies past it.
  probe_.pointer_to(placed.x + 20, placed.y + 40);
  const auto hover = event_where(
      [](const DockEvent& e) { return std::holds_alternative<DockEvent::Hover>(e.value); });
  ASSERT_TRUE(hover) << "no hover event";
  EXPECT_EQ(*hover, (DockEvent{DockEvent::Hover{false, true}}));
  EXPECT_TRUE(wait_until([&] { return probe_.input_rectangles(panel_) == 1; }));
  // The window is expected to be kCornerToolbarHeight taller than before, 40 pixels at this scale.
  EXPECT_TRUE(panel_at_target(true)) << "not grown for the toolbar: " << describe_panel();

  // Drag it into the lower half, as the window manager's move does, and drop it there.
  probe_.left_button(true);
  const ProbeRect client = *probe_.client_rect(game());
  for (int step = 1; step <= 5; ++step) {
    // The window itself is moved while the button is held, 50 pixels left and 400 down in total.
    // If the thread placed it again on the way, the wait for the new y could fail.
    probe_.move(panel_, placed.x - 10 * step, placed.y + 80 * step);
    ASSERT_TRUE(wait_until([&] { return probe_.client_rect(panel_)->y == placed.y + 80 * step; }));
    std::this_thread::sleep_for(20ms);  // a few ticks see the panel on its way
  }
  // Read before the button is released, because after the drop the thread places the panel again.
  const ProbeRect dropped = *probe_.client_rect(panel_);
  probe_.left_button(false);
  probe_.ctrl(false);
  const auto moved = event_where(
      [](const DockEvent& e) { return std::holds_alternative<DockEvent::Moved>(e.value); });
  ASSERT_TRUE(moved) << "the drop was not reported";
  // The offset runs from the panel's bottom-right corner to that of the game's client area. The
  // panel began 12 pixels from the right edge and moved 50 to the left, so x is 62.
  const float x = static_cast<float>(client.x + client.width - (dropped.x + dropped.width));
  const float y = static_cast<float>(client.y + client.height - (dropped.y + dropped.height));
  EXPECT_EQ(*moved, (DockEvent{DockEvent::Moved{true, {x, y}}}));
  EXPECT_TRUE(dock_.shared->config().corner_bottom);

  // Placed at the bottom corner from the new offset, and click-through again once Ctrl's linger
  // is over.
  EXPECT_TRUE(panel_at_target(true) || panel_at_target(false)) << describe_panel();
  // Either height was accepted above because Ctrl's linger may or may not have ended. Once clicks
  // pass through again, only the shorter window is right.
  EXPECT_TRUE(wait_until([&] { return probe_.input_rectangles(panel_) == 0; }))
      << "still taking the mouse after Ctrl was let go";
  EXPECT_TRUE(panel_at_target(false)) << describe_panel();
}

TEST_F(DockThreadDisplayTest, HiddenWhileTheGameIsNotShownAndBackWithoutTheFocus) {
  start(config_for(PanelStyle::Side));
  ASSERT_TRUE(panel_at_target()) << describe_panel();
  struct Step {
    const char* command;
    bool shown;
  } steps[] = {
      {"iconify", false},
      {"map", true},
      {"unmap", false},
      {"map", true},
  };
  // Both ways of taking the game off the screen are followed by a map, and each return checks
  // place, stacking and focus anew.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.command);
    ASSERT_TRUE(game_->command(s.command));
    EXPECT_TRUE(wait_until([&] { return probe_.viewable(panel_) == s.shown; }));
    if (s.shown) {
      EXPECT_TRUE(panel_at_target()) << describe_panel();
      EXPECT_TRUE(wait_until([&] { return stack_index(panel_) == stack_index(game()) + 1; }));
      EXPECT_NE(probe_.focus(), panel_);
    }
  }
  // The user hides the panel while the game is minimised; it stays hidden when the game
  // comes back.
  dock_.shared->set_hidden(true);
  EXPECT_TRUE(wait_until([&] { return !probe_.viewable(panel_); }));
  ASSERT_TRUE(game_->command("iconify"));
  ASSERT_TRUE(game_->command("map"));
  ASSERT_TRUE(game_->command("move 300,200"));  // answered after the window manager's work
  std::this_thread::sleep_for(50ms);            // a few ticks
  // A panel that stays hidden cannot be waited for, since the condition holds from the start. The
  // pause gives the thread several 12 ms ticks in which it could wrongly show it.
  EXPECT_FALSE(probe_.viewable(panel_));
  dock_.shared->set_hidden(false);
  EXPECT_TRUE(wait_until([&] { return probe_.viewable(panel_); }));
}

TEST_F(DockThreadDisplayTest, GameClosedOrKilledEndsTheThreadWithWindowGone) {
  for (const char* how : {"destroy", "kill"}) {
    SCOPED_TRACE(how);
    start(config_for(PanelStyle::Corner));
    ASSERT_TRUE(panel_at_target()) << describe_panel();
    // Here the whole process dies instead of destroying its window on command, so the window
    // vanishes without the client's help.
    if (std::string(how) == "kill") {
      game_->kill();
    } else {
      ASSERT_TRUE(game_->command(how));
    }
    EXPECT_TRUE(event_where([](const DockEvent& e) {
      return std::holds_alternative<DockEvent::WindowGone>(e.value);
    })) << "no WindowGone";
    // The thread has ended: it dropped its sender.
    EXPECT_TRUE(wait_until([&] { return queue_.receiver.is_closed(); }));
    game_.reset();
    probe_.destroy(panel_);
    queue_ = unbounded_queue<DockEvent>();
  }
}

TEST_F(DockThreadDisplayTest, PanelClosedEndsTheThreadWithWindowGone) {
  start(config_for(PanelStyle::Side));
  ASSERT_TRUE(panel_at_target()) << describe_panel();
  // The game is still running here, so this covers the panel's half of the check at the start of a
  // tick.
  probe_.destroy(panel_);
  EXPECT_TRUE(event_where(
      [](const DockEvent& e) { return std::holds_alternative<DockEvent::WindowGone>(e.value); }));
  EXPECT_TRUE(wait_until([&] { return queue_.receiver.is_closed(); }));
}

}  // namespace
}  // namespace vantorel::panel
