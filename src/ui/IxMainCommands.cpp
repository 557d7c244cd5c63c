// The window's commands: files and the recent-files menu, the view and draw options, scroll,
// keys, wheel, zoom, resize, painting and dropped files.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>

#include "base/IxDebug.h"
#include "base/IxRequestId.h"
#include "render/IxCanvas.h"
#include "render/IxDrawOption.h"
#include "storage/IxExportFormat.h"
#include "storage/IxOption.h"
#include "threads/IxDataThread.h"
#include "ui/IxMainWindow.h"
#include "ui/IxQtUiBridge.h"
#include "ui/IxWidgets.h"
#include "view/IxViewManager.h"
#include "view/IxViewOption.h"

namespace ix {

namespace {

// File-type filters for the capture, option and firmware dialogs.
constexpr const char* kCaptureFilter = "Sentrova Data (*.svdat)";
constexpr const char* kIniFilter = "Ini File (*.ini)";
constexpr const char* kFirmwareFilter = "Binary (*.bin)";

// lround rounds halves away from zero before narrowing, so 149.5 gives 150; it is used for zoom
// percentages and pixel sizes.
int32_t Round(double v) { return static_cast<int32_t>(std::lround(v)); }

// A file dialog run modally with the window as parent; an empty name when cancelled.
QString AskFile(QWidget* parent, const char* name, const QString& title, const char* filter, bool save,
                const QString& suffix = {}, const QString& preset = {}) {
  // Save mode accepts a new name, while open mode accepts only an existing file. The default
  // suffix is added by the dialog to a typed name that has none, and preset preselects a name.
  // Cancelling, or an empty selection, returns an empty string, which every caller here treats as
  // doing nothing.
  QFileDialog dialog(parent, title, QString(), filter);
  dialog.setObjectName(name);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
  if (!preset.isEmpty()) dialog.selectFile(preset);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

}  // namespace

// Wires the actions, controls and paint box callbacks to their handlers. Each connect adds a
// connection, so this runs once after the widgets exist; a second call would run every handler
// twice.
void TForm1::ConnectActions() {
  connect(ActionNew, &QAction::triggered, this, &TForm1::ActionNewExecute);
  connect(ActionOpen, &QAction::triggered, this, &TForm1::ActionOpenExecute);
  connect(ActionOpenLongRecord, &QAction::triggered, this, &TForm1::ActionOpenLongRecordExecute);
  connect(ActionSave, &QAction::triggered, this, &TForm1::ActionSaveExecute);
  connect(ActionExport, &QAction::triggered, this, &TForm1::ActionExportExecute);
  connect(ActionExportSelection, &QAction::triggered, this, &TForm1::ActionExportSelectionExecute);
  connect(FileExit1, &QAction::triggered, this, &QWidget::close);
  connect(ActionRecordStartStop, &QAction::triggered, this, &TForm1::ActionRecordStartStopExecute);
  connect(ActionLongRecordStartStop, &QAction::triggered, this, &TForm1::ActionLongRecordStartStopExecute);
  connect(ActionFindNew, &QAction::triggered, this, &TForm1::ActionFindNewExecute);
  // Find Next and Find Previous start from the top only while the search-top box is ticked.
  connect(ActionFindNext, &QAction::triggered, this,
          [this] { find_exec(TIxSearchDirection::sdForward, chkSearchTop->isChecked()); });
  connect(ActionFindPrev, &QAction::triggered, this,
          [this] { find_exec(TIxSearchDirection::sdReverse, chkSearchTop->isChecked()); });
  connect(ActionHelp, &QAction::triggered, this, &TForm1::ActionHelpExecute);
  connect(ActionOptionSave, &QAction::triggered, this, &TForm1::ActionOptionSaveExecute);
  connect(ActionOptionLoad, &QAction::triggered, this, &TForm1::ActionOptionLoadExecute);
  connect(ActionFirmWrite, &QAction::triggered, this, &TForm1::ActionFirmWriteExecute);
  connect(ActionShowDebug, &QAction::triggered, this, &TForm1::ActionShowDebugExecute);
  connect(ActionHighlightClear, &QAction::triggered, this,
          [] { PostDataRequest(NewMessage(rqHighlightClear)); });
  connect(ActionDebugHighlightAll, &QAction::triggered, this,
          [] { PostDataRequest(NewMessage(rqDebugHighlightAll)); });
  // Puts a fixed text into the search box, switches the kind box to text and searches forward from
  // the top.
  connect(ActionFind, &QAction::triggered, this, [this] {
    edSearchText->setText("AB");
    cmbTextHex->setCurrentIndex(0);
    find_exec(TIxSearchDirection::sdForward, true);
  });

  // The loop index is passed as the mode and cast straight to TViewDecodeMode, so this array must
  // follow that enum's order.
  QAction* decode[] = {ActionDecodeHex, ActionDecodeDec, ActionDecodeAscii, ActionDecodeSjis,
                       ActionDecodeUtf8};
  for (int i = 0; i < 5; ++i) connect(decode[i], &QAction::triggered, this, [this, i] { DecodeCommand(i); });
  // As with decoding, the index is cast to TNewLineMode, so this array order must match that enum.
  QAction* newline[] = {ActionNewlineWidth, ActionNewlineCR,          ActionNewlineLF,
                        ActionNewlineCode,  ActionNewlineLineChanged, ActionNewlineIdle};
  for (int i = 0; i < 6; ++i)
    connect(newline[i], &QAction::triggered, this, [this, i] { NewLineCommand(i); });
  connect(chkMiniHex, &QCheckBox::toggled, this,
          [this](bool on) { DrawOptionCommand([on](TIxDrawOption& d) { d.SetDrawMiniHex(on); }); });

  // Connects a checkable action to one bool setter of the view option, applied through the staging
  // copy.
  const auto view_flag = [this](QAction* action, void (TIxViewOption::*setter)(bool)) {
    connect(action, &QAction::triggered, this, [this, setter](bool on) {
      ViewOptionCommand([setter, on](TIxViewOption& v) { (v.*setter)(on); });
    });
  };
  view_flag(ActionVisibleIdle, &TIxViewOption::SetIdleVisible);
  view_flag(ActionVisibleTimeStamp, &TIxViewOption::SetTimeStampVisible);
  view_flag(ActionVisibleChInfo, &TIxViewOption::SetChInfoVisible);
  view_flag(ActionVisibleLineStatus, &TIxViewOption::SetLineStatusVisible);
  view_flag(ActionAutoScroll, &TIxViewOption::SetAutoScroll);
  for (int ch = 0; ch < 2; ++ch) {
    connect(ch == 0 ? ActionVisibleCH1 : ActionVisibleCH2, &QAction::triggered, this, [this, ch](bool on) {
      ViewOptionCommand([ch, on](TIxViewOption& v) { v.SetChannelVisible(ch, on); });
    });
  }
  // A line status bit is applied only while line status display is on. Otherwise the action's
  // check changes, but the option does not.
  for (int i = 0; i < 6; ++i) {
    connect(ActionVisibleBits[i], &QAction::triggered, this, [this, i](bool on) {
      if (ActionVisibleLineStatus->isChecked())
        ViewOptionCommand([i, on](TIxViewOption& v) { v.SetLineStatusBitVisible(i, on); });
    });
  }
  connect(ActionVisibleMainToolPanel, &QAction::toggled, this, [this](bool on) { ToolBar1->setVisible(on); });
  connect(ActionVisibleSearchToolPanel, &QAction::toggled, this,
          [this](bool on) { LayoutSearch->setVisible(on); });

  // sliderMoved only refreshes the label; the scale request is posted from valueChanged.
  connect(TrackBarZoom, &QSlider::sliderMoved, this, &TForm1::update_zoom_label);
  connect(TrackBarZoom, &QSlider::valueChanged, this, &TForm1::ZoomChanged);
  connect(ScrollBarVert, &QScrollBar::valueChanged, this, &TForm1::VertScrollChanged);
  // The horizontal position goes straight to the data thread as the first column shown.
  connect(ScrollBarHorz, &QScrollBar::valueChanged, this,
          [](int value) { PostDataRequest(NewMessage(rqStartColumn, value)); });
  connect(cmbTextHex, &QComboBox::currentIndexChanged, this, &TForm1::cmbTextHexChange);

  PaintBox1->OnPaint = [this](QPainter& painter, qreal ratio) { PaintView(painter, ratio); };
  PaintBox1->OnResize = [this] { ViewResized(); };
  PaintBox1->OnWheel = [this](int delta) { WheelOnView(delta); };
  PaintBox1->OnDragAccept = [this](const QMimeData* mime) { return DropAccepted(mime); };
  PaintBox1->OnDrop = [this](const QMimeData* mime) { DropFile(mime); };
}

// Clears the data, resets the search words, and names the document log.svdat until it is saved
// under another name.
void TForm1::ActionNewExecute() {
  PostDataRequest(NewMessage(rqClear));
  NewSearchWords();
  current_file_name = "log.svdat";
  update_caption();
}

void TForm1::ActionOpenExecute() {
  const QString fname = AskFile(this, "OpenDialog", "Open", kCaptureFilter, false);
  if (fname.isEmpty()) return;
  // Only a request is posted: the name enters the history and the caption at once, before the data
  // thread has loaded the file.
  PostDataRequest(NewMessage(rqLoadFile, fname.toStdString()));
  AfterFileChosen(fname);
}

void TForm1::ActionSaveExecute() {
  const QString fname = AskFile(this, "SaveDialog", "Save", kCaptureFilter, true, "svdat", current_file_name);
  if (fname.isEmpty()) return;
  PostDataRequest(NewMessage(rqSaveFile, fname.toStdString()));
  AfterFileChosen(fname);
}

// Shared by Open, Save and the history menu: records the name, adds it to the file history, then
// refreshes the recent-files items and the caption.
void TForm1::AfterFileChosen(const QString& fname) {
  current_file_name = fname;
  data_thread->Option().AddFileHistory(fname.toStdString());
  update_history_menu();
  update_caption();
}

void TForm1::ActionExportExecute() { ExportTo(static_cast<int32_t>(TExportScope::esAll)); }

void TForm1::ActionExportSelectionExecute() { ExportTo(static_cast<int32_t>(TExportScope::esSelection)); }

void TForm1::UpdateExportSelection() {
  const TIxRawDataPlus::TSelection sel = data_thread->ViewManager().ViewRawData().Selection();
  // Available only when the selection has a start and an end not before it: X=5, Y=5 enables it,
  // while X=-1 or X=5, Y=4 disables it.
  SetActionAvailable(ActionExportSelection, sel.X >= 0 && sel.Y >= sel.X);
}

void TForm1::ExportTo(int32_t scope) {
  QStringList filters;
  // In the order of TExportFormat: the chosen filter's position is the format.
  for (const auto& f : kExportFormats) filters << f.Filter;
  const bool selection = scope == static_cast<int32_t>(TExportScope::esSelection);
  QFileDialog dialog(this, selection ? "Export Selection" : "Export");
  dialog.setObjectName("ExportDialog");
  dialog.setNameFilters(filters);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  QString fname = dialog.selectedFiles().first();
  // indexOf returns -1 when the selected filter text is not in the list; clamping to 0 then
  // chooses the first format.
  const auto chosen = std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter()));
  // A typed extension decides; otherwise the chosen filter, whose extension a bare name gets.
  const auto typed = ExportFormatOfFile(fname.toStdString());
  const auto format = typed.value_or(static_cast<TExportFormat>(chosen));
  // A bare name gets the chosen filter's suffix. A name with an extension that ExportFormatOfFile
  // does not know keeps that extension unchanged, while the chosen filter still sets the format.
  if (!typed && QFileInfo(fname).suffix().isEmpty()) fname += QString(".") + kExportFormats[chosen].Suffix;
  PostDataRequest(NewMessage(rqExport, fname.toStdString(), static_cast<int32_t>(format), scope));
}

