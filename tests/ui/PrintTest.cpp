// Printing: the page arithmetic on its own, then the preview and the print loop against the
// real data thread (its requests handled on its own thread, its UI calls run on this one),
// printing a capture of some hundred lines to PDF and reading the sheets back as pixels.
#include <gtest/gtest.h>
#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMetaObject>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "base/IxError.h"
#include "base/IxRequestId.h"
#include "capture/IxDSVDataDecoder.h"
#include "capture/IxRawData.h"
#include "render/IxDrawOption.h"
#include "render/IxRenderingOption.h"
#include "storage/IxOption.h"
#include "threads/IxDataThread.h"
#include "threads/IxEvent.h"
#include "threads/IxMessage.h"
#include "threads/IxUiBridge.h"
#include "ui/IxPrintGeometry.h"
#include "ui/IxPrintPreview.h"
#include "ui/IxQtUiBridge.h"
#include "view/IxViewManager.h"
#include "view/IxViewOption.h"
#include "wiring/IxCommDeviceFactory.h"

namespace ix {
namespace {

namespace fs = std::filesystem;

// --- Page arithmetic ------------------------------------------------------------------------

TEST(PrintGeometry, MarginsBecomeDotsAndLeaveThePrintableArea) {
  EXPECT_EQ(margin_to_dots(1500), 177);
  EXPECT_EQ(margin_to_dots(2500), 295);
  EXPECT_EQ(margin_to_dots(0), 0);
  EXPECT_EQ(margin_to_dots(2540), 300);
  const TIxPageGeometry g = PageGeometry({1500, 1500, 1500, 1500}, 2480, 3508);
  EXPECT_EQ(g.prt_margin_dot, (TIxMarginDots{177, 177, 177, 177}));
  EXPECT_EQ(g.page_width, 2126);
  EXPECT_EQ(g.page_height, 3154);
  const TIxPageGeometry h = PageGeometry({0, 2500, 1000, 1500}, 2480, 3508);
  EXPECT_EQ(h.prt_margin_dot, (TIxMarginDots{0, 295, 118, 177}));
  EXPECT_EQ(h.page_width, 2362);
  EXPECT_EQ(h.page_height, 3036);
}

TEST(PrintGeometry, PrintZoomGivesTheRendererScale) {
  for (const auto& [zoom, param] : {std::pair{100, 240}, {50, 120}, {150, 360}, {55, 132}, {105, 252}})
    EXPECT_EQ(PrintScaleParam(zoom), param) << zoom;
}

TEST(PrintGeometry, PagesAndTheirFirstLines) {
  // The preview's page count and first lines (the data thread's arithmetic).
  EXPECT_EQ(TIxScrollModel::PreviewPages(81, 40, false, 1), 3);
  EXPECT_EQ(TIxScrollModel::PageStartLine(3, 40, false, 1), 80);
  EXPECT_EQ(TIxScrollModel::PreviewPages(81, 40, true, 5), 2);
  EXPECT_EQ(TIxScrollModel::PageStartLine(1, 40, true, 5), 4);

  struct Case {
    int32_t from, to, lines;
    bool start_checked;
    int32_t start_line;
    std::vector<TIxPrintPage> plan;
  };
  const std::vector<Case> cases = {
      {1, 3, 81, false, 1, {{1, 0}, {2, 40}, {3, 80}}},
      {1, 2, 81, true, 5, {{1, 4}, {2, 44}}},
      {1, 9, 81, true, 5, {{1, 4}, {2, 44}}},  // stops before a page past the last line
      {2, 3, 81, true, 5, {{2, 44}}},
      {3, 3, 81, false, 1, {{3, 80}}},
      {4, 5, 81, false, 1, {{4, 120}, {5, 160}}},  // past the end: printed empty
      {1, 2, 0, true, 1, {}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(PrintPagePlan(c.from, c.to, 40, c.lines, c.start_checked, c.start_line), c.plan)
        << "case " << i;
  }
  // A sheet too small for one line counts one line to a page.
  EXPECT_EQ(PrintPagePlan(1, 2, 0, 5, false, 1), (std::vector<TIxPrintPage>{{1, 0}, {2, 1}}));

  EXPECT_EQ(ResolvePrintRange(TIxPrintRange::prAllPages, 2, 2, 7, 3), (TIxPageRange{1, 7}));
  EXPECT_EQ(ResolvePrintRange(TIxPrintRange::prSelection, 1, 7, 7, 3), (TIxPageRange{3, 3}));
  EXPECT_EQ(ResolvePrintRange(TIxPrintRange::prPageRange, 2, 5, 7, 3), (TIxPageRange{2, 5}));
}

// --- The preview and the print loop against the data thread ---------------------------------

// The window's side of the data thread: calls from the data thread run on the Qt thread,
// through the same call queue as the window's bridge.
class QtUiBridge : public TIxUiBridge {
 public:
  void RunSync(const std::function<void()>& call) override { calls.RunSync(call); }
  void RunQueued(std::function<void()> call) override { calls.RunQueued(std::move(call)); }
  void ThreadedMemo(const std::string&) override {}
  void ClearConnectPending() override {}
  void sync_go_busy() override { ++busy; }
  void sync_go_ready() override { ++ready; }
  void sync_stop() override {}
  void sync_fail_open(const std::string&) override {}
  void sync_fail_boxtype() override {}
  void sync_fail_version() override {}
  void sync_fail_start() override {}
  void find_start_top() override {}
  void find_start_bottom() override {}
  TIxScrollModel& VertScroll() override { return scroll; }
  void ApplyVertScroll() override {}
  void SetHorzScrollMax(double) override {}
  void repaint_view() override {
    if (target)
      target->update();
    else
      ++view_repaints;
  }
  void show_preview() override { preview->show_preview(); }
  void SetPreviewPages(int32_t pages) override {
    preview->SetPreviewPages(pages);
    if (on_pages) on_pages();
  }
  int32_t StartLineValue() override { return preview->StartLineValue(); }
  bool StartLineChecked() override { return preview->StartLineChecked(); }

  TIxPrintPreview* preview = nullptr;
  QWidget* target = nullptr;  // null: the view's paint box
  TIxScrollModel scroll;
  int busy = 0, ready = 0, view_repaints = 0;
  // Runs on the UI thread after each page count, while the data thread waits for it.
  std::function<void()> on_pages;
  TIxUiThreadCalls calls;
};

// The main window as the preview sees it: zoom 120 %, a 640 x 480 view scrolled to line 7.
class FakeHost : public TIxPrintPreviewHost {
 public:
  explicit FakeHost(QtUiBridge& ui) : FUi(ui) {}
  void sync_go_busy() override { FUi.sync_go_busy(); }
  void ShowMainLayout(bool visible) override { main_layout_visible = visible; }
  void HideViewPaintBox() override { ++view_hidden; }
  void SetPaintTarget(QWidget* box) override { FUi.target = box; }
  int32_t ZoomValue() const override { return 120; }
  QSize ViewPaintBoxSize() const override { return {640, 480}; }
  int32_t VertScrollValue() const override { return 7; }
  bool WindowReady() const override { return true; }
  void Memo(const std::string& text) override { memos.push_back(text); }

  bool main_layout_visible = true;
  int view_hidden = 0;
  std::vector<std::string> memos;

 private:
  QtUiBridge& FUi;
};

constexpr int kBytesPerLine = 16;
constexpr int kCaptureLines = 300;

// One channel's TX line only, 16 bytes to a display line, two rows per line.
void ApplyPrintView(TIxViewOption& v) {
  v.SetNewLineMode(TNewLineMode::nlmWidth);
  v.SetNewLineWidth(kBytesPerLine);
  v.SetChannelVisible(0, true);
  v.SetChannelVisible(1, false);
  v.SetLineStatusVisible(false);
  v.SetTimeStampVisible(false);
  v.SetChInfoVisible(false);
  v.SetIdleVisible(false);
  v.SetViewRowMode(TViewRowMode::vrmParallel);
}

std::string WriteCapture(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < kCaptureLines * kBytesPerLine; ++i) {
    const uint16_t w = TIxDSVDataGenerator::Gen_DATA(0, false, false, static_cast<uint8_t>(i * 7 + i / 16));
    const char bytes[2] = {static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)};
    out.write(bytes, 2);
  }
  return path;
}

class PrintPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = ::testing::TempDir() + "print_" + std::to_string(getpid());
    fs::create_directories(dir);
    capture = WriteCapture(dir + "/capture.svdat");
    TIxDataThread::TSetup setup;
    setup.DeviceFactory = NewCommDevice;
    setup.StagingOption = &staging;
    thread = std::make_unique<TIxDataThread>(ui, decoder, end_event, std::move(setup));
    // As the window does before starting the thread.
    live().RenderingOption().SetClientWidth(640);
    live().RenderingOption().SetClientHeight(480);
    live().DrawOption().ModeSave();
    preview = std::make_unique<TIxPrintPreview>(*thread, host);
    preview->resize(900, 800);
    ui.preview = preview.get();
    preview->LoadFromOptions();
    thread->Start();

