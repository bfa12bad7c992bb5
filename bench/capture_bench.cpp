// Capture costs on a real X display (run under scripts/with_display):
//   - one read of a 1280 × 720 client area through MIT-SHM and through XGetImage, with the
//     medians of both and their ratio printed at the end;
//   - the CPU time of this process while a capture of an unchanging window runs behind the
//     500 ms frame gate.
// Without a display it says so and exits successfully.
#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_handler.h"
#include "platform/linux/x11_display.h"
#include "platform/linux/x11_init.h"
#include "platform/linux/x11_pixel_reader.h"
#include "platform/window_capture.h"
#include "support/x_test_client/x_test_client_process.h"

namespace {

using vantorel::test_support::XTestClientProcess;
namespace linux_x11 = vantorel::platform::linux_x11;

// Times two ways of reading the same window's pixels, and the CPU cost of leaving a capture
// running. The benchmarks share one test client window, started on first use, and both read
// benchmarks go through one function that takes a flag for shared memory. That function names the
// window's pixmap through XComposite, times single reads and appends them to a map of samples.
// After the benchmarks have run, main takes the medians from that map, since the ratio needs
// samples of both kinds.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

XTestClientProcess& table_window() {
  static XTestClientProcess client(
      {"--size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "--quadrants"});
  return client;
}

// Samples in milliseconds by method name. The library may call a benchmark several times while it
// looks for an iteration count, and the samples of those trial calls stay in here too.
std::map<std::string, std::vector<double>>& read_times_ms() {
  static std::map<std::string, std::vector<double>> times;
  return times;
}

void read_client_area(benchmark::State& state, bool shared_memory) {
  auto display = linux_x11::open_display();
  if (!display || !table_window().started()) {
    state.SkipWithError("no display or no test window");
    return;
  }
  Display* d = display->get();
  const Window window = static_cast<Window>(table_window().window());
  XWindowAttributes attrs{};
  XGetWindowAttributes(d, window, &attrs);
  // XCompositeNameWindowPixmap works on a redirected window, so the redirect comes first. The
  // XSync below makes the server handle both requests before the reader uses the pixmap.
  XCompositeRedirectWindow(d, window, CompositeRedirectAutomatic);
  const Pixmap pixmap = XCompositeNameWindowPixmap(d, window);
  XSync(d, False);
  {
    // The reader lives in a block of its own so that it is gone before the pixmap is freed and the
    // redirect undone.
    linux_x11::PixelReader reader(d, attrs.visual, attrs.depth, shared_memory);
    if (shared_memory && !reader.uses_shared_memory()) {
      // No return here: after an error the loop below runs zero times, and control still reaches
      // the pixmap and redirect cleanup.
      state.SkipWithError("the display offers no shared memory");
    }
    const vantorel::platform::PixelRect rect{0, 0, kWidth, kHeight};
    auto& times = read_times_ms()[shared_memory ? "xshm" : "xgetimage"];
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      auto mapped = reader.read(pixmap, rect);
      // The clock stops before the result is checked, touched or released, so a sample covers the
      // read call alone.
      const auto end = std::chrono::steady_clock::now();
      if (!mapped) {
        state.SkipWithError(mapped.error().full_text().c_str());
        // SkipWithError doesn't leave a range-for loop by itself, hence the break.
        break;
      }
      benchmark::DoNotOptimize(mapped->data[(kHeight / 2) * mapped->row_pitch]);
      times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 4);
  }
  XFreePixmap(d, pixmap);
  XCompositeUnredirectWindow(d, window, CompositeRedirectAutomatic);
  XSync(d, False);
}

void BM_ReadClientArea_XShm(benchmark::State& state) { read_client_area(state, true); }
void BM_ReadClientArea_XGetImage(benchmark::State& state) { read_client_area(state, false); }
BENCHMARK(BM_ReadClientArea_XShm)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadClientArea_XGetImage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

double cpu_seconds() {
  // RUSAGE_SELF sums user and system time over all threads of the process, so work done on capture
  // threads counts as well.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One iteration watches a capture for `seconds` of wall time while this thread sleeps.
void BM_IdleCaptureCpu(benchmark::State& state) {
  if (!table_window().started()) {
    state.SkipWithError("no test window");
    return;
  }
  const auto seconds = static_cast<double>(state.range(0));
  for (auto _ : state) {
    // The frame callback holds a reference to this local, so the capture is stopped before the
    // count is read for the counters.
    std::size_t frames = 0;
    auto handler = std::make_shared<vantorel::capture::CaptureHandler>(
        [&frames](vantorel::capture::CaptureHandler::Frame&&) { ++frames; },
        table_window().window(),
        vantorel::capture::window_geometry_reader(table_window().window()));
    auto capture = vantorel::platform::start_window_capture(
        table_window().window(), {}, [handler](vantorel::platform::CaptureFrame& frame) {
          return handler->on_frame_arrived(frame);
        });
    if (!capture) {
      state.SkipWithError(capture.error().full_text().c_str());
      return;
    }
    // Taken after the capture has started, which keeps start-up cost out. With 0.05 s of CPU over
    // 5 s the counters show 10 ms per second and 1 percent of one core.
    const double cpu_before = cpu_seconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu_used = cpu_seconds() - cpu_before;
    (void)(*capture)->stop();
    state.counters["cpu_ms_per_s"] = cpu_used * 1000.0 / seconds;
    state.counters["cpu_percent"] = cpu_used * 100.0 / seconds;
    state.counters["frames_per_s"] = static_cast<double>(frames) / seconds;
  }
}
BENCHMARK(BM_IdleCaptureCpu)->Arg(5)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Takes a copy because it sorts. For 1, 2, 3, 4 mid is 2 and the result (2 + 3) / 2 = 2.5; an
// empty list gives 0, which main treats as not measured.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  linux_x11::init_threads();
  if (Display* probe = XOpenDisplay(nullptr)) {
    XCloseDisplay(probe);
  } else {
    std::printf("bench_capture: no X display; run it as scripts/with_display %s\n", argv[0]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto& times = read_times_ms();
  const double shm = times.count("xshm") ? median(times.at("xshm")) : 0;
  const double plain = times.count("xgetimage") ? median(times.at("xgetimage")) : 0;
  // A benchmark filter or a display without shared memory can leave one median at 0; then no line
  // is printed and nothing is divided by zero. Medians of 0.5 and 2.0 ms print a ratio of 4.00x.
  if (shm > 0 && plain > 0) {
    std::printf("1280x720 read, median per frame: XShm %.3f ms, XGetImage %.3f ms, ratio %.2fx\n",
                shm, plain, plain / shm);
  }
  return 0;
}