void TForm1::ActionHelpExecute() {
  // Uses the set-up program folder if one is given, else the executable's folder. When
  // FSetup.OpenUrl is set, it receives the URL text instead of the desktop service.
  const QString folder =
      FSetup.ProgramFolder.isEmpty() ? QCoreApplication::applicationDirPath() : FSetup.ProgramFolder;
  QString path = QDir(folder).filePath("help/help.html");
  // An installed program keeps its help under share/ (the file beside the program wins).
  const QString installed = QDir(folder).filePath("../share/sentrova/help/help.html");
  if (!QFileInfo::exists(path) && QFileInfo::exists(installed)) path = QDir::cleanPath(installed);
  const QUrl url = QUrl::fromLocalFile(path);
  if (FSetup.OpenUrl)
    FSetup.OpenUrl(url.toString());
  else
    QDesktopServices::openUrl(url);
}

// A write error appears in a critical message box instead of propagating out of the slot.
void TForm1::ActionOptionSaveExecute() {
  const QString fname = AskFile(this, "IniSaveDialog", "Option Save", kIniFilter, true, "ini");
  if (fname.isEmpty()) return;
  try {
    // Only reads: the selection the draw options carry changes under the view manager's lock.
    std::lock_guard lock(data_thread->ViewManager().ViewManagerLock());
    data_thread->Option().SaveToIniFile(fname.toStdString());
  } catch (const std::exception& e) {
    ShowMessage(QMessageBox::Critical, QString::fromStdString(e.what()));
  }
}

