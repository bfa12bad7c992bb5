// Typing into a text field of 1,000 characters: the key's edit, then the frame it causes
// (render, layout, shaping of the line, prepaint with the caret and the input method's update)
// and its paint into a window-sized image, as a keystroke costs the user.
#include "text_input/text_input.h"
#include "ui/testing/test_app.h"
#include "widgets/palette.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

namespace {

using namespace vantorel;
using ui::testing::TestApp;

// The field in a row styled as the login form's.
struct Row {
  ui::Entity<text_input::TextInput> field;
  ui::Element render(ui::Window&, ui::Context<Row>&) {
    return ui::div()
        .size_full()
        .flex_row()
        .items_center()
        .px(12)
        .font_family(std::string(widgets::FONT_FAMILY_DIGITS))
        .text_size(widgets::FONT_SIZE_LARGE)
        .text_color(ui::rgb(widgets::INK))
        .child(ui::view(field));
  }
};

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

void type_into_long_field(benchmark::State& state, std::string_view piece, std::string_view key) {
  TestApp t;
  (void)text_input::bind_text_input_keys(t.app());
  auto field =
      t.app().new_entity<text_input::TextInput>([](ui::Context<text_input::TextInput>& cx) {
        return text_input::TextInput("", 100000, text_input::CharFilter::no_control_characters(), 1,
                                     cx);
      });
  ui::Window& w = t.open_window(
      {760, 44}, [&](ui::Window&, ui::App& app) { return app.new_entity_value(Row{field}); });
  field.update(t.app(), [&](text_input::TextInput& f, ui::Context<text_input::TextInput>& cx) {
    f.set_text(repeated(piece, 1000), cx);
    f.focus_at_end(w, cx);
  });
  t.activate(w);
  QImage image(760, 44, QImage::Format_ARGB32_Premultiplied);
  ui::Keystroke k;
  k.key = std::string(key);
  const ui::KeyDownEvent typed{k, std::string(key), false};
  const ui::KeyDownEvent backspace{*ui::Keystroke::parse("backspace"), "", false};
  for (auto _ : state) {
    w.dispatch_key_down(typed);
    t.app().flush_effects();
    w.prepare_frame();
    {
      QPainter p(&image);
      w.paint(p);
    }
    state.PauseTiming();
    w.dispatch_key_down(backspace);
    t.run_until_idle();
    state.ResumeTiming();
  }
  state.counters["chars"] = static_cast<double>(text_input::char_count(field.read(t.app()).text()));
  state.counters["renders"] = static_cast<double>(w.stats().renders);
}

void BM_TypeIntoThousandLatinCharacters(benchmark::State& state) {
  type_into_long_field(state, "a", "x");
}
BENCHMARK(BM_TypeIntoThousandLatinCharacters)->Unit(benchmark::kMillisecond);

void BM_TypeIntoThousandChineseCharacters(benchmark::State& state) {
  type_into_long_field(state, "中", "文");
}
BENCHMARK(BM_TypeIntoThousandChineseCharacters)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
