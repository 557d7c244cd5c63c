/*
 * Runs the print preview panel that stands in for the main view. The constructor sets up an A4
 * printer at kPrintDpi and the actions, and build() lays out the tool panel and the paint box.
 * Each control change posts numbered requests to the data thread, which renders and calls back
 * through show_preview and SetPreviewPages. FPrinter holds paper and margins; update_page_geometry
 * derives FGeometry, the printable area in dots, from them. PreviewStart switches the draw mode
 * and points rendering at the paint box, and PreviewClose undoes this; printing itself runs
 * through PrintPages on this thread.
 */
#include "ui/IxPrintPreview.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <exception>
#include <mutex>

#include "base/IxRequestId.h"
#include "render/IxCanvas.h"
#include "render/IxDrawOption.h"
#include "render/IxRenderingOption.h"
#include "storage/IxOption.h"
#include "threads/IxDataThread.h"
#include "threads/IxMessage.h"
#include "ui/IxPrintJob.h"
#include "view/IxViewManager.h"

namespace ix {
namespace {

// The page-setup dialog's state before the settings are applied: A4 with 25 mm margins.
constexpr double kInitialMarginMm = 25.0;

// Shorthands that post a request with zero, one or two integer parameters to the data thread.
void Post(int32_t id) { PostDataRequest(NewMessage(id)); }
void Post(int32_t id, int32_t p1) { PostDataRequest(NewMessage(id, p1)); }
void Post(int32_t id, int32_t p1, int32_t p2) { PostDataRequest(NewMessage(id, p1, p2)); }

// A button of the tool panel; it keeps its caption when the action has none (the window's
// icon-only actions).
QToolButton* CommandButton(QAction* action, const char* caption, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setDefaultAction(action);
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  if (action->text().isEmpty()) b->setText(QString::fromLatin1(caption));
  return b;
}

// Maps the dialog's range onto the plan's; Selection and CurrentPage both become prSelection, and
// any other value falls back to all pages.
TIxPrintRange RangeOf(QPrinter::PrintRange range) {
  switch (range) {
    case QPrinter::AllPages:
      return TIxPrintRange::prAllPages;
    case QPrinter::Selection:
    case QPrinter::CurrentPage:
      return TIxPrintRange::prSelection;
    case QPrinter::PageRange:
      return TIxPrintRange::prPageRange;
  }
  return TIxPrintRange::prAllPages;
}

}  // namespace

TIxPreviewPaintBox::TIxPreviewPaintBox(TIxPrintPreview& preview, QWidget* parent)
    : QWidget(parent), FPreview(preview) {
  // paint_sheet fills every pixel of the box, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TIxPreviewPaintBox::paintEvent(QPaintEvent*) { FPreview.paint_sheet(*this); }

void TIxPreviewPaintBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new box size changes the fitted sheet, so the render size and device scale follow.
  FPreview.paint_box_resized();
}

TIxPrintPreview::TIxPrintPreview(TIxDataThread& data_thread, TIxPrintPreviewHost& host, QWidget* parent,
                                 const TIxPrintActions& actions)
    : QWidget(parent), FDataThread(data_thread), FHost(host), FPrinter(std::make_unique<QPrinter>()) {
  // The resolution is set before any geometry is read; fullRectPixels(kPrintDpi) and the page dots
  // depend on it.
  FPrinter->setResolution(kPrintDpi);
  FPrinter->setFullPage(true);
  FPrinter->setPageSize(QPageSize(QPageSize::A4));
  // Starting margins only; LoadFromOptions replaces them with the stored ones.
  FPrinter->setPageMargins(QMarginsF(kInitialMarginMm, kInitialMarginMm, kInitialMarginMm, kInitialMarginMm),
                           QPageLayout::Millimeter);

  // Window-supplied actions are used as they are; missing ones are created here with the preview
  // as parent, and only those get default shortcuts.
  auto use = [this](QAction* given, const char* caption) {
    return given ? given : new QAction(QString::fromLatin1(caption), this);
  };
  FActionPreviewStart = use(actions.PreviewStart, "Print...");
  if (!actions.PreviewStart) FActionPreviewStart->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  FActionPrint = use(actions.Print, "Print");
  FActionPrinterSetup = use(actions.PrinterSetup, "Printer Setup");
  FActionPageSetup = use(actions.PageSetup, "Page Setup");
  FActionPreviewClose = use(actions.PreviewClose, "Close Preview");
  if (!actions.PreviewClose) {
    FActionPreviewClose->setShortcut(QKeySequence(Qt::Key_Escape));
    // A shortcut fires only for an action added to a widget, so the Escape action made here is
    // added to the preview.
    addAction(FActionPreviewClose);
  }
  connect(FActionPreviewStart, &QAction::triggered, this, &TIxPrintPreview::PreviewStart);
  connect(FActionPrint, &QAction::triggered, this, &TIxPrintPreview::Print);
  connect(FActionPrinterSetup, &QAction::triggered, this, &TIxPrintPreview::PrinterSetup);
  connect(FActionPageSetup, &QAction::triggered, this, &TIxPrintPreview::PageSetup);
  connect(FActionPreviewClose, &QAction::triggered, this, &TIxPrintPreview::PreviewClose);
  build();
  // Stays hidden until PreviewStart.
  hide();
}

TIxPrintPreview::~TIxPrintPreview() = default;

void TIxPrintPreview::build() {
  FToolPanel = new QWidget(this);
  FToolPanel->setFixedWidth(kToolPanelWidth);
  auto* tools = new QVBoxLayout(FToolPanel);
  tools->setContentsMargins(6, 6, 6, 6);
  tools->addWidget(CommandButton(FActionPrint, "Print", FToolPanel));
  tools->addWidget(CommandButton(FActionPrinterSetup, "Printer Setup", FToolPanel));
  tools->addWidget(CommandButton(FActionPageSetup, "Page Setup", FToolPanel));
  tools->addSpacing(8);
  tools->addWidget(new QLabel(QStringLiteral("Page"), FToolPanel));
  FPage = new QSpinBox(FToolPanel);
  FPage->setObjectName(QStringLiteral("SpinBoxPreviewPage"));
  // The maximum grows when the data thread reports the page count through SetPreviewPages.
  FPage->setRange(1, 1);
  FPage->setValue(1);
  tools->addWidget(FPage);
  FMaxPage = new QLabel(QStringLiteral("1"), FToolPanel);
  FMaxPage->setObjectName(QStringLiteral("LabelMaxPage"));
  FMaxPage->setAlignment(Qt::AlignCenter);
  tools->addWidget(FMaxPage);
  tools->addSpacing(8);
  FStartLine = new QCheckBox(QStringLiteral("Start Line"), FToolPanel);
  tools->addWidget(FStartLine);
  FLineNumber = new QSpinBox(FToolPanel);
  FLineNumber->setObjectName(QStringLiteral("SpinBoxLineNumber"));
  FLineNumber->setRange(1, 1);
  // Enabled only while Start Line is checked (start_line_toggled).
  FLineNumber->setEnabled(false);
  tools->addWidget(FLineNumber);
  FBlack = new QCheckBox(QStringLiteral("Black"), FToolPanel);
  tools->addWidget(FBlack);
  tools->addSpacing(8);
  tools->addWidget(new QLabel(QStringLiteral("Zoom"), FToolPanel));
  FZoom = new QSpinBox(FToolPanel);
  FZoom->setObjectName(QStringLiteral("SpinBoxPrintZoom"));
  // Print zoom in percent: PrintScaleParam turns it into the rqScale parameter, and SaveToOptions
  // stores value / 100.
  FZoom->setRange(50, 150);
  FZoom->setSingleStep(5);
  FZoom->setValue(100);
  tools->addWidget(FZoom);
  tools->addStretch();
  tools->addWidget(CommandButton(FActionPreviewClose, "Close Preview", FToolPanel));

  FPaintBox = new TIxPreviewPaintBox(*this, this);
  FPaintBox->setObjectName(QStringLiteral("PaintBoxPreview"));
  // Shown only when the data thread calls show_preview after rqShowPreview.
  FPaintBox->hide();
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FToolPanel);
  layout->addWidget(FPaintBox, 1);