void TForm1::ActionOptionLoadExecute() {
  const QString fname = AskFile(this, "IniOpenDialog", "Option Load", kIniFilter, false, "ini");
  if (fname.isEmpty()) return;
  // The file is read into a set of its own. The render stage reads the live view, draw and
  // rendering options without a lock, so those go to the data thread as requests (the staging
  // set with the apply requests, the zoom as a scale request); the window's own parts are
  // copied here.
  TIxOption loaded;
  try {
    // A false result from the loader ends quietly with nothing applied, while an exception is
    // reported; either way no option changes.
    if (!loaded.LoadFrominiFile(fname.toStdString())) return;
  } catch (const std::exception& e) {
    ShowMessage(QMessageBox::Critical, QString::fromStdString(e.what()));
    return;
  }
  // Window parts, such as the file history, are copied straight into the live option on the UI
  // thread.
  data_thread->Option().AssignWindowParts(loaded);
  TIxOption& staging = StagingOption();
  staging.AssignViewAndDrawOption(loaded);
  PostDataRequest(NewMessage(rqApplyViewOption));
  PostDataRequest(NewMessage(rqApplyDrawOption));
  // The scale is stored as a factor and sent as a percentage: 1.25 gives 125.
  PostDataRequest(NewMessage(rqScale, Round(loaded.RenderingOption().Scale() * 100.0)));
}

