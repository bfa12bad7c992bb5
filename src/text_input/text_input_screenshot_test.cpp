// The field as a person sees it, written to text_input_fields.png in the build folder: empty with
// its placeholder and caret, typed, with a selection, composing (underlined), and masked.
#include "text_input/testing/field_form.h"
#include "ui/testing/test_app.h"

#include <gtest/gtest.h>

#include <string>

namespace vantorel::text_input {
namespace {

using testing::FieldForm;

struct Shot {
  ui::testing::TestApp t;
  std::vector<ui::Entity<TextInput>> fields;
  ui::Entity<FieldForm> form;
  ui::Window* w = nullptr;

  Shot() {
    EXPECT_TRUE(bind_text_input_keys(t.app()));
    fields = {new_phone_input(t.app()), new_phone_input(t.app()), new_code_input(t.app()),
              new_code_input(t.app()), new_code_input(t.app())};
    form = testing::make_form(t.app(), fields);
    w = &t.open_window({380, 272}, [&](ui::Window&, ui::App&) { return form; });
    w->set_scale_factor(2);
  }
  template <class F>
  void edit(std::size_t i, F&& f) {
    fields[i].update(t.app(), [&](TextInput& field, ui::Context<TextInput>& cx) { f(field, cx); });
    t.run_until_idle();
  }
  ui::Bounds row(std::size_t i) { return w->find("row" + std::to_string(i))->frame.bounds; }
};

// Pixels of `image` (at scale 2) inside `b` (logical) whose colour is within `tolerance` of
// `rgb`.
int count_near(const QImage& image, const ui::Bounds& b, std::uint32_t rgb, int tolerance) {
  int n = 0;
  for (int y = int(b.top() * 2); y < int(b.bottom() * 2); ++y)
    for (int x = int(b.left() * 2); x < int(b.right() * 2); ++x) {
      const auto p = image.pixel(x, y);
      if (std::abs(qRed(p) - int(rgb >> 16 & 0xFF)) <= tolerance &&
          std::abs(qGreen(p) - int(rgb >> 8 & 0xFF)) <= tolerance &&
          std::abs(qBlue(p) - int(rgb & 0xFF)) <= tolerance)
        ++n;
    }
  return n;
}

TEST(TextInputScreenshot, PlaceholderTypedSelectionCompositionAndMask) {
  Shot s;
  s.edit(1, [](TextInput& f, auto& cx) { f.set_text("13800138000", cx); });
  s.edit(2, [&](TextInput& f, auto& cx) {
    f.set_text("验证码AB12", cx);
    f.move_to(6, cx);
    f.select_to(11, cx);
  });
  s.edit(3, [&](TextInput& f, auto& cx) {
    f.set_text("中", cx);
    f.replace_and_mark_text_in_range(std::nullopt, "zhong", ui::Utf16Range{5, 5}, *s.w, cx);
  });
  s.edit(4, [&](TextInput& f, auto& cx) {
    f.set_masked(true, cx);
    f.set_text("secret😀", cx);
  });
  s.edit(0, [&](TextInput& f, auto& cx) { f.focus_at_end(*s.w, cx); });
  s.t.activate(*s.w);

  QImage image = s.t.screenshot(*s.w);
  const std::string path = std::string(VANTOREL_BINARY_DIR) + "/text_input_fields.png";
  ASSERT_TRUE(image.save(path.c_str())) << path;

  // The placeholder is drawn in its grey, so nothing in the empty field but the caret is as
  // dark as typed text, which is in the inherited ink.
  const ui::Bounds field0 = *s.fields[0].read(s.t.app()).last_bounds();
  const ui::Bounds caret0{{field0.left(), field0.top() + 1}, {1.5f, field0.size.height - 2}};
  const ui::Bounds after_caret{{caret0.right() + 1, field0.top()},
                               {field0.size.width - 3, field0.size.height}};
  EXPECT_GT(count_near(image, after_caret, 0xA5A29C, 12), 20);
  EXPECT_EQ(count_near(image, after_caret, 0x37352F, 40), 0);
  EXPECT_GT(count_near(image, s.row(1), 0x37352F, 24), 40);
  // The selection's tint (#1A6FC2 at 25 % over white) only where a selection is.
  EXPECT_GT(count_near(image, s.row(2), 0xC6DBF0, 6), 200);
  EXPECT_EQ(count_near(image, s.row(3), 0xC6DBF0, 6), 0);
  // The caret: a dark bar at the empty field's text start, in the focused field only.
  EXPECT_GT(count_near(image, caret0, 0x37352F, 30), 30);
}

}  // namespace
}  // namespace vantorel::text_input