    ApplyPrintView(staging.ViewOption());
    PostDataRequest(NewMessage(rqApplyViewOption));
    PostDataRequest(NewMessage(rqLoadFile, capture));
    // Lines are cut after every 16th byte; the builder may already have opened the next one.
    // Ready comes twice: after the load and after the rebuild for the applied view options.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Lines() >= kCaptureLines && ui.ready >= 2; }, 20000))
        << Lines() << " lines";
    lines = Lines();
    ASSERT_LE(lines, kCaptureLines + 1);
  }

  void TearDown() override {
    // The data thread may still be waiting on a call into the preview: it goes first, and the
    // calls it queued run while it still exists.
    thread->Terminate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return end_event.IsSet(); }, 10000));
    QCoreApplication::sendPostedEvents();
    thread.reset();
    ui.preview = nullptr;
    preview.reset();
    fs::remove_all(dir);
  }

  TIxOption& live() { return thread->Option(); }
  int32_t Lines() {
    std::lock_guard lock(thread->ViewManager().ViewManagerLock());
    return thread->ViewManager().LinesCount();
  }
  int32_t LinesPerPage() { return SeenByDataThread().lines_per_page; }

  // The live rendering options belong to the data thread: they are copied on the UI thread
  // while the data thread waits there, in the blocking call a page-count request makes.
  struct Seen {
    int32_t width = 0, height = 0, start_line = 0, lines_per_page = 0;
    float scale = 0;
  };
  Seen SeenByDataThread() {
    Seen seen;
    bool done = false;
    ui.on_pages = [&] {
      const TIxRenderingOption& ro = live().RenderingOption();
      seen = {ro.ClientWidth(), ro.ClientHeight(), ro.ClientStartLineNo(), thread->LinesPerPage(),
              ro.Scale()};
      done = true;
    };
    PostDataRequest(NewMessage(rqPreviewPageCount));
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    ui.on_pages = nullptr;
    return seen;
  }
  bool Wait(const std::function<bool()>& pred) { return QTest::qWaitFor(pred, 10000); }

  // Opens the preview and waits until the data thread has set it up.
  void Open() {
    preview->PreviewStart();
    const TIxPageGeometry& g = preview->Geometry();
    ASSERT_TRUE(Wait([&] {
      const Seen ro = SeenByDataThread();
      return preview->PaintBoxPreview()->isVisible() && ro.width == g.page_width &&
             ro.height == g.page_height && ro.scale == 2.4f && preview->LabelMaxPage()->text() != "1";
    }));
  }

  // The renderer's last frame has the size the preview shows the page at, in device pixels
  // (to the pixel: the size comes to the data thread as a scale).
  bool DrawnAtShownSize() {
    const QSize drawn = thread->ViewManager().ViewRenderer().FrontSize();
    const QSizeF shown = preview->ShownPage().size() * preview->PaintBoxPreview()->devicePixelRatioF();
    return preview->PaintBoxPreview()->isVisible() && std::abs(drawn.width() - shown.width()) <= 1 &&
           std::abs(drawn.height() - shown.height()) <= 1;
  }

  // What a page must look like: the same capture rendered by a renderer of its own.
  struct Reference {
    TIxViewOption view;
    TIxDrawOption draw;
    TIxRenderingOption ro;
    TIxDSVDataDecoder dec;
    std::unique_ptr<TIxViewManager> vm;
  };
  QImage ExpectedPage(int32_t first_line, bool black) {
    if (!reference) {
      reference = std::make_unique<Reference>();
      Reference& r = *reference;
      ApplyPrintView(r.view);
      r.vm = std::make_unique<TIxViewManager>(r.view, r.draw, r.ro, r.dec);
      r.vm->LoadFromFile(capture);
      r.vm->UpdateSettings();
      r.vm->RefreshViewData();
      r.ro.SetClientWidth(preview->Geometry().page_width);
      r.ro.SetClientHeight(preview->Geometry().page_height);
      r.ro.SetScale(2.4f);
      r.vm->ViewRenderer().SetRenderBrokenLine(false);
      r.draw.ModeSave();
    }
    Reference& r = *reference;
    r.ro.SetClientStartLineNo(first_line);
    if (black)
      r.draw.ModePrintBlack();
    else
      r.draw.ModePrintColor();
    r.vm->Rendering();
    return r.vm->ViewRenderer().FrontImage().convertToFormat(QImage::Format_RGB32);
  }

  QString PdfPath(const std::string& name) { return QString::fromStdString(dir + "/" + name + ".pdf"); }

  int32_t PrintTo(const QString& pdf, TIxPrintRange range, int32_t from = 1, int32_t to = 1) {
    QPrinter& p = preview->Printer();
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(pdf);
    return preview->PrintRange(range, from, to);
  }

  // Sheet `page` (1-based) of the PDF at 300 dpi.
  QImage Sheet(const QString& pdf, int page) {
    const QString prefix = QString::fromStdString(dir) + QStringLiteral("/sheet");
    QProcess p;
    p.start("pdftoppm", {"-r", "300", "-png", "-singlefile", "-f", QString::number(page), "-l",
                         QString::number(page), pdf, prefix});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    QImage img(prefix + ".png");
    if (const char* keep = std::getenv("SENTROVA_KEEP_SHEETS"))
      img.save(QString::fromLatin1(keep) + "/" + QFileInfo(pdf).baseName() + "-" + QString::number(page) +
               ".png");
    return img.convertToFormat(QImage::Format_RGB32);
  }

  int PdfPages(const QString& pdf) {
    QProcess p;
    p.start("pdfinfo", {pdf});
    p.waitForFinished(30000);
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
      if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
    return -1;
  }

  TIxOption staging;
  QtUiBridge ui;
  FakeHost host{ui};
  TIxDSVDataDecoder decoder;
  TIxEvent end_event;
  std::unique_ptr<TIxDataThread> thread;
  std::unique_ptr<TIxPrintPreview> preview;
  std::string dir, capture;
  int32_t lines = 0;
  std::unique_ptr<Reference> reference;
};

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 40 && std::abs(qGreen(a) - qGreen(b)) <= 40 &&
         std::abs(qBlue(a) - qBlue(b)) <= 40;
}

