#include "render/IxDataDraw.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <atomic>
#include <thread>

#include "render/RenderFixture.h"
#include "render/RenderSamples.h"

namespace ix {
namespace {

using testing::Data;
using testing::G;
using testing::RenderFixture;

QRgb Px(const QImage& img, int x, int y) { return img.pixel(x, y) | 0xFF000000u; }
bool Dark(QRgb c) { return qRed(c) < 90 && qGreen(c) < 90 && qBlue(c) < 90; }

constexpr QRgb kBG = 0xFFC0C0C0;
constexpr QRgb kTX1 = 0xFF80FF80;

// Single-line layout with the status rows hidden: display line 1 is one row, y 20..40.
RenderFixture& SingleRow(RenderFixture& f) {
  f.view.SetViewRowMode(TViewRowMode::vrmSingleLine);
  f.view.SetLineStatusVisible(false);
  return f;
}

TEST(DataDraw, ColumnsStopAtTheVisibleWidth) {
  RenderFixture f;
  SingleRow(f);
  std::vector<uint16_t> words(16, Data(testing::kRawTX1, 0x41));
  f.Feed(words);
  f.Apply();
  QImage img(800, 100, QImage::Format_ARGB32_Premultiplied);
  img.fill(kBG);
  {
    QPainter p(&img);
    TIxCanvas canvas(p);
    TIxDataDraw draw(f.Context());
    draw.SetLeft(125);
    draw.SetWidth(40);
    draw.SetHeight(20);
    draw.SetCanvasClientWidthScaled(500);
    canvas.SetStrokeColor(f.draw.ColorFrame());
    draw.Draw(canvas, 0, 20, {&f.lines->Line(0), 1}, 0);
  }
  // Columns start at 125, 165, ... 485 (the tenth, starting inside the width); 525 is not drawn.
  for (int col = 0; col < 10; ++col) EXPECT_EQ(Px(img, 125 + 40 * col + 8, 24), kTX1) << col;
  EXPECT_EQ(Px(img, 525 + 8, 24), kBG);
}

TEST(DataDraw, BreakBarsSitFourPixelsFromTheEdges) {
  RenderFixture f;
  SingleRow(f);
  f.Feed({G::Gen_BreakOn(testing::kRawTX1), G::Gen_BreakOff(testing::kRawTX1)});
  const QImage img = f.Render();
  // Cell 1 spans y 20..40: the break-on bar is at 36, the break-off bar of cell 2 at 24.
  EXPECT_TRUE(Dark(Px(img, 130, 36)));
  EXPECT_TRUE(Dark(Px(img, 158, 36)));
  EXPECT_FALSE(Dark(Px(img, 130, 24)));
  EXPECT_TRUE(Dark(Px(img, 170, 24)));
  EXPECT_FALSE(Dark(Px(img, 170, 36)));
  // The bars stop 4 px inside the box.
  EXPECT_FALSE(Dark(Px(img, 127, 36)));
}

TEST(DataDraw, TracesShowUnknownHighAndLowLevels) {
  RenderFixture f;
  f.view.SetViewRowMode(TViewRowMode::vrmSingleLine);
  for (int b = 1; b < 6; ++b) f.view.SetLineStatusBitVisible(b, false);  // RTS only: row 1
  // A data byte before any level is known, then RTS high, a byte, RTS low, a byte.
  f.Feed({Data(testing::kRawTX1, 1), G::Gen_LineStatus(0, 0x04), Data(testing::kRawTX1, 2),
          G::Gen_LineStatus(0, 0), Data(testing::kRawTX1, 3)});
  const QImage img = f.Render();
  // Row 1 of line 1 spans y 40..60; the trace box is its middle two thirds, 43.3..56.7.
  const int mid = 50;
  EXPECT_TRUE(Dark(Px(img, 125 + 3, 43 + 2)) || Dark(Px(img, 125 + 4, 44)));  // crossed box: diagonal
  EXPECT_EQ(Px(img, 125 + 10, mid), kBG);                                     // ... hollow between diagonals
  EXPECT_EQ(Px(img, 205 + 20, mid), 0xFF606060u);                             // high: filled box
  EXPECT_EQ(Px(img, 205 + 20, 41), kBG);     // ... only the middle of the row
  EXPECT_EQ(Px(img, 285 + 20, mid), kBG);    // low: nothing in the middle
  EXPECT_TRUE(Dark(Px(img, 285 + 20, 56)));  // ... a line at the bottom
}

TEST(DataDraw, ScrollMarkOnePixelInsideTheDataArea) {
  RenderFixture f;
  SingleRow(f);
  f.Feed(std::vector<uint16_t>(16, Data(testing::kRawTX1, 0x41)));
  QImage img = f.Render();
  EXPECT_NE(Px(img, 126, 30), 0xFFFF0000u);
  f.rendering.SetClientStartColNo(1);
  img = f.Render();
  EXPECT_EQ(Px(img, 126, 30), 0xFFFF0000u);
  EXPECT_EQ(Px(img, 126, 10), 0xFFFF0000u);  // the ruler is marked too
}

TEST(DataDraw, HighlightFrameAndSelectedHit) {
  RenderFixture f;
  SingleRow(f);
  f.Feed({Data(testing::kRawTX1, 0x41), Data(testing::kRawTX1, 0x42), Data(testing::kRawTX1, 0x43)});
  f.store->SetHighlight(0, 7);
  f.store->SetHighlight(2, 7);
  f.store->SetSelection(2, 2);
  const QImage img = f.Render();
  // Cell 1 (125..165): black 2-px frame inset by 2, fill untouched inside.
  EXPECT_TRUE(Dark(Px(img, 127, 30)));
  EXPECT_EQ(Px(img, 132, 26), kTX1);
  // Cell 3 (205..245): inset fill in the selection colour.
  EXPECT_EQ(Px(img, 212, 25), 0xFFFF9632u);
  EXPECT_EQ(Px(img, 206, 30), kTX1);  // outside the inset box
  // Cell 2 is plain.
  EXPECT_EQ(Px(img, 172, 25), kTX1);
}

TEST(Renderer, WholeLinesAndTheBrokenLine) {
  RenderFixture f;
  f.view.SetViewRowMode(TViewRowMode::vrmSingleLine);
  for (int b = 2; b < 6; ++b) f.view.SetLineStatusBitVisible(b, false);  // 3 rows: line height 60
  f.Feed(std::vector<uint16_t>(16 * 20, Data(testing::kRawTX1, 0x41)));
  QImage img = f.Render(640, 480);
  ASSERT_EQ(f.draw.Row1Height(), 60.0f);
  EXPECT_EQ(f.rendering.CalcViewPortLineCount(60, 20), 7);
  // Line 8 starts at 20 + 7 * 60 = 440 and is cut at 480.
  EXPECT_EQ(Px(img, 20, 460), 0xFFFFFFFFu);
  f.renderer.SetRenderBrokenLine(false);
  img = f.Render(640, 480);
  EXPECT_EQ(Px(img, 20, 460), kBG);
  EXPECT_EQ(Px(img, 20, 430), 0xFFFFFFFFu);
}

// With every channel hidden only the time stamps are left. Each display line keeps to its own
// band below the ruler: the ruler looks as it does with nothing captured, and the line pitch is
// the height the layout gives its objects.
TEST(Renderer, EveryChannelHiddenKeepsLinesInTheirOwnBands) {
  for (const TViewRowMode mode : {TViewRowMode::vrmParallel, TViewRowMode::vrmSingleLine}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const auto setup = [mode](RenderFixture& f) {
      f.view.SetViewRowMode(mode);
      f.view.SetNewLineMode(TNewLineMode::nlmLineChanged);
      f.view.SetChannelVisible(0, false);
      f.view.SetChannelVisible(1, false);
    };
    RenderFixture empty;
    setup(empty);
    const QImage bare = empty.Render();
    RenderFixture f;
    setup(f);
    std::vector<uint16_t> words;
    for (int k = 0; k < 4; ++k) {
      const auto capture = testing::MixedCapture();
      words.insert(words.end(), capture.begin(), capture.end());
    }
    f.Feed(words);
    const QImage img = f.Render();
    ASSERT_GE(f.lines->LinesCount(), 2);
    auto box = TIxDrawFactory::Produce(f.Context());
    EXPECT_EQ(box->Objects().front()->Height(), f.draw.Row1Height());  // row number
    EXPECT_EQ(box->Objects().back()->Height(), f.draw.Row1Height());   // data
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < img.width(); ++x) ASSERT_EQ(Px(img, x, y), Px(bare, x, y)) << x << "," << y;
  }
}

TEST(Renderer, StartLineBeyondTheLinesDrawsOnlyRulerAndBackground) {
  RenderFixture f;
  SingleRow(f);
  f.Feed({Data(testing::kRawTX1, 0x41)});
  f.rendering.SetClientStartLineNo(5);
  const QImage img = f.Render();
  EXPECT_EQ(Px(img, 20, 30), kBG);
  EXPECT_EQ(Px(img, 130, 6), 0xFFFFFFFFu);  // ruler cell 1
}

TEST(Renderer, PaintNeverShowsATornFrame) {
  // The data thread renders frames of alternating background colours while the UI thread
  // copies the front bitmap: every copy must be one whole frame.
  RenderFixture f;
  SingleRow(f);
  f.Feed({Data(testing::kRawTX1, 0x41)});
  f.Render(320, 200);
  std::atomic<bool> stop{false};
  std::thread renderer([&] {
    for (int i = 0; i < 200; ++i) {
      f.draw.SetColorBG(i % 2 ? 0xFF102030 : 0xFF405060);
      f.renderer.Rendering();
    }
    stop = true;
  });
  int copies = 0, torn = 0;
  QImage target(320, 200, QImage::Format_ARGB32_Premultiplied);
  while (!stop) {
    {
      QPainter p(&target);
      TIxCanvas canvas(p);
      f.renderer.Paint(canvas);
    }
    ++copies;
    if (Px(target, 5, 199) != Px(target, 315, 199) || Px(target, 5, 60) != Px(target, 315, 199)) ++torn;
  }
  renderer.join();
  EXPECT_GT(copies, 0);
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace ix