  // The handlers are connected after the starting values are set, so building posts no requests.
  connect(FPage, &QSpinBox::valueChanged, this, &TIxPrintPreview::page_changed);
  connect(FStartLine, &QCheckBox::toggled, this, &TIxPrintPreview::start_line_toggled);
  connect(FLineNumber, &QSpinBox::valueChanged, this, &TIxPrintPreview::line_number_changed);
  connect(FBlack, &QCheckBox::toggled, this, &TIxPrintPreview::black_toggled);
  connect(FZoom, &QSpinBox::valueChanged, this, &TIxPrintPreview::zoom_changed);
}

void TIxPrintPreview::LoadFromOptions() {
  TIxOption& live = FDataThread.Option();
  {
    // Blocked so that loading posts no rqScale; e.g. a stored scale of 0.85 shows as 85.
    const QSignalBlocker block(FZoom);
    FZoom->setValue(static_cast<int>(std::lround(live.RenderingOption().PrintScale() * 100.0)));
  }
  const TIxPrintOption& p = live.PrintOption();
  // Stored margins are in hundredths of a millimetre, as SetPageSetupMargins expects.
  SetPageSetupMargins({p.MarginLeft(), p.MarginTop(), p.MarginRight(), p.MarginBottom()});
}

void TIxPrintPreview::SaveToOptions() {
  // Example: 85 is stored as 0.85.
  FDataThread.Option().RenderingOption().SetPrintScale(static_cast<float>(FZoom->value() / 100.0));
}