void TForm1::ActionFirmWriteExecute() {
  const QString fname = AskFile(this, "FirmOpenDialog", "Update Firmware", kFirmwareFilter, false);
  if (fname.isEmpty()) return;
  PostDataRequest(NewMessage(rqFirmWrite, fname.toStdString()));
}

// The debug menu and the debug panel are shown or hidden together, following the action's check.
void TForm1::ActionShowDebugExecute() {
  const bool on = ActionShowDebug->isChecked();
  MenuDebug->menuAction()->setVisible(on);
  PanelDebug->setVisible(on);
}

// Ignores tags outside the history and entries that are empty or no longer a regular file, so a
// removed file is simply not opened.
void TForm1::HistoryClick(int tag) {
  const auto& history = data_thread->Option().FileHistory();
  if (tag < 0 || tag >= static_cast<int>(history.size())) return;
  const QString fname = QString::fromStdString(history[static_cast<size_t>(tag)]);
  if (fname.isEmpty() || !QFileInfo(fname).isFile()) return;
  PostDataRequest(NewMessage(rqLoadFile, fname.toStdString()));
  AfterFileChosen(fname);
}

// Reads history entries 0 to 2 without a size check, so FileHistory is expected to hold at least
// three. Items are numbered from 1, and an empty entry hides its item.
void TForm1::update_history_menu() {
  const auto& history = data_thread->Option().FileHistory();
  for (int i = 0; i < 3; ++i) {
    const QString entry = QString::fromStdString(history[static_cast<size_t>(i)]);
    menu_item_history[i]->setText(QString::number(i + 1) + " " + entry);
    menu_item_history[i]->setVisible(!entry.isEmpty());
  }
}

void TForm1::update_caption() { setWindowTitle(current_file_name + " - " + "Sentrova"); }

// Changes only the staging copy, then asks the data thread to apply it; the live view option is
// not touched here.
void TForm1::ViewOptionCommand(const std::function<void(TIxViewOption&)>& change) {
  change(StagingOption().ViewOption());
  PostDataRequest(NewMessage(rqApplyViewOption));
}

// Refreshes the staging draw option from the live one under the view manager lock, then applies
// the change. It posts an apply request only when the change marked the option modified.
void TForm1::DrawOptionCommand(const std::function<void(TIxDrawOption&)>& change) {
  TIxDrawOption& staging = StagingOption().DrawOption();
  {
    std::lock_guard lock(data_thread->ViewManager().ViewManagerLock());
    staging.Assign(data_thread->Option().DrawOption());
  }
  staging.SetModified(false);
  change(staging);
  if (staging.Modified()) PostDataRequest(NewMessage(rqApplyDrawOption));
}

void TForm1::DecodeCommand(int mode) {
  DrawOptionCommand([mode](TIxDrawOption& d) { d.SetViewDecodeMode(static_cast<TViewDecodeMode>(mode)); });
}

// Line-changed mode also switches to single-line rows; every other mode uses parallel rows.
void TForm1::NewLineCommand(int mode) {
  const auto m = static_cast<TNewLineMode>(mode);
  ViewOptionCommand([m](TIxViewOption& v) {
    v.SetNewLineMode(m);
    v.SetViewRowMode(m == TNewLineMode::nlmLineChanged ? TViewRowMode::vrmSingleLine
                                                       : TViewRowMode::vrmParallel);
  });
}

