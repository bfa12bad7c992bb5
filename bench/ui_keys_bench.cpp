// Key dispatch through a deep focus path with a key map of 50 bindings, and typed text into a
// focused field.
#include "ui/testing/test_app.h"
#include "ui/testing/test_field.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vantorel::ui;

struct Step : ActionBase<Step> {
  static constexpr std::string_view action_name = "bench::Step";
  explicit Step(int n = 0) : n(n) {}
  int n;
  friend bool operator==(const Step& a, const Step& b) { return a.n == b.n; }
};

// Ten nested elements, every other one with a key context, the innermost focused; the root
// handles the action, so the dispatch walks the whole path in both phases.
struct Deep {
  FocusHandle focus;
  int handled = 0;
  Element render(Window&, Context<Deep>& cx) {
    Element inner = div().id("level9").size_full().track_focus(focus).key_context("C9");
    for (int level = 8; level >= 0; --level) {
      Element e = div().id("level", level).size_full().child(std::move(inner));
      if (level % 2 == 1) e.key_context("C" + std::to_string(level));
      if (level == 0)
        e.on_action<Step>(
            cx.listener([](Deep& d, const Step&, EventContext&, Context<Deep>&) { ++d.handled; }));
      inner = std::move(e);
    }
    return inner;
  }
};

std::vector<KeyBinding> fifty_bindings() {
  std::vector<KeyBinding> out;
  const char* keys[] = {"a", "b", "c", "d", "e", "left", "right", "home", "end", "escape"};
  for (int i = 0; i < 49; ++i) {
    std::string keystroke = std::string(i % 2 ? "ctrl-" : "shift-") + keys[i % 10];
    out.emplace_back(keystroke, Step(i), i % 3 == 0 ? std::string() : "C" + std::to_string(i % 10));
  }
  // The one pressed: in the outermost context of the path, so every deeper one is looked at.
  out.emplace_back("tab", Step(99), "C1");
  return out;
}

void BM_KeyDispatchDeepPath(benchmark::State& state) {
  testing::TestApp t;
  (void)t.app().bind_keys(fifty_bindings());
  Entity<Deep> deep;
  Window& w = t.open_window({400, 300}, [&](Window&, App& app) {
    deep = app.new_entity_value(Deep{});
    return deep;
  });
  w.focus(deep.read(t.app()).focus);
  t.run_until_idle();
  const KeyDownEvent tab{*Keystroke::parse("tab"), "\t", false};
  for (auto _ : state) benchmark::DoNotOptimize(w.dispatch_key_down(tab));
  state.counters["handled"] = deep.read(t.app()).handled;
  state.counters["bindings"] = static_cast<double>(t.app().keymap().size());
}
BENCHMARK(BM_KeyDispatchDeepPath)->Unit(benchmark::kMicrosecond);

void BM_TypedCharacterIntoAField(benchmark::State& state) {
  testing::TestApp t;
  (void)t.app().bind_keys(fifty_bindings());
  Entity<testing::TestField> field;
  Window& w = t.open_window({400, 40}, [&](Window&, App& app) {
    field = app.new_entity_value(testing::TestField{});
    return field;
  });
  w.focus(field.read(t.app()).focus);
  t.run_until_idle();
  Keystroke x;
  x.key = "x";
  const KeyDownEvent typed{x, "x", false};
  for (auto _ : state) {
    w.dispatch_key_down(typed);
    state.PauseTiming();
    field.slot()->value->content.clear();
    field.slot()->value->sel_start = field.slot()->value->sel_end = 0;
    field.slot()->value->log.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TypedCharacterIntoAField)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