TIxMargins TIxPrintPreview::PageSetupMargins() const {
  const QMarginsF m = FPrinter->pageLayout().margins(QPageLayout::Millimeter);
  // Rounded to hundredths of a millimetre: 25 mm becomes 2500.
  auto h = [](double mm) { return static_cast<int32_t>(std::lround(mm * 100.0)); };
  return {h(m.left()), h(m.top()), h(m.right()), h(m.bottom())};
}

void TIxPrintPreview::SetPageSetupMargins(const TIxMargins& m) {
  // Inverse of PageSetupMargins: 2500 becomes 25 mm.
  FPrinter->setPageMargins(QMarginsF(m.Left / 100.0, m.Top / 100.0, m.Right / 100.0, m.Bottom / 100.0),
                           QPageLayout::Millimeter);
}

void TIxPrintPreview::update_page_geometry() {
  const TIxMargins margins = PageSetupMargins();
  // The whole sheet in dots at kPrintDpi; PageGeometry subtracts the margins to get the page size
  // and margin dots.
  const QRect sheet = FPrinter->pageLayout().fullRectPixels(kPrintDpi);
  FGeometry = PageGeometry(margins, sheet.width(), sheet.height());
  // The live margins are what LoadFromOptions reads back at the next start-up.
  TIxPrintOption& live = FDataThread.Option().PrintOption();
  live.SetMarginLeft(margins.Left);
  live.SetMarginTop(margins.Top);
  live.SetMarginRight(margins.Right);
  live.SetMarginBottom(margins.Bottom);
}

template <typename F>
void TIxPrintPreview::with_renderer_paused(F change) {
  FDataThread.SetEnableRenderer(false);
  change();
  FDataThread.SetEnableRenderer(true);
}

void TIxPrintPreview::PreviewStart() {
  QThread::msleep(100);
  FHost.ShowMainLayout(false);
  {
    int32_t lines = 0;
    {
      // Read under the view manager's lock, as the data thread may be changing the lines.
      std::lock_guard lock(FDataThread.ViewManager().ViewManagerLock());
      lines = FDataThread.ViewManager().LinesCount();
    }
    const QSignalBlocker block(FLineNumber);
    // Line numbers run from 1 to lines − 1, at least 1; e.g. 500 lines give 1..499. Signals are
    // blocked so these changes post nothing.
    FLineNumber->setRange(1, std::max(1, lines - 1));
    FLineNumber->setValue(1);
  }
  with_renderer_paused([this] {
    // Print colours and no broken lines while previewing; the close switches both back.
    FDataThread.Option().DrawOption().ModePrintColor();
    FDataThread.ViewManager().ViewRenderer().SetRenderBrokenLine(false);
  });
  // The geometry must be current before the client size below is posted from it.
  update_page_geometry();
  FHost.SetPaintTarget(FPaintBox);
  FPaintBox->hide();
  // Scale, client size and device scale are posted before the page count and the first repaint,
  // which depend on them; rqShowPreview comes last.
  Post(rqScale, PrintScaleParam(FZoom->value()));
  Post(rqClientSize, FGeometry.page_width, FGeometry.page_height);
  post_device_scale();
  Post(rqPreviewPageCount);
  Post(rqStartLine, 0);
  Post(rqRepaint);
  Post(rqShowPreview);
  show();
  FHost.Memo("LayoutPrintPreview Visible");
}

