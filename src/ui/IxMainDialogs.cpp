// The main window's dialogs and its print preview: creating them, the commands that show the
// dialogs, and what the preview needs of the window while it takes the view's place.
#include <QAction>
#include <QLayout>
#include <QMessageBox>
#include <QScrollBar>
#include <QSlider>
#include <cmath>
#include <exception>

#include "storage/IxOption.h"
#include "threads/IxDataThread.h"
#include "ui/IxDialogs.h"
#include "ui/IxMainWindow.h"
#include "ui/IxWidgets.h"

namespace ix {

// The view-settings dialog gets the same QAction objects the menus use, so a change in either
// place shows up in the other through the actions' checked state. Mini-hex has no action here, so
// the dialog is given a callback into UpdateDrawMiniHex instead.
void TForm1::CreateDialogs() {
  TIxViewSettingsActions view;
  view.VisibleCH1 = ActionVisibleCH1;
  view.VisibleCH2 = ActionVisibleCH2;
  view.VisibleTimeStamp = ActionVisibleTimeStamp;
  view.VisibleChInfo = ActionVisibleChInfo;
  view.VisibleLineStatus = ActionVisibleLineStatus;
  view.VisibleIdle = ActionVisibleIdle;
  // Copies the six line-status bit actions in index order, matching the six entries of
  // ActionVisibleBits.
  for (int i = 0; i < 6; ++i) view.VisibleLineStatusBit[static_cast<size_t>(i)] = ActionVisibleBits[i];
  view.NewLine = {ActionNewlineWidth, ActionNewlineCR,          ActionNewlineLF,
                  ActionNewlineCode,  ActionNewlineLineChanged, ActionNewlineIdle};
  view.Decode = {ActionDecodeHex, ActionDecodeDec, ActionDecodeAscii, ActionDecodeSjis, ActionDecodeUtf8};
  view.UpdateDrawMiniHex = [this](bool value) { UpdateDrawMiniHex(value); };
  // The commands wired below all dereference FDialogs, so it must exist before they are connected
  // and made available.
  FDialogs = std::make_unique<TIxDialogs>(this, StagingOption(), view, MakerUrlSetting(SettingsFile()));

  connect(ActionConfigCh1, &QAction::triggered, this, [this] { config_ch(0); });
  connect(ActionConfigCh2, &QAction::triggered, this, [this] { config_ch(1); });
  connect(ActionRecordSettings, &QAction::triggered, this, &TForm1::record_settings);
  connect(ActionViewSettings, &QAction::triggered, this, &TForm1::view_settings);
  connect(ActionConfigLongRecord, &QAction::triggered, this,
          [this] { FDialogs->FormConfgLongRecord().exec(); });
  connect(ActionAbout, &QAction::triggered, this, [this] { FDialogs->DialogAbout().exec(); });
  // This clears only the "unavailable" mark. An action that is also in FLocked stays disabled
  // until SetLockedActionsEnabled(true).
  for (QAction* a : {ActionConfigCh1, ActionConfigCh2, ActionRecordSettings, ActionViewSettings,
                     ActionConfigLongRecord, ActionAbout})
    SetActionAvailable(a, true);
}

// Runs from create_threads, after data_thread exists, because the preview keeps a reference to it.
// The placeholder built in the constructor keeps the preview's slot in the central column until it
// is swapped out here.
void TForm1::CreatePrintPreview() {
  const TIxPrintActions actions{ActionPreviewStart, ActionPrint, ActionPrinterSetup, ActionPageSetup,
                                ActionPreviewClose};
  auto* preview = new TIxPrintPreview(*data_thread, *this, centralWidget(), actions);
  preview->setObjectName("LayoutPrintPreview");
  // replaceWidget hands back the layout item that held the placeholder, and the caller owns it.
  // The placeholder widget itself is deleted on the next line.
  delete centralWidget()->layout()->replaceWidget(LayoutPrintPreview, preview);
  delete LayoutPrintPreview;
  // From here on both names point to the preview, so code that shows or hides LayoutPrintPreview
  // acts on the real preview.
  LayoutPrintPreview = FPrintPreview = preview;
  preview->LoadFromOptions();
  for (QAction* a :
       {ActionPreviewStart, ActionPrint, ActionPrinterSetup, ActionPageSetup, ActionPreviewClose})
    SetActionAvailable(a, true);
}

// opt refers to channel i's entry in the live option set. Execute edits it in place and returns
// true only when the user accepts, and only then are the channel button captions refreshed.
void TForm1::config_ch(int i) {
  TIxCommOption& opt = data_thread->Option().CommOptions(i);
  try {
    if (FDialogs->DialogConfigCh().Execute(i, opt)) update_ch_buttons();
  } catch (const std::exception& e) {
    // A stored value the lists do not offer: the dialog does not open.
    ShowMessage(QMessageBox::Critical, QString::fromStdString(e.what()));
  }
}

void TForm1::record_settings() {
  FDialogs->DialogRecordSettings().Execute(data_thread->Option().RecordOption());
}

void TForm1::view_settings() {
  // The dialog reports the new line width through this callback, and it becomes the horizontal
  // scroll bar's maximum.
  FDialogs->DialogViewSettings().Execute([this](int32_t width) { ScrollBarHorz->setMaximum(width); });
}

// A toolbar returns only if its visibility action is still checked, so hiding the layout for the
// preview and showing it again keeps the user's choice.
void TForm1::ShowMainLayout(bool visible) {
  ToolBar1->setVisible(visible && ActionVisibleMainToolPanel->isChecked());
  LayoutSearch->setVisible(visible && ActionVisibleSearchToolPanel->isChecked());
  LayoutView->setVisible(visible);
}

void TForm1::HideViewPaintBox() { PaintBox1->hide(); }

// FPaintTarget is a QPointer, so it reads as null if the target widget is destroyed.
void TForm1::SetPaintTarget(QWidget* box) { FPaintTarget = box; }

// The renderer works in device pixels: on a high-DPI screen zoom and size include the ratio.
int32_t TForm1::ZoomValue() const {
  // For example, a slider value of 150 at a ratio of 1.25 gives 187.5, which rounds to 188.
  return static_cast<int32_t>(std::lround(TrackBarZoom->value() * PaintBox1->devicePixelRatioF()));
}

// For example, a box of 800×600 logical pixels at a ratio of 1.5 reports 1200×900.
QSize TForm1::ViewPaintBoxSize() const {
  const qreal ratio = PaintBox1->devicePixelRatioF();
  return {static_cast<int>(std::lround(PaintBox1->width() * ratio)),
          static_cast<int>(std::lround(PaintBox1->height() * ratio))};
}

// Unlike the two methods above, this value is not scaled by the pixel ratio.
int32_t TForm1::VertScrollValue() const { return ScrollBarVert->value(); }

}  // namespace ix
