#pragma once
// The print preview: it takes the place of the main view inside the window and shows one
// sheet at a time as it will be printed, with a tool panel on the left (print, printer and
// page setup, the page shown, an optional first line, black and white, the print zoom, close).
// Opening it re-targets the live renderer at the printable area of a sheet in printer dots and
// switches the draw options to a print colour mode; closing it gives the screen back its
// colours, zoom, size and scroll position. The data thread does the rendering on requests;
// printing renders on this thread (TIxPrintJob). UI thread only.
#include <QAction>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/IxPrintGeometry.h"

class QCheckBox;
class QLabel;
class QPrinter;
class QSpinBox;

namespace ix {

class TIxDataThread;
class TIxPrintPreview;

// What the preview needs of the main window.
class TIxPrintPreviewHost {
 public:
  virtual ~TIxPrintPreviewHost() = default;
  // Busy indicator on (the data thread's ready step turns it off and shows the view again).
  virtual void sync_go_busy() = 0;
  // The main layout: hidden while previewing, aligned to the client area and shown after.
  virtual void ShowMainLayout(bool visible) = 0;
  // Hides the view's paint box (PaintBox1) while the screen is being restored.
  virtual void HideViewPaintBox() = 0;
  // The paint box the data thread repaints after each render: `box`, or the view's own
  // paint box when null.
  virtual void SetPaintTarget(QWidget* box) = 0;
  // The screen zoom track bar, the view's paint box size and the vertical scroll position,
  // each rounded to integers.
  virtual int32_t ZoomValue() const = 0;
  virtual QSize ViewPaintBoxSize() const = 0;
  virtual int32_t VertScrollValue() const = 0;
  virtual bool WindowReady() const = 0;
  // The window's log sink.
  virtual void Memo(const std::string& text) = 0;
};

// The print commands. The window passes its own actions (menu, tool bar, shortcut); any left
// null is made by the preview.
struct TIxPrintActions {
  QAction* PreviewStart = nullptr;
  QAction* Print = nullptr;
  QAction* PrinterSetup = nullptr;
  QAction* PageSetup = nullptr;
  QAction* PreviewClose = nullptr;
};

// The sheet: grey around, the page in white with its margins and page number.
class TIxPreviewPaintBox : public QWidget {
  Q_OBJECT

 public:
  explicit TIxPreviewPaintBox(TIxPrintPreview& preview, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TIxPrintPreview& FPreview;
};

class TIxPrintPreview : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kToolPanelWidth = 121;
  // Grey space above and below the sheet, in screen pixels.
  static constexpr int kSheetGap = 40;

  TIxPrintPreview(TIxDataThread& data_thread, TIxPrintPreviewHost& host, QWidget* parent = nullptr,
                  const TIxPrintActions& actions = {});
  ~TIxPrintPreview() override;

  // Window start-up: the print zoom and the page-setup margins from the live options.
  void LoadFromOptions();
  // Window close: the print zoom back into the live options.
  void SaveToOptions();

  // The commands.
  void PreviewStart();
  void PreviewClose();
  // Runs the print dialog and prints what it asks for. Returns the sheets printed (0 when
  // cancelled); an error is reported in a message box.
  int32_t Print();
  void PrinterSetup();
  void PageSetup();
  // The print itself, for a range chosen elsewhere (the print dialog or a test).
  int32_t PrintRange(TIxPrintRange range, int32_t entered_from = 1, int32_t entered_to = 1);

  // Called by the data thread (through the window's UI bridge).
  void show_preview();
  void SetPreviewPages(int32_t pages);
  int32_t StartLineValue() const;
  bool StartLineChecked() const;

  // The printable area from the page-setup margins and the printer's sheet; the live print
  // margins follow the page setup.
  void update_page_geometry();
  const TIxPageGeometry& Geometry() const { return FGeometry; }
  QPrinter& Printer() { return *FPrinter; }
  // Page-setup margins in hundredths of a millimetre.
  TIxMargins PageSetupMargins() const;
  void SetPageSetupMargins(const TIxMargins& margins);
  bool Previewing() const { return isVisible(); }
  // Where the sheet and its printable area are shown in the preview's paint box, in its
  // pixels. The renderer draws the page at this size in the screen's device pixels.
  QRectF ShownSheet() const;
  QRectF ShownPage() const;

  QAction* ActionPreviewStart() const { return FActionPreviewStart; }
  QAction* ActionPrint() const { return FActionPrint; }
  QAction* ActionPrinterSetup() const { return FActionPrinterSetup; }
  QAction* ActionPageSetup() const { return FActionPageSetup; }
  QAction* ActionPreviewClose() const { return FActionPreviewClose; }
  QWidget* ToolPanel() const { return FToolPanel; }
  TIxPreviewPaintBox* PaintBoxPreview() const { return FPaintBox; }
  QSpinBox* SpinBoxPreviewPage() const { return FPage; }
  QLabel* LabelMaxPage() const { return FMaxPage; }
  QCheckBox* chkStartLine() const { return FStartLine; }
  QSpinBox* SpinBoxLineNumber() const { return FLineNumber; }
  QCheckBox* chkBlack() const { return FBlack; }
  QSpinBox* SpinBoxPrintZoom() const { return FZoom; }

 private:
  friend class TIxPreviewPaintBox;
  void build();
  void paint_sheet(QWidget& box);
  void paint_box_resized();
  TIxSheetView sheet_view() const;
  // Has the renderer draw the page at the size the paint box shows it.
  void post_device_scale();
  // Applies a change to the renderer's colours or line rule while the data thread is not
  // rendering.
  template <typename F>
  void with_renderer_paused(F change);
  void after_page_setup();
  void page_changed(int value);
  void start_line_toggled(bool checked);
  void line_number_changed(int value);
  void black_toggled(bool checked);
  void zoom_changed(int value);

  TIxDataThread& FDataThread;
  TIxPrintPreviewHost& FHost;
  std::unique_ptr<QPrinter> FPrinter;
  TIxPageGeometry FGeometry;

  QAction* FActionPreviewStart;
  QAction* FActionPrint;
  QAction* FActionPrinterSetup;
  QAction* FActionPageSetup;
  QAction* FActionPreviewClose;
  QWidget* FToolPanel = nullptr;
  TIxPreviewPaintBox* FPaintBox = nullptr;
  QSpinBox* FPage = nullptr;
  QLabel* FMaxPage = nullptr;
  QCheckBox* FStartLine = nullptr;
  QSpinBox* FLineNumber = nullptr;
  QCheckBox* FBlack = nullptr;
  QSpinBox* FZoom = nullptr;
};

}  // namespace ix