void TIxPrintPreview::PreviewClose() {
  // Escape reaches here whatever the window shows.
  if (isHidden()) return;
  // Busy until the data thread's ready step, posted last below, ends it.
  FHost.sync_go_busy();
  FHost.HideViewPaintBox();
  QThread::msleep(50);
  hide();
  // Back to monitor colours and broken lines, mirroring PreviewStart.
  with_renderer_paused([this] {
    FDataThread.Option().DrawOption().ModeMonitor();
    FDataThread.ViewManager().ViewRenderer().SetRenderBrokenLine(true);
  });
  // Null makes the data thread repaint the view's own paint box again.
  FHost.SetPaintTarget(nullptr);
  const QSize view = FHost.ViewPaintBoxSize();
  // The screen's device scale, zoom, size and scroll position are restored before the repaint and
  // rqReady.
  Post(rqDeviceScale, kDeviceScaleUnit);
  Post(rqScale, FHost.ZoomValue());
  Post(rqClientSize, view.width(), view.height());
  Post(rqUpdateScrollBars);
  Post(rqStartLine, FHost.VertScrollValue());
  Post(rqRepaint);
  Post(rqReady);
  FHost.ShowMainLayout(true);
}

void TIxPrintPreview::show_preview() { FPaintBox->show(); }

void TIxPrintPreview::SetPreviewPages(int32_t pages) {
  // If the page shown is above the new maximum, Qt lowers it, which fires page_changed and posts
  // rqPageStartLine for that page.
  FPage->setMaximum(pages);
  FMaxPage->setText(QString::number(pages));
}

int32_t TIxPrintPreview::StartLineValue() const { return FLineNumber->value(); }
bool TIxPrintPreview::StartLineChecked() const { return FStartLine->isChecked(); }

// The data thread turns the page number into the page's first line.
void TIxPrintPreview::page_changed(int value) { Post(rqPageStartLine, value); }

void TIxPrintPreview::start_line_toggled(bool checked) {
  FLineNumber->setEnabled(checked);
  // With a start line, the preview returns to page 1 and starts at that line, 0-based on the data
  // side.
  if (checked) {
    const QSignalBlocker block(FPage);
    FPage->setValue(1);
    Post(rqStartLine, FLineNumber->value() - 1);
  } else {
    // Without a start line, the page shown again sets the first line.
    Post(rqPageStartLine, FPage->value());
  }
  // The page count depends on where printing starts, so it is asked again.
  Post(rqPreviewPageCount);
  Post(rqRepaint);
}

void TIxPrintPreview::line_number_changed(int value) {
  {
    // Back to page 1 without posting rqPageStartLine, since the start line decides the position.
    const QSignalBlocker block(FPage);
    FPage->setValue(1);
  }
  Post(rqPreviewPageCount);
  Post(rqStartLine, value - 1);
}

void TIxPrintPreview::black_toggled(bool checked) {
  with_renderer_paused([this, checked] {
    TIxDrawOption& d = FDataThread.Option().DrawOption();
    if (checked)
      d.ModePrintBlack();
    else
      d.ModePrintColor();
  });
  Post(rqRepaint);
}

void TIxPrintPreview::zoom_changed(int value) {
  // Ignored until the window reports it is ready.
  if (!FHost.WindowReady()) return;
  Post(rqScale, PrintScaleParam(value));
  Post(rqApplyViewOption);
  Post(rqPreviewPageCount);
}

void TIxPrintPreview::after_page_setup() {
  update_page_geometry();
  Post(rqClientSize, FGeometry.page_width, FGeometry.page_height);
  post_device_scale();
  Post(rqPreviewPageCount);
  Post(rqStartLine, 0);
  Post(rqRepaint);
}