// Setting the box emits toggled when its state changes, and that goes back through
// DrawOptionCommand.
void TForm1::UpdateDrawMiniHex(bool val) { chkMiniHex->setChecked(val); }

void TForm1::update_zoom_label(int value) { LabelZoom->setText(QString::number(value) + "%"); }

void TForm1::ZoomChanged(int value) {
  // Nothing is posted before the window is ready. At 150% on a ratio-2 screen, the scale request
  // carries 300.
  if (!window_ready) return;
  // The renderer draws in device pixels: on a high-DPI screen the zoom includes the ratio.
  PostDataRequest(NewMessage(rqScale, Round(value * PaintBox1->devicePixelRatioF())));
  PostDataRequest(NewMessage(rqUpdateScrollBars));
  update_zoom_label(value);
}

void TForm1::ViewResized() {
  // Ignored before the window is ready and while the print preview shows. The size is sent in
  // device pixels, so 800x600 at ratio 1.5 is 1200x900.
  if (!window_ready || !LayoutPrintPreview->isHidden()) return;
  const qreal ratio = PaintBox1->devicePixelRatioF();
  PostDataRequest(
      NewMessage(rqClientSize, Round(PaintBox1->width() * ratio), Round(PaintBox1->height() * ratio)));
  PostDataRequest(NewMessage(rqUpdateScrollBars));
}

void TForm1::VertScrollChanged(int value) {
  // The bridge's scroll model is kept in step with the widget before the data thread is told the
  // new first line.
  if (FBridge) FBridge->VertScroll().SetValue(value);
  PostDataRequest(NewMessage(rqStartLine, value));
}

void TForm1::MoveVert(int value) { ScrollBarVert->setValue(value); }

// Moves one line per wheel event whatever the delta, with positive (upward) deltas going one line
// back; setValue clamps at either end.
void TForm1::WheelOnView(int delta) { MoveVert(ScrollBarVert->value() + (delta > 0 ? -1 : 1)); }

// Expects FBridge to be set. The top value is Maximum minus PageSize so that the last page fills
// the view: Maximum 100 and page 20 give a range of 0..80 with a step of 20. A page size of 0
// still gives a step of 1.
void TForm1::ApplyVertScroll() {
  const TIxScrollModel& m = FBridge->VertScroll();
  ScrollBarVert->setRange(0, std::max(0, m.Maximum() - m.PageSize()));
  ScrollBarVert->setPageStep(std::max(1, m.PageSize()));
  ScrollBarVert->setValue(m.Value());
}

void TForm1::SetHorzScrollMax(double maximum) {
  // Rounded up so that a fractional width stays reachable; a negative maximum becomes 0.
  ScrollBarHorz->setMaximum(std::max(0, static_cast<int>(std::ceil(maximum))));
}

void TForm1::repaint_view() {
  // Updates the alternate paint target when one is set, else the paint box.
  if (FPaintTarget)
    FPaintTarget->update();
  else
    PaintBox1->update();
}

void TForm1::PaintView(QPainter& painter, qreal) {
  // Draws nothing until painting is enabled, while the print preview shows, or without a data
  // thread. A std::exception while painting is only logged, so the paint event never throws it.
  if (!paintbox_enable || !LayoutPrintPreview->isHidden() || !data_thread) return;
  try {
    TIxCanvas canvas(painter);
    data_thread->ViewManager().Paint(canvas);
  } catch (const std::exception&) {
    DebugOut("DSV Error Paint!!!!!!!!!!!!");
  }
}

bool TForm1::DropAccepted(const QMimeData* mime) const {
  // Only the first dropped URL counts: it must be a local file whose name ends in .svdat in any
  // letter case.
  if (!mime || !mime->hasUrls() || mime->urls().isEmpty()) return false;
  const QUrl first = mime->urls().first();
  if (!first.isLocalFile()) return false;
  return QFileInfo(first.toLocalFile()).fileName().endsWith(".SVDAT", Qt::CaseInsensitive);
}

void TForm1::DropFile(const QMimeData* mime) {
  // Re-checks the drop, then loads by absolute path. Unlike Open, the name does not enter the
  // history or the caption.
  if (!DropAccepted(mime)) return;
  const QString fname = QFileInfo(mime->urls().first().toLocalFile()).absoluteFilePath();
  PostDataRequest(NewMessage(rqLoadFile, fname.toStdString()));
}

}  // namespace ix