// Share of the pixels of `expected` that the sheet at (x0, y0) does not show. The PDF page is
// a fraction of a dot larger than the sheet the printer reported, so the rasteriser resamples:
// a pixel counts as shown when the sheet has it within one dot.
double Mismatch(const QImage& sheet, int x0, int y0, const QImage& expected) {
  if (x0 < 1 || y0 < 1 || sheet.width() <= x0 + expected.width() || sheet.height() <= y0 + expected.height())
    return 1.0;
  int64_t bad = 0;
  for (int y = 0; y < expected.height(); ++y) {
    const QRgb* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
    const QRgb* rows[3];
    for (int d = 0; d < 3; ++d)
      rows[d] = reinterpret_cast<const QRgb*>(sheet.constScanLine(y0 + y - 1 + d)) + x0;
    for (int x = 0; x < expected.width(); ++x) {
      if (Near(e[x], rows[1][x])) continue;
      bool found = false;
      for (int d = 0; d < 3 && !found; ++d)
        for (int dx = -1; dx <= 1 && !found; ++dx) found = Near(e[x], rows[d][x + dx]);
      if (!found) ++bad;
    }
  }
  return static_cast<double>(bad) / (static_cast<double>(expected.width()) * expected.height());
}

// Bounding box of the dark pixels inside `area`.
QRect DarkBox(const QImage& img, const QRect& area) {
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(img.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
  return box;
}

// Pixels with a clear colour (not a shade of grey) inside `area`.
int64_t Coloured(const QImage& img, const QRect& area) {
  int64_t n = 0;
  for (int y = area.top(); y <= area.bottom(); y += 2) {
    const QRgb* s = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = area.left(); x <= area.right(); x += 2) {
      const int hi = std::max({qRed(s[x]), qGreen(s[x]), qBlue(s[x])});
      const int lo = std::min({qRed(s[x]), qGreen(s[x]), qBlue(s[x])});
      if (hi - lo > 48) ++n;
    }
  }
  return n;
}