void TIxPrintPreview::PageSetup() {
  const TIxMargins m = PageSetupMargins();
  FHost.Memo("MarginLeft=" + std::to_string(m.Left));
  FHost.Memo("MarginTop=" + std::to_string(m.Top));
  FHost.Memo("MarginRight=" + std::to_string(m.Right));
  FHost.Memo("MarginBottom=" + std::to_string(m.Bottom));
  QPageSetupDialog dlg(FPrinter.get(), this);
  // The margins logged above are the ones from before the dialog; geometry changes only when it is
  // accepted.
  if (dlg.exec() == QDialog::Accepted) after_page_setup();
}

void TIxPrintPreview::PrinterSetup() {
  QPrintDialog dlg(FPrinter.get(), this);
  dlg.setWindowTitle(QStringLiteral("Printer Setup"));
  // Also used to change the paper size, so the page geometry is updated when it is accepted.
  dlg.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
  if (dlg.exec() == QDialog::Accepted) after_page_setup();
}

int32_t TIxPrintPreview::Print() {
  // The page count the data thread last reported through SetPreviewPages.
  const int32_t pages = FPage->maximum();
  FPrinter->setCopyCount(1);
  // Preselects Selection, which PrintRange resolves with the page shown.
  FPrinter->setPrintRange(QPrinter::Selection);
  QPrintDialog dlg(FPrinter.get(), this);
  dlg.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintSelection |
                 QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintShowPageSize);
  // The dialog limits the range to 1..pages and starts with all of them.
  dlg.setMinMax(1, pages);
  dlg.setFromTo(1, pages);
  if (dlg.exec() != QDialog::Accepted) return 0;
  try {
    // The printer holds the range and pages chosen in the dialog; a std::exception from printing
    // ends in a message box, with the preview state already restored by PrintPages.
    return PrintRange(RangeOf(FPrinter->printRange()), FPrinter->fromPage(), FPrinter->toPage());
  } catch (const std::exception& e) {
    QMessageBox::critical(this, QStringLiteral("Print"), QString::fromStdString(e.what()));
    return 0;
  }
}

int32_t TIxPrintPreview::PrintRange(TIxPrintRange range, int32_t entered_from, int32_t entered_to) {
  TIxOption& live = FDataThread.Option();
  // The lambdas call back into this preview and are used only while PrintPages runs.
  const TIxPrintSources sources{FDataThread.ViewManager(), live.RenderingOption(), live.DrawOption(),
                                [this](bool on) { FDataThread.SetEnableRenderer(on); },
                                [this](const std::string& text) { FHost.Memo(text); }};
  TIxPrintRequest request;
  // Margins in printer dots; DrawSheet translates each page by them.
  request.Margins = FGeometry.prt_margin_dot;
  // Resolved against the page count and the page shown, for the Selection case.
  request.Pages = ResolvePrintRange(range, entered_from, entered_to, FPage->maximum(), FPage->value());
  request.StartLineChecked = FStartLine->isChecked();
  request.StartLine = FLineNumber->value();
  request.PreviewPage = FPage->value();
  const int32_t printed = PrintPages(*FPrinter, sources, request);
  // PrintPages restores the first line from the page number alone; the preview's real position is
  // posted again, from the start line when it is checked.
  if (FStartLine->isChecked()) {
    {
      const QSignalBlocker block(FPage);
      FPage->setValue(1);
    }
    Post(rqPreviewPageCount);
    Post(rqStartLine, FLineNumber->value() - 1);
  } else {
    Post(rqPageStartLine, FPage->value());
  }
  return printed;
}

void TIxPrintPreview::paint_box_resized() {
  FHost.Memo("PaintBoxPreview Resize");
  // Resizes before the window is ready or while the preview is hidden change nothing.
  if (!FHost.WindowReady() || !isVisible()) return;
  update_page_geometry();
  Post(rqClientSize, FGeometry.page_width, FGeometry.page_height);
  post_device_scale();
}

TIxSheetView TIxPrintPreview::sheet_view() const {
  const QRect sheet = FPrinter->pageLayout().fullRectPixels(kPrintDpi);
  // Fits the whole sheet into the paint box, keeping kSheetGap pixels of grey above and below.
  return FitSheet(FPaintBox->width(), FPaintBox->height(), sheet.width(), sheet.height(), kSheetGap);
}

