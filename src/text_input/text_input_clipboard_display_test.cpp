// Copy, cut and paste through the X server's CLIPBOARD selection, with another X client on the
// other side (scripts/with_display).
#include "support/clipboard_peer/clipboard_peer_process.h"
#include "text_input/testing/field_form.h"
#include "ui/testing/qt_events.h"

#include <gtest/gtest.h>

namespace vantorel::text_input {
namespace {

using E = TextInputEvent;
using test_support::ClipboardPeerProcess;
using ui::testing::process_qt_events;
using ui::testing::process_qt_events_until;

// Checks that text crosses between a field in a real window and a second process. The constructor
// waits for the window to become active and then focuses the field, so that every later key()
// reaches it. Each key is dispatched synchronously and followed by a round of Qt event handling.
// The tests then compare what the peer, the clipboard and the field hold.
struct XForm {
  ui::App app;  // the desktop's clipboard
  ui::Entity<TextInput> field;
  ui::Entity<testing::FieldForm> form;
  ui::Window* w = nullptr;
  // An X selection's owner delivers the data only when asked, so this process must go on handling
  // events while the peer waits for its answer.
  const ClipboardPeerProcess::Pump pump = [] { process_qt_events(); };

  XForm() {
    EXPECT_TRUE(bind_text_input_keys(app));
    field = new_code_input(app);
    form = testing::make_form(app, {field});
    ui::WindowOptions o;
    o.size = {380, 80};
    auto h = app.open_window(o, [&](ui::Window&, ui::App&) { return form; });
    EXPECT_TRUE(h);
    w = app.window(*h);
    EXPECT_TRUE(process_qt_events_until([&] { return w->is_active(); }))
        << "the window manager activates the window";
    field.update(app, [&](TextInput& t, ui::Context<TextInput>& cx) { t.focus_at_end(*w, cx); });
    process_qt_events();
  }
  const TextInput& read() { return field.read(app); }
  void key(const char* keystroke) {
    ASSERT_TRUE(w->dispatch_key_down({*ui::Keystroke::parse(keystroke), "", false})) << keystroke;
    process_qt_events();
  }
  // Setting up may already have reported changes, so callers compare with a count taken
  // beforehand.
  std::size_t changes() {
    const auto& events = form.read(app).events[0];
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), E::Changed));
  }
};

TEST(TextInputXClipboard, CopyAndCutReachAnotherProgram) {
  ClipboardPeerProcess peer;
  ASSERT_TRUE(peer.started()) << peer.failure();
  XForm x;
  x.field.update(x.app,
                 [](TextInput& t, ui::Context<TextInput>& cx) { t.set_text("中文😀abc", cx); });
  x.key("ctrl-a");
  x.key("ctrl-c");
  EXPECT_EQ(peer.read(x.pump), "中文😀abc") << peer.failure();
  EXPECT_EQ(x.read().text(), "中文😀abc");

  x.key("end");
  // Four steps back from byte 13 pass c, b, a and the four-byte emoji, which selects bytes 6 to
  // 13.
  for (int i = 0; i < 4; ++i) x.key("shift-left");
  x.key("ctrl-x");
  EXPECT_EQ(peer.read(x.pump), "😀abc") << peer.failure();
  EXPECT_EQ(x.read().text(), "中文");
}

TEST(TextInputXClipboard, PastesTheTextAnotherProgramCopied) {
  ClipboardPeerProcess peer;
  ASSERT_TRUE(peer.started()) << peer.failure();
  XForm x;
  ASSERT_TRUE(peer.own("粘贴\n12 34", x.pump)) << peer.failure();
  // Another client's copy arrives asynchronously; pressing ctrl-v before it shows up here could
  // paste the earlier content.
  ASSERT_TRUE(process_qt_events_until([&] {
    return x.app.clipboard().read_text() == std::optional<std::string>("粘贴\n12 34");
  })) << "the peer's text is on the clipboard";
  const std::size_t before = x.changes();
  x.key("ctrl-v");
  // The code field's filter drops the line break and keeps the rest.
  EXPECT_EQ(x.read().text(), "粘贴12 34");
  EXPECT_EQ(x.changes(), before + 1);

  // A picture without text pastes nothing.
  ASSERT_TRUE(peer.own_image(x.pump)) << peer.failure();
  ASSERT_TRUE(process_qt_events_until([&] { return !x.app.clipboard().read_text(); }));
  x.key("ctrl-v");
  EXPECT_EQ(x.read().text(), "粘贴12 34");
  // Without text no replacement takes place, so not even an unchanged-text event is reported.
  EXPECT_EQ(x.changes(), before + 1);
}

}  // namespace
}  // namespace vantorel::text_input