TEST_F(PrintPreviewTest, OpeningTargetsTheSheetAndTheControlsMoveThroughIt) {
  const TIxDrawOption& d = live().DrawOption();
  const TIxColor screen_bg = d.ColorBG();
  const TIxColor screen_tx = d.GetColorsLine(0);
  Open();
  const TIxPageGeometry& g = preview->Geometry();
  const QRect sheet = preview->Printer().pageLayout().fullRectPixels(300);
  EXPECT_EQ(g.prt_margin_dot, (TIxMarginDots{177, 177, 177, 177}));
  EXPECT_EQ(g.page_width, sheet.width() - 354);
  EXPECT_EQ(g.page_height, sheet.height() - 354);
  EXPECT_FALSE(host.main_layout_visible);
  EXPECT_EQ(ui.target, preview->PaintBoxPreview());
  EXPECT_EQ(d.ColorBG(), 0xFFFFFFFFu);
  EXPECT_FALSE(thread->ViewManager().ViewRenderer().RenderBrokenLine());
  EXPECT_EQ(preview->ToolPanel()->width(), TIxPrintPreview::kToolPanelWidth);
  EXPECT_EQ(live().PrintOption().MarginLeft(), 1500);

  const int32_t n = LinesPerPage();
  ASSERT_GT(n, 10);
  const int32_t pages = (lines + n - 1) / n;
  EXPECT_EQ(preview->LabelMaxPage()->text(), QString::number(pages));
  EXPECT_EQ(preview->SpinBoxPreviewPage()->maximum(), pages);
  EXPECT_EQ(preview->SpinBoxLineNumber()->maximum(), lines - 1);

  // The sheet on grey, as large as fits and centred, the page drawn in it at the size shown.
  const QRectF page = preview->ShownPage();
  ASSERT_TRUE(Wait([&] { return DrawnAtShownSize(); }));
  const QImage shot = preview->PaintBoxPreview()->grab().toImage();
  if (const char* keep = std::getenv("SENTROVA_KEEP_SHEETS"))
    preview->grab().save(QString::fromLatin1(keep) + "/preview.png");
  const QRectF shown_sheet = preview->ShownSheet();
  EXPECT_EQ(shot.pixel(3, 3), qRgb(0x80, 0x80, 0x80));
  EXPECT_EQ(shot.pixel(static_cast<int>(shown_sheet.left()) - 5, static_cast<int>(shown_sheet.center().y())),
            qRgb(0x80, 0x80, 0x80));
  EXPECT_EQ(shot.pixel(static_cast<int>(shown_sheet.left() + (page.left() - shown_sheet.left()) / 2),
                       static_cast<int>(shown_sheet.top() + (page.top() - shown_sheet.top()) / 2)),
            qRgb(0xFF, 0xFF, 0xFF));  // margin of the sheet
  EXPECT_GT(Coloured(shot, QRect(page.topLeft().toPoint() + QPoint(20, 20), QSize(200, 200))),
            0);  // the lines, in colour
  // Right of the cells the page is paper white, as printed (the screen's background is grey).
  const QRect band(static_cast<int>(page.left() + page.width() * 0.93), static_cast<int>(page.top()),
                   static_cast<int>(page.width() * 0.05), static_cast<int>(page.height()));
  int64_t white = 0;
  for (int y = band.top(); y <= band.bottom(); ++y)
    for (int x = band.left(); x <= band.right(); ++x) white += shot.pixel(x, y) == qRgb(255, 255, 255);
  EXPECT_GT(white, band.width() * band.height() * 8 / 10);

  auto start_line = [&] { return SeenByDataThread().start_line; };
  preview->SpinBoxPreviewPage()->setValue(3);
  EXPECT_TRUE(Wait([&] { return start_line() == 2 * n; }));
  preview->chkStartLine()->setChecked(true);
  EXPECT_TRUE(preview->SpinBoxLineNumber()->isEnabled());
  EXPECT_EQ(preview->SpinBoxPreviewPage()->value(), 1);
  preview->SpinBoxLineNumber()->setValue(5);
  EXPECT_TRUE(Wait([&] { return start_line() == 4; }));
  EXPECT_TRUE(
      Wait([&] { return preview->LabelMaxPage()->text() == QString::number((lines - 4 + n - 1) / n); }));
  preview->SpinBoxPreviewPage()->setValue(2);
  EXPECT_TRUE(Wait([&] { return start_line() == 4 + n; }));
  preview->chkStartLine()->setChecked(false);
  EXPECT_TRUE(
      Wait([&] { return start_line() == n && preview->LabelMaxPage()->text() == QString::number(pages); }));

  preview->chkBlack()->setChecked(true);
  EXPECT_EQ(d.GetColorsLine(0), 0xFFFFFFFFu);
  preview->SpinBoxPrintZoom()->setValue(50);
  EXPECT_TRUE(Wait([&] { return SeenByDataThread().scale == 1.2f; }));
  EXPECT_TRUE(Wait([&] {
    const int32_t half = LinesPerPage();
    return half > n && preview->LabelMaxPage()->text() == QString::number((lines + half - 1) / half);
  }));

  preview->PreviewClose();
  EXPECT_TRUE(host.main_layout_visible);
  EXPECT_FALSE(preview->isVisible());
  EXPECT_EQ(ui.target, nullptr);
  EXPECT_EQ(d.ColorBG(), screen_bg);
  EXPECT_EQ(d.GetColorsLine(0), screen_tx);
  EXPECT_TRUE(thread->ViewManager().ViewRenderer().RenderBrokenLine());
  EXPECT_TRUE(Wait([&] {
    const Seen ro = SeenByDataThread();
    return ro.width == 640 && ro.height == 480 && ro.scale == 1.2f && ro.start_line == 7 && ui.ready > 0;
  }));
  EXPECT_GT(ui.busy, 0);
  preview->SaveToOptions();
  EXPECT_FLOAT_EQ(live().RenderingOption().PrintScale(), 0.5f);
}

