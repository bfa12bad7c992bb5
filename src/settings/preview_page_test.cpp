// The recognition preview page: which view shows for each capture status, frame and round, the
// info lines and the count grid of a frame, "打开图片…" through the file prompt to a picture
// capture, pictures letterboxed inside their box, golden dumps and pictures for a person to look at
// (preview_*.png in the build folder).
#include "settings/preview_page.h"

#include <gtest/gtest.h>

#include "capture/capture_message.h"
#include "settings/testing/settings_harness_test.h"

namespace vantorel::settings {
namespace {

using console::CaptureStatus;
using console::Console;
using testing::SettingsHarness;

// A picture of `w` × `h` in one colour, with a lighter frame drawn into it as the worker outlines
// a detection.
std::shared_ptr<const BgraImage> picture(std::uint32_t w, std::uint32_t h, std::uint8_t grey,
                                         bool outline = false) {
  // Widened to size_t before multiplying, so the byte count is not computed in 32 bits. Every byte
  // starts as grey, the alpha bytes included.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4, grey);
  // Byte 3 of each four-byte pixel is alpha; 255 makes the picture opaque, so the box background
  // cannot shine through and change the colours tested.
  for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  if (outline)
    for (std::uint32_t y = h / 4; y < h * 3 / 4; ++y)
      for (std::uint32_t x = w / 4; x < w * 3 / 4; ++x) {
        // Skips the inside of the rectangle and leaves a border three pixels thick. For h = 108
        // the rectangle covers rows 27 to 80; rows 30 to 77 are skipped between the sides, leaving
        // 27 to 29 and 78 to 80.
        if (y > h / 4 + 2 && y < h * 3 / 4 - 3 && x > w / 4 + 2 && x < w * 3 / 4 - 3) continue;
        std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
        // The bytes are in the order blue, green, red, so this is a green line; alpha keeps its
        // 255.
        p[0] = 40, p[1] = 200, p[2] = 60;
      }
  return std::make_shared<const BgraImage>(std::move(px), w, h);
}

// The stated size and the preview's size are independent here: the preview is 192 × 108 whatever w
// and h are. Tests that need a certain picture replace the preview afterwards.
detector::RecognitionFrame frame_of(bool recognized, std::uint32_t w = 1920, std::uint32_t h = 1080,
                                    std::uint64_t ms = 35) {
  detector::RecognitionFrame f;
  f.recognized = recognized;
  f.width = w;
  f.height = h;
  f.elapsed_ms = ms;
  f.preview = picture(192, 108, 90, true);
  return f;
}

// Opens the page in the settings window.
ui::Window& open_preview(SettingsHarness& s) {
  ui::Window& w = s.open();
  s.act([](Console& c, ui::Context<Console>& cx) { c.show_preview_page(cx); });
  return w;
}

// Sends `frame` from the newest capture worker and waits until the controller holds it.
bool deliver(SettingsHarness& s, detector::RecognitionFrame frame) {
  // Taken before the frame is moved away. Moving a shared pointer keeps its target, so this
  // address identifies the frame when it arrives; it is compared, never dereferenced.
  const BgraImage* want = frame.preview.get();
  auto f = std::make_unique<detector::RecognitionFrame>(std::move(frame));
  // Goes to the last worker started, so a test must have caused a capture before it calls this. A
  // message that cannot be sent gives false at once instead of waiting for a frame that will not
  // come.
  if (s.h.world.capture->last().messages.try_send({capture::CaptureMessage::Frame{std::move(f)}}) !=
      SendStatus::sent)
    return false;
  return s.h.settle_until([&] { return s.c().frame && s.c().frame->preview.get() == want; });
}

// Tells the button kinds apart by background colour, and a missing button by "none", so one string
// comparison checks both presence and kind.
std::string button_kind(ui::Window& w) {
  const ui::ElementNode* b = w.find("open-image");
  if (!b) return "none";
  char buf[12];
  return ui::format_hex(b->frame.style.background.color, buf);
}

// Sets status, error and frame directly on the controller, which allows combinations such as
// Closed with a frame still held. Those rows prove that the status, not just the presence of a
// frame, decides the view, and PictureFrames without a frame proves the reverse.
TEST(PreviewPage, ShowsTheFrameOnlyWhileFramesArriveAndSaysWhyNot) {
  struct Case {
    CaptureStatus status;
    bool frame;
    std::optional<std::string> error;
    std::string texts;   // the empty view's title and body, or "" for the frame view
    std::string button;  // background of "open-image", or "none"
  };
  const std::string primary = "#37352F", secondary = "#FFFFFF";
  const Case cases[] = {
      {CaptureStatus::Idle,
       false,
       {},
       "未获取画面|在控制台选择牌桌窗口，或打开图片检查识别效果",
       primary},
      {CaptureStatus::WaitingFirstFrame,
       false,
       {},
       "正在获取画面…|收到第一帧后即可查看预览",
       "none"},
      {CaptureStatus::PictureFrames,
       false,
       {},
       "未获取画面|在控制台选择牌桌窗口，或打开图片检查识别效果",
       primary},
      {CaptureStatus::PictureFrames, true, {}, "", secondary},
      {CaptureStatus::WindowFrames, true, {}, "", secondary},
      {CaptureStatus::Closed, true, {}, "牌桌画面已关闭|请重新选择牌桌窗口，或打开图片", primary},
      {CaptureStatus::Failed, true, "无法读取图片：不是 PNG 或 JPEG",
       "无法获取画面|无法读取图片：不是 PNG 或 JPEG", primary},
      {CaptureStatus::Failed, false, {}, "无法获取画面|请重新选择牌桌窗口，或打开图片", primary},
  };
  for (const Case& c : cases) {
    // A new harness for each case, so no frame or error is left over from the case before.
    SettingsHarness s;
    ui::Window& w = open_preview(s);
    s.act([&](Console& con, ui::Context<Console>& cx) {
      con.capture_status = c.status;
      con.error = c.error;
      if (c.frame) con.frame = frame_of(true);
      // The fields were changed directly, so the page has to be told to render again.
      cx.notify();
    });
    // Names the failing case by its numeric status, with "+frame" when a frame was held.
    const std::string label =
        std::to_string(static_cast<int>(c.status)) + (c.frame ? "+frame" : "");
    if (c.texts.empty()) {
      EXPECT_EQ(w.find("preview-empty"), nullptr) << label;
      EXPECT_NE(w.find("preview-image"), nullptr) << label;
    } else {
      EXPECT_EQ(w.find("preview-image"), nullptr) << label;
      // Title and body are joined with "|" to match the single expected string of the case.
      EXPECT_EQ(s.texts_of(w, "preview-title") + "|" + s.texts_of(w, "preview-body"), c.texts)
          << label;
    }
    EXPECT_EQ(button_kind(w), c.button) << label;
  }
}

// Covers both places where the round hides the button. Closing the capture while the round goes on
// switches to the empty view, which outside a round would offer a primary button.
TEST(PreviewPage, DuringARoundThereIsNoOpenImageButtonInEitherView) {
  SettingsHarness s;
  s.start();
  console::fake::start_round_on_window(s.h);
  ASSERT_TRUE(s.c().round.has_value());
  ui::Window& w = open_preview(s);
  EXPECT_NE(w.find("preview-image"), nullptr);
  EXPECT_EQ(w.find("open-image"), nullptr);
  s.act([](Console& c, ui::Context<Console>& cx) {
    c.capture_status = CaptureStatus::Closed;
    cx.notify();
  });
  // Proves that the empty view is now showing; without it, the missing button below could still be
  // that of the frame view.
  EXPECT_EQ(s.texts_of(w, "preview-title"), "牌桌画面已关闭");
  EXPECT_EQ(w.find("open-image"), nullptr);
}

// Both cases hold the same counts, 4 + 3 + 1 + 12 = 20 cards, but the unrecognized one must show
// neither the sum, nor the time, nor the grid.
TEST(PreviewPage, InfoLinesAndGridFollowTheRecognition) {
  struct Case {
    bool recognized;
    std::string headline;
    std::string detail;
    bool grid;
  };
  const Case cases[] = {
      {true, "已识别 · 画面 20 张", "1920 × 1080 · 识别 35 ms", true},
      {false, "已获取画面，等待识别", "1920 × 1080 · 开始记牌后识别", false},
  };
  for (const Case& c : cases) {
    SettingsHarness s;
    ui::Window& w = open_preview(s);
    s.act([&](Console& con, ui::Context<Console>& cx) {
      detector::RecognitionFrame f = frame_of(c.recognized);
      f.counts[0] = 4;
      f.counts[11] = 3;
      f.counts[13] = 1;
      f.counts[14] = 12;
      con.capture_status = CaptureStatus::WindowFrames;
      con.frame = std::move(f);
      cx.notify();
    });
    EXPECT_EQ(s.texts_of(w, "preview-headline"), c.headline);
    EXPECT_EQ(s.texts_of(w, "preview-detail"), c.detail);
    EXPECT_EQ(w.find("preview-counts") != nullptr, c.grid) << c.headline;
  }
}

TEST(PreviewPage, GridRunsFromTheBigJokerDownAndColoursOnlyKindsFound) {
  SettingsHarness s;
  ui::Window& w = open_preview(s);
  s.act([](Console& c, ui::Context<Console>& cx) {
    detector::RecognitionFrame f = frame_of(true);
    f.counts[11] = 3;  // A
    c.capture_status = CaptureStatus::PictureFrames;
    c.frame = std::move(f);
    cx.notify();
  });
  // The joined text gives the reading order: the card's title, then label and count of each cell,
  // row by row. A is kind 11, so its 3 stands fourth after the title.
  EXPECT_EQ(s.texts_of(w, "preview-counts"),
            "当前画面牌张|大|0|小|0|2|0|A|3|K|0|Q|0|J|0|10|0|9|0|8|0|7|0|6|0|5|0|4|0|3|0");
  char buf[12];
  for (int kind = 0; kind < 15; ++kind) {
    // Cells are looked up by the ids count_cell gives them, "kind0" to "kind14", so a missing cell
    // stops the test before it is dereferenced.
    const ui::ElementNode* cell = w.find("kind" + std::to_string(kind));
    ASSERT_NE(cell, nullptr) << kind;
    const std::string bg = ui::format_hex(cell->frame.style.background.color, buf);
    EXPECT_EQ(bg, kind == 11 ? "#D3E5EF" : "#EFEEEB") << kind;
  }
  // The A is the fourth cell of the first row: left of the K, right of the 2.
  EXPECT_LT(w.find("kind12")->frame.bounds.left(), w.find("kind11")->frame.bounds.left());
  EXPECT_LT(w.find("kind11")->frame.bounds.left(), w.find("kind10")->frame.bounds.left());
  // Equal tops put the A in the same row as the big joker, which the comparisons of left edges
  // alone would not show.
  EXPECT_FLOAT_EQ(w.find("kind11")->frame.bounds.top(), w.find("kind14")->frame.bounds.top());
}

TEST(PreviewPage, OpenImageAsksForOnePictureAndCapturesTheFirstPathChosen) {
  SettingsHarness s;
  ui::Window& w = open_preview(s);
  // The later checks compare with this number, so they do not depend on how many workers the
  // harness has started already.
  const std::size_t workers = s.h.world.capture->workers.size();
  auto& prompt = s.h.t.path_prompt();

  ASSERT_TRUE(s.h.t.click(w, "open-image"));
  ASSERT_EQ(prompt.asked().size(), 1u);
  EXPECT_EQ(prompt.asked().back().prompt, "打开牌局图片");
  EXPECT_TRUE(prompt.asked().back().files);
  EXPECT_FALSE(prompt.asked().back().directories);
  EXPECT_FALSE(prompt.asked().back().multiple);
  ASSERT_TRUE(prompt.cancel());
  s.h.t.run_until_idle();
  // Checked after the loop has run idle, so that a worker started late by the cancelled prompt
  // would be counted too.
  EXPECT_EQ(s.h.world.capture->workers.size(), workers) << "a cancelled prompt starts nothing";

  ASSERT_TRUE(s.h.t.click(w, "open-image"));
  // Two paths are given although the prompt asked for one, to pin down that the first is used and
  // a single worker started.
  ASSERT_TRUE(prompt.choose({"/tmp/table-1.png", "/tmp/table-2.png"}));
  s.h.t.run_until_idle();
  ASSERT_EQ(s.h.world.capture->workers.size(), workers + 1);
  const auto* image =
      std::get_if<capture::CaptureSource::Image>(&s.h.world.capture->last().source.value);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->path, "/tmp/table-1.png");
  EXPECT_EQ(s.texts_of(w, "preview-title"), "正在获取画面…");
  // Choosing a picture puts the page in the waiting state, where the button is hidden until a
  // frame or a failure arrives.
  EXPECT_EQ(w.find("open-image"), nullptr);