void TIxPrintPreview::post_device_scale() {
  // Example: a DotScale of 0.25 on a screen with device pixel ratio 2 gives 0.5, which is posted
  // as lround(0.5 × kDeviceScaleUnit).
  const double device = sheet_view().DotScale * FPaintBox->devicePixelRatioF();
  Post(rqDeviceScale, static_cast<int32_t>(std::lround(device * kDeviceScaleUnit)));
}

QRectF TIxPrintPreview::ShownSheet() const {
  const TIxSheetView v = sheet_view();
  const QRect sheet = FPrinter->pageLayout().fullRectPixels(kPrintDpi);
  // The sheet's screen rectangle: where it is placed, plus its size in dots times DotScale.
  return {v.Left, v.Top, sheet.width() * v.DotScale, sheet.height() * v.DotScale};
}

QRectF TIxPrintPreview::ShownPage() const {
  const TIxSheetView v = sheet_view();
  const qreal ratio = FPaintBox->devicePixelRatioF();
  // On whole device pixels, so that the page's bitmap is copied pixel for pixel.
  auto device = [ratio](double x) { return std::round(x * ratio) / ratio; };
  // The printable area starts at the margin dots scaled to screen pixels.
  const TIxMarginDots& m = FGeometry.prt_margin_dot;
  return {device(v.Left + m.Left * v.DotScale), device(v.Top + m.Top * v.DotScale),
          device(FGeometry.page_width * v.DotScale), device(FGeometry.page_height * v.DotScale)};
}

void TIxPrintPreview::paint_sheet(QWidget& box) {
  QPainter painter(&box);
  TIxCanvas canvas(painter);
  // Grey fills the whole box; the sheet is drawn over it.
  canvas.SetFillColor(0xFF808080);
  canvas.FillRect({0, 0, static_cast<float>(box.width()), static_cast<float>(box.height())});

  const QRectF sheet = ShownSheet();
  const TIxRectF s{static_cast<float>(sheet.left()), static_cast<float>(sheet.top()),
                   static_cast<float>(sheet.right()), static_cast<float>(sheet.bottom())};
  canvas.SetFillColor(0xFFFFFFFF);
  canvas.FillRect(s);

  // The renderer drew the page at the size shown here, in device pixels: it is copied pixel
  // for pixel into the printable area. Its own size is used, not the options the data thread
  // is writing; until the first frame at this size arrives, an older one is stretched.
  const QRectF page = ShownPage();
  const QSize drawn = FDataThread.ViewManager().ViewRenderer().FrontSize();
  const qreal ratio = box.devicePixelRatioF();
  // Example: with ratio 2 and a page shown 600.5 pixels wide, a 1201-pixel frame is shown at
  // 600.5, while an old 1100-pixel frame is off by 50.5 and is stretched to the page.
  const QSizeF shown = drawn.isEmpty() || std::abs(drawn.width() / ratio - page.width()) > 1 ||
                               std::abs(drawn.height() / ratio - page.height()) > 1
                           ? page.size()
                           : QSizeF(drawn) / ratio;
  const TIxRectF a{static_cast<float>(page.left()), static_cast<float>(page.top()),
                   static_cast<float>(page.left() + shown.width()),
                   static_cast<float>(page.top() + shown.height())};
  // Draws the renderer's front frame into a.
  FDataThread.ViewManager().PaintZoom(canvas, a);
  const double zoom = sheet_view().Zoom;
  const double k = sheet_view().DotScale;
  canvas.SetFillColor(0xFF000000);
  // The page number's font follows the draw options' size scaled by the sheet's zoom.
  canvas.SetFontSize(FDataThread.Option().DrawOption().FontSize() * zoom);
  // The bottom margin band in screen pixels: margin dots times DotScale, under the drawn page.
  canvas.FillText(
      {a.Left, a.Bottom, a.Right, a.Bottom + static_cast<float>(FGeometry.prt_margin_dot.Bottom * k)},
      std::to_string(FPage->value()), TIxTextAlign::taCenter, TIxTextAlign::taLeading);

  canvas.SetStrokeColor(0xFF000000);
  canvas.SetStrokeThickness(1);
  canvas.SetStrokeDash(TIxStrokeDash::sdSolid);
  // An outline drawn last, so it stays on top of the page and the number.
  canvas.DrawRect(s, 0);
}

}  // namespace ix