TEST_F(PrintPreviewTest, ThePageIsDrawnAtTheSizeItIsShownInBothOrientationsAndZooms) {
  // The sheet as large as the paint box allows (to the percent the zoom is rounded to), with
  // the gap around it, and the page rendered at the size it is shown: not at printer dots.
  struct Case {
    const char* name;
    QPageLayout::Orientation orientation;
    int zoom;
  };
  // clang-format off
  const Case cases[] = {
      {"portrait 100 %",  QPageLayout::Portrait,  100},
      {"portrait 150 %",  QPageLayout::Portrait,  150},
      {"landscape 100 %", QPageLayout::Landscape, 100},
      {"landscape 150 %", QPageLayout::Landscape, 150},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    preview->Printer().setPageOrientation(c.orientation);
    preview->SpinBoxPrintZoom()->setValue(c.zoom);
    preview->PreviewStart();
    ASSERT_TRUE(
        Wait([&] { return DrawnAtShownSize() && SeenByDataThread().scale == c.zoom * 2.4f / 100.0f; }));
    const QRect sheet_dots = preview->Printer().pageLayout().fullRectPixels(300);
    EXPECT_EQ(sheet_dots.width() > sheet_dots.height(), c.orientation == QPageLayout::Landscape);
    const QRectF sheet = preview->ShownSheet();
    const QRectF room = QRectF(preview->PaintBoxPreview()->rect())
                            .adjusted(TIxPrintPreview::kSheetGap, TIxPrintPreview::kSheetGap,
                                      -TIxPrintPreview::kSheetGap, -TIxPrintPreview::kSheetGap);
    EXPECT_TRUE(room.adjusted(-1, -1, 1, 1).contains(sheet));
    EXPECT_TRUE(sheet.width() >= room.width() * 0.98 || sheet.height() >= room.height() * 0.98)
        << sheet.width() << "x" << sheet.height() << " in " << room.width() << "x" << room.height();
    EXPECT_NEAR(sheet.center().x(), room.center().x(), 1.0);
    EXPECT_NEAR(sheet.width() / sheet.height(), double(sheet_dots.width()) / sheet_dots.height(), 0.01);
    preview->PreviewClose();
    ASSERT_TRUE(Wait([&] { return SeenByDataThread().width == 640; }));
  }
}