  // The newest worker is the one just started for the picture, so its frame ends the wait and
  // brings up the frame view.
  ASSERT_TRUE(deliver(s, frame_of(false, 800, 600, 0)));
  EXPECT_NE(w.find("preview-image"), nullptr);
  EXPECT_EQ(s.texts_of(w, "preview-detail"), "800 × 600 · 开始记牌后识别");
}

TEST(PreviewPage, TallAndWidePicturesAreLetterboxedInTheirBox) {
  struct Case {
    std::uint32_t w, h;
    bool bars_at_sides;
  };
  // One picture is much taller than the box's proportions and one much wider, so the bars fall at
  // the sides in the first case and above and below in the second.
  const Case cases[] = {{40, 400, true}, {800, 40, false}};
  for (const Case& c : cases) {
    SettingsHarness s;
    ui::Window& w = open_preview(s);
    s.act([&](Console& con, ui::Context<Console>& cx) {
      detector::RecognitionFrame f = frame_of(true, c.w, c.h);
      // Plain white without an outline, so each sampled pixel is either picture or background.
      f.preview = picture(c.w, c.h, 255);
      con.capture_status = CaptureStatus::PictureFrames;
      con.frame = std::move(f);
      cx.notify();
    });
    s.settle();
    const QImage image = s.h.t.screenshot(w);
    const ui::Bounds box = w.find("preview-image")->frame.bounds;
    const int cx = static_cast<int>(box.left() + box.size.width / 2);
    const int cy = static_cast<int>(box.top() + box.size.height / 2);
    // A point well inside the expected bar. The 40 × 400 picture is drawn 28 wide around the
    // centre, far from 30 pixels off the left edge; the wide one lies around height 140, well
    // below 40.
    const ui::Point bar = c.bars_at_sides ? ui::Point{box.left() + 30, box.top() + 140}
                                          : ui::Point{box.left() + 280, box.top() + 40};
    EXPECT_EQ(image.pixelColor(cx, cy).rgb() & 0xFFFFFF, 0xFFFFFFu) << c.w << "x" << c.h;
    EXPECT_EQ(image.pixelColor(static_cast<int>(bar.x), static_cast<int>(bar.y)).rgb() & 0xFFFFFF,
              0x132623u)
        << c.w << "x" << c.h;
    // Aspect kept: the white part is as wide (or high) as the box allows and no more.
    const float scale = std::min(box.size.width / c.w, 280.0f / c.h);
    const int half = static_cast<int>(c.bars_at_sides ? c.w * scale / 2 : c.h * scale / 2);
    // Samples two pixels to either side of the computed edge, which leaves room for rounding and a
    // blended edge pixel.
    const QColor inside =
        c.bars_at_sides ? image.pixelColor(cx + half - 2, cy) : image.pixelColor(cx, cy + half - 2);
    const QColor outside =
        c.bars_at_sides ? image.pixelColor(cx + half + 2, cy) : image.pixelColor(cx, cy + half + 2);
    EXPECT_EQ(inside.rgb() & 0xFFFFFF, 0xFFFFFFu) << c.w << "x" << c.h;
    EXPECT_EQ(outside.rgb() & 0xFFFFFF, 0x132623u) << c.w << "x" << c.h;
  }
}

TEST(PreviewPage, MatchesItsGoldenDumps) {
  // Both views go into one golden text under their own headings, so a single comparison covers
  // them.
  std::string all;
  for (const bool with_frame : {false, true}) {
    SettingsHarness s;
    ui::Window& w = open_preview(s);
    if (with_frame)
      s.act([](Console& c, ui::Context<Console>& cx) {
        detector::RecognitionFrame f = frame_of(true);
        // One entry per kind, 41 cards in sum. Kind 7, the "10", is zero, so the dump holds a cell
        // without cards beside the filled ones.
        f.counts = {4, 4, 4, 3, 2, 4, 1, 0, 4, 4, 2, 3, 4, 1, 1};
        c.capture_status = CaptureStatus::WindowFrames;
        c.frame = std::move(f);
        cx.notify();
      });
    all += std::string("== ") + (with_frame ? "frame" : "empty") + " ==\n" + s.dump(w);
  }
  const std::string difference = testing::golden("preview_page.txt", all);
  EXPECT_TRUE(difference.empty()) << difference;
}

TEST(PreviewPageScreenshot, BothViewsForAPersonToLookAt) {
  for (const bool with_frame : {false, true}) {
    SettingsHarness s;
    ui::Window& w = open_preview(s);
    // Renders at twice the scale, giving sharper pictures to look at.
    w.set_scale_factor(2);
    if (with_frame)
      s.act([](Console& c, ui::Context<Console>& cx) {
        detector::RecognitionFrame f = frame_of(true);
        f.preview = picture(480, 270, 70, true);
        f.counts = {4, 4, 4, 3, 2, 4, 1, 0, 4, 4, 2, 3, 4, 1, 1};
        c.capture_status = CaptureStatus::WindowFrames;
        c.frame = std::move(f);
        cx.notify();
      });
    s.settle();
    QImage image = s.h.t.screenshot(w);
    const std::string path =
        std::string(VANTOREL_BINARY_DIR) + "/preview_" + (with_frame ? "frame" : "empty") + ".png";
    // A picture that cannot be written fails the test, so an old file in the build folder is not
    // mistaken for a new one.
    ASSERT_TRUE(image.save(path.c_str())) << path;
    EXPECT_EQ(s.texts_of(w, "settings-drag"), "识别预览");
  }
}

}  // namespace
}  // namespace vantorel::settings