TEST_F(PrintPreviewTest, PrintsWholeLinesWithPageNumbersInColourAndInBlack) {
  Open();
  const TIxPageGeometry& g = preview->Geometry();
  const TIxMarginDots& m = g.prt_margin_dot;
  const int32_t n = LinesPerPage();
  const int32_t pages = (lines + n - 1) / n;
  ASSERT_GE(pages, 10);  // a two-digit page number

  const QString colour = PdfPath("colour");
  EXPECT_EQ(PrintTo(colour, TIxPrintRange::prAllPages), pages);
  EXPECT_TRUE(thread->EnableRenderer());
  EXPECT_EQ(SeenByDataThread().start_line, 0);
  EXPECT_EQ(PdfPages(colour), pages);

  const TIxDrawOption& d = live().DrawOption();
  // Below the last whole line of a full page there is only paper.
  const int32_t last_line_bottom =
      static_cast<int32_t>(std::ceil((d.Row1DataHeight() + n * d.Row1Height()) * 2.4)) + 2;
  ASSERT_LT(last_line_bottom, g.page_height);
  QRect numbers[3];
  const int checked_pages[3] = {1, 2, pages};
  for (int i = 0; i < 3; ++i) {
    const int p = checked_pages[i];
    SCOPED_TRACE(p);
    const QImage sheet = Sheet(colour, p);
    ASSERT_FALSE(sheet.isNull());
    const double right = Mismatch(sheet, m.Left, m.Top, ExpectedPage((p - 1) * n, false));
    const double wrong = Mismatch(sheet, m.Left, m.Top, ExpectedPage(p * n - n + 1, false));
    EXPECT_LT(right, 0.003);  // a few edge pixels of glyphs and rounded corners
    EXPECT_GT(wrong, 0.008);
    EXPECT_GT(Coloured(sheet, QRect(m.Left, m.Top, g.page_width, 600)), 1000);
    if (p != pages) {
      const QRect below(m.Left, m.Top + last_line_bottom, g.page_width, g.page_height - last_line_bottom);
      EXPECT_EQ(Coloured(sheet, below), 0);
      EXPECT_TRUE(DarkBox(sheet, below).isEmpty());
    }
    // The page number: centred in the bottom margin, nothing else outside the printable area.
    numbers[i] = DarkBox(sheet, QRect(0, m.Top + g.page_height, sheet.width(), m.Bottom));
    ASSERT_FALSE(numbers[i].isEmpty());
    EXPECT_NEAR(numbers[i].center().x(), m.Left + g.page_width / 2, 20);
    EXPECT_LT(numbers[i].top() - (m.Top + g.page_height), 40);
    EXPECT_TRUE(DarkBox(sheet, QRect(0, 0, sheet.width(), m.Top)).isEmpty());
    EXPECT_TRUE(DarkBox(sheet, QRect(0, m.Top, m.Left, g.page_height)).isEmpty());
  }
  EXPECT_GT(numbers[2].width(), numbers[0].width() * 3 / 2);  // "10" against "1"

  // Black: the same lines without a colour; the preview page alone with "selection".
  preview->chkBlack()->setChecked(true);
  preview->SpinBoxPreviewPage()->setValue(3);
  const QString black = PdfPath("black");
  EXPECT_EQ(PrintTo(black, TIxPrintRange::prSelection), 1);
  EXPECT_EQ(PdfPages(black), 1);
  const QImage sheet = Sheet(black, 1);
  ASSERT_FALSE(sheet.isNull());
  EXPECT_LT(Mismatch(sheet, m.Left, m.Top, ExpectedPage(2 * n, true)), 0.003);
  EXPECT_GT(Mismatch(sheet, m.Left, m.Top, ExpectedPage(2 * n, false)), 0.008);
  EXPECT_EQ(Coloured(sheet, sheet.rect().adjusted(0, 0, -1, -1)), 0);
  EXPECT_GT(DarkBox(sheet, QRect(m.Left, m.Top, g.page_width, 600)).width(), g.page_width / 2);
  EXPECT_TRUE(Wait([&] { return SeenByDataThread().start_line == 2 * n; }));
}

TEST_F(PrintPreviewTest, AStartLineStopsThePrintAtTheLastLine) {
  Open();
  const int32_t n = LinesPerPage();
  preview->chkStartLine()->setChecked(true);
  preview->SpinBoxLineNumber()->setValue(lines - n - 4);  // n + 5 lines left: two pages
  EXPECT_TRUE(Wait([&] { return preview->LabelMaxPage()->text() == "2"; }));
  const QString pdf = PdfPath("from_line");
  EXPECT_EQ(PrintTo(pdf, TIxPrintRange::prPageRange, 1, 9), 2);
  EXPECT_EQ(PdfPages(pdf), 2);
  const QImage second = Sheet(pdf, 2);
  ASSERT_FALSE(second.isNull());
  const TIxMarginDots& m = preview->Geometry().prt_margin_dot;
  EXPECT_LT(Mismatch(second, m.Left, m.Top, ExpectedPage(lines - 5, false)), 0.003);
  EXPECT_TRUE(Wait([&] { return SeenByDataThread().start_line == lines - n - 5; }));
}

TEST_F(PrintPreviewTest, AFailedPrintSwitchesRenderingBackOn) {
  Open();
  EXPECT_THROW(PrintTo(PdfPath("no/such/folder/x"), TIxPrintRange::prAllPages), TIxError);
  EXPECT_TRUE(thread->EnableRenderer());
  preview->SpinBoxPreviewPage()->setValue(2);
  const int32_t n = LinesPerPage();
  EXPECT_TRUE(Wait([&] { return SeenByDataThread().start_line == n; }));
}

TEST_F(PrintPreviewTest, ThePrintDialogOffersAFileAndPreselectsThePageShown) {
  Open();
  preview->SpinBoxPreviewPage()->setValue(2);
  const QString pdf = PdfPath("dialog");
  QPrinter& printer = preview->Printer();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  QTimer::singleShot(0, preview.get(), [&] {
    auto* dlg = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->minPage(), 1);
    EXPECT_EQ(dlg->maxPage(), preview->SpinBoxPreviewPage()->maximum());
    EXPECT_EQ(dlg->printRange(), QAbstractPrintDialog::Selection);
    dlg->accept();
  });
  EXPECT_EQ(preview->Print(), 1);
  EXPECT_EQ(PdfPages(pdf), 1);
  const QImage sheet = Sheet(pdf, 1);
  ASSERT_FALSE(sheet.isNull());
  const TIxMarginDots& m = preview->Geometry().prt_margin_dot;
  EXPECT_LT(Mismatch(sheet, m.Left, m.Top, ExpectedPage(LinesPerPage(), false)), 0.003);

  // Cancelled: nothing printed, nothing changed.
  fs::remove(pdf.toStdString());
  QTimer::singleShot(0, preview.get(), [] { QApplication::activeModalWidget()->close(); });
  EXPECT_EQ(preview->Print(), 0);
  EXPECT_FALSE(fs::exists(pdf.toStdString()));
  EXPECT_TRUE(thread->EnableRenderer());
}

}  // namespace
}  // namespace ix
