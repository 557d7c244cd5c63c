// Construction, start-up, shut-down and the command line of the main window.
#include "ui/IxMainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "base/IxDebug.h"
#include "base/app_const.h"
#include "capture/IxDSVDataDecoder.h"
#include "render/IxDrawOption.h"
#include "render/IxRenderingOption.h"
#include "storage/IxOption.h"
#include "threads/IxDataThread.h"
#include "threads/IxNotification.h"
#include "threads/IxSearcherThread.h"
#include "ui/IxDialogs.h"
#include "ui/IxQtUiBridge.h"
#include "ui/IxWidgets.h"
#include "ui/IxWindowPlacement.h"
#include "view/IxViewManager.h"
#include "view/IxViewOption.h"
#include "wiring/IxCommDeviceFactory.h"

namespace ix {

namespace {

// How long terminate_threads waits for each worker's end event before it logs that the thread
// ended late.
constexpr int kDataThreadWaitMs = 3000;
constexpr int kSearchThreadWaitMs = 2000;
// The file name the caption uses until a file is opened or saved.
constexpr const char* kDefaultFileName = "log.svdat";

}  // namespace

// An argument with no '=' or starting with '=' is skipped. The value is everything after the first
// '=', so "START=1=2" gives the value "1=2" and does not start. Only the first occurrence of each
// name is used, even if it was rejected: "STARTLONG=nofolder STARTLONG=realfolder" leaves
// StartLong empty.
TIxCommandLine ParseCommandLine(const QStringList& arguments) {
  TIxCommandLine result;
  bool seen_boxser = false, seen_start = false, seen_startlong = false;
  for (const QString& arg : arguments) {
    const qsizetype eq = arg.indexOf('=');
    if (eq <= 0) continue;
    const QString name = arg.left(eq);
    const QString value = arg.mid(eq + 1);
    // As in a name=value list, the first line with a name is the one that counts.
    if (name.compare("BOXSER", Qt::CaseInsensitive) == 0 && !seen_boxser) {
      seen_boxser = true;
      result.BoxSerial = value.toStdString();
    } else if (name.compare("START", Qt::CaseInsensitive) == 0 && !seen_start) {
      seen_start = true;
      // Only the exact text "1" starts recording; "true" or " 1" do not.
      result.Start = value == "1";
    } else if (name.compare("STARTLONG", Qt::CaseInsensitive) == 0 && !seen_startlong) {
      seen_startlong = true;
      QString folder = value;
      // One trailing separator is dropped, so "/data/logs/" becomes "/data/logs". A lone "/" is
      // kept whole.
      if (folder.size() > 1 && (folder.endsWith('/') || folder.endsWith(QDir::separator()))) folder.chop(1);
      // A folder that does not exist when the arguments are parsed is dropped here.
      if (!folder.isEmpty() && QFileInfo(folder).isDir()) result.StartLong = folder.toStdString();
    }
  }
  return result;
}

// The order matters. The actions come before the menus and bars that use them. FormCreate creates
// the threads and the print preview before CreateDialogs. The placement is restored after the
// preview exists, so the paper orientation has somewhere to go.
TForm1::TForm1(TIxMainWindowSetup setup, QWidget* parent) : QMainWindow(parent), FSetup(std::move(setup)) {
  setObjectName("Form1");
  setWindowIcon(ProgramIcon("sentrova"));
  CreateActions();
  CreateMenus();
  auto* central = new QWidget(this);
  central->setObjectName("LayoutMain");
  auto* v = new QVBoxLayout(central);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  ToolBar1 = CreateToolBar();
  LayoutSearch = CreateSearchBar();
  LayoutView = CreateView();
  // A placeholder that keeps the preview's place in the column until CreatePrintPreview replaces
  // it.
  LayoutPrintPreview = new QWidget(central);
  LayoutPrintPreview->setObjectName("LayoutPrintPreview");
  PanelDebug = CreateDebugPanel();
  v->addWidget(ToolBar1);
  v->addWidget(LayoutSearch);
  v->addWidget(LayoutView, 1);
  v->addWidget(LayoutPrintPreview, 1);
  v->addWidget(PanelDebug);
  setCentralWidget(central);
  statusBar()->setObjectName("StatusBar1");
  CreateCaptureSourceStatus();

  TimerMemo = new QTimer(this);
  TimerMemo->setObjectName("TimerMemo");
  TimerMemo->setInterval(100);
  // TimerPaintbox repaints once a second, but only while paintbox_enable is set. FormShow sets it;
  // closeEvent and terminate_threads clear it.
  TimerPaintbox = new QTimer(this);
  TimerPaintbox->setObjectName("TimerPaintbox");
  TimerPaintbox->setInterval(1000);
  connect(TimerMemo, &QTimer::timeout, this, &TForm1::TimerMemoTimer);
  connect(TimerPaintbox, &QTimer::timeout, this, [this] {
    if (paintbox_enable) PaintBox1->update();
  });
  ConnectActions();
  resize(1180, 760);
  FormCreate();
  CreateDialogs();
  RestoreWindowPlacement();
  TimerMemo->start();
}

TForm1::~TForm1() { terminate_threads(); }

void TForm1::FormCreate() {
  MenuDebug->menuAction()->setVisible(false);
  PanelDebug->hide();
  setWindowTitle(QString("Sentrova ") + QString::fromStdString(app_const::AppVersionText()));
  LayoutPrintPreview->hide();
  // The queue must exist before any ThreadedMemo call, because ThreadedMemo quietly drops texts
  // while MemoQueue is null.
  MemoQueue = NewMemoQueue();
  ActionConfigCh3->setVisible(false);
  flag_connect_pending = false;
  current_file_name = kDefaultFileName;
  const TIxCommandLine cmd = ParseCommandLine(FSetup.Arguments);
  // The box serial is applied before the capture source status and the threads are set up.
  if (!cmd.BoxSerial.empty()) app_const::SetBoxSerial(cmd.BoxSerial);
  update_capture_source();
  prm_auto_startlong = cmd.StartLong;
  create_threads();
  // STARTLONG takes precedence over START. The folder is checked again, and the start is queued as
  // a memo command rather than run here.
  if (!prm_auto_startlong.empty() && QFileInfo(QString::fromStdString(prm_auto_startlong)).isDir())
    ThreadedMemo(kMemoCmdReqStartLong);
  else if (cmd.Start)
    ThreadedMemo(kMemoCmdReqStart);
}

std::string TForm1::SettingsFile() const {
  return FSetup.SettingsFile.empty() ? app_const::SettingsFilePath() : FSetup.SettingsFile;
}

// The decoder and the bridge must exist first, because the data thread keeps references to both.
// Each end event is reset before its thread is created, so a later Wait reports this run's end.
void TForm1::create_threads() {
  FDecoder = std::make_unique<TIxDSVDataDecoder>();
  FBridge = std::make_unique<TIxQtUiBridge>(*this);
  DataThreadEndEvent.Reset();
  TIxDataThread::TSetup setup;
  setup.SettingsFile = SettingsFile();
  setup.StagingOption = &StagingOption();
  setup.DeviceFactory =
      FSetup.DeviceFactory ? FSetup.DeviceFactory : TIxUsbThread::TDeviceFactory(NewCommDevice);
  try {
    data_thread = std::make_unique<TIxDataThread>(*FBridge, *FDecoder, DataThreadEndEvent, setup);
  } catch (const std::exception& e) {
    // An unreadable settings file: tell the user and go on with the defaults.
    QMessageBox::warning(this, "Sentrova", QString::fromStdString(e.what()));
    // The retry runs with no settings file, which gives the default options.
    setup.SettingsFile.clear();
    data_thread = std::make_unique<TIxDataThread>(*FBridge, *FDecoder, DataThreadEndEvent, setup);
  }
  TIxOption& opt = data_thread->Option();
  const qreal ratio = PaintBox1->devicePixelRatioF();
  // The client size is given in device pixels: at a ratio of 2, a 600-pixel-wide box gives 1200.
  opt.RenderingOption().SetClientWidth(static_cast<int32_t>(std::lround(PaintBox1->width() * ratio)));
  opt.RenderingOption().SetClientHeight(static_cast<int32_t>(std::lround(PaintBox1->height() * ratio)));

  SearchThreadEndEvent.Reset();
  searcher_thread = std::make_unique<TIxSearcherThread>(SearchThreadEndEvent);
  searcher_thread->SetViewManager(&data_thread->ViewManager());

  const TIxViewOption& vo = opt.ViewOption();
  ActionVisibleIdle->setChecked(vo.IdleVisible());
  ActionVisibleTimeStamp->setChecked(vo.TimeStampVisible());
  ActionVisibleLineStatus->setChecked(vo.LineStatusVisible());
  ActionVisibleChInfo->setChecked(vo.ChInfoVisible());
  ActionVisibleCH1->setChecked(vo.GetChannelVisible(0));
  ActionVisibleCH2->setChecked(vo.GetChannelVisible(1));
  ActionAutoScroll->setChecked(vo.AutoScroll());
  for (int i = 0; i < 6; ++i) ActionVisibleBits[i]->setChecked(vo.GetLineStatusBitVisible(i));
  // The slider holds the scale in percent: a stored scale of 1.25 shows as 125.
  TrackBarZoom->setValue(static_cast<int>(std::lround(opt.RenderingOption().Scale() * 100)));
  update_zoom_label(TrackBarZoom->value());
  // The renderer draws in device pixels; on a high-DPI screen the zoom includes the ratio.
  if (ratio != 1.0) opt.RenderingOption().SetScale(static_cast<float>(TrackBarZoom->value() * ratio / 100.0));
  opt.DrawOption().ModeSave();
  CreatePrintPreview();

  // The workers start only after the options are set and the preview exists. window_ready is set
  // last.
  data_thread->Start();
  searcher_thread->Start();
  NewSearchWords();
  TimerPaintbox->start();
  window_ready = true;
}

// The timers stop first, so nothing paints or drains the memo queue during teardown. The searcher
// stops before the data thread because it holds a pointer to the data thread's view manager. A
// thread is told to terminate only if it has not already signalled its end, and a late end is
// logged rather than waited on forever.
void TForm1::terminate_threads() {
  TimerPaintbox->stop();
  paintbox_enable = false;
  TimerMemo->stop();
  window_ready = false;
  // From here on no worker waits for this thread.
  if (FBridge) FBridge->Close();
  search_words.reset();
  if (searcher_thread) {
    if (!SearchThreadEndEvent.IsSet()) searcher_thread->Terminate();
    if (!SearchThreadEndEvent.Wait(kSearchThreadWaitMs))
      DebugOut("DSV Error SearcherThread did not end in time");
    searcher_thread.reset();
  }
  if (data_thread) {
    if (!DataThreadEndEvent.IsSet()) data_thread->Terminate();
    if (!DataThreadEndEvent.Wait(kDataThreadWaitMs)) DebugOut("DSV Error DataThread did not end in time");
    // The settings go into the live set once its owner has stopped.
    if (FClosed) SaveWindowSettings();
    data_thread.reset();
  }
  if (MemoQueue) {
    MemoQueue->Clear();
    // Messages still queued are dropped, not handled.
    MemoQueue.reset();
  }
  FBridge.reset();
  FDecoder.reset();
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FWasShown = true;
  // FormShow runs on the first show only. After it, paintbox_enable stays set until close, and
  // close sets FClosed.
  if (!paintbox_enable && data_thread && !FClosed) FormShow();
}

void TForm1::FormShow() {
  options_to_controls();
  update_history_menu();
  paintbox_enable = true;
}

void TForm1::update_ch_buttons() {
  // Relabels each of the kCommOptionCount channel buttons from that channel's current option text.
  for (int i = 0; i < TIxOption::kCommOptionCount; ++i)
    ButtonCh[i]->setText(QString::fromStdString(data_thread->Option().CommOptions(i).Text()));
}

void TForm1::options_to_controls() {
  update_ch_buttons();
  TIxOption& live = data_thread->Option();
  QAction* decode[] = {ActionDecodeHex, ActionDecodeDec, ActionDecodeAscii, ActionDecodeSjis,
                       ActionDecodeUtf8};
  const int mode = static_cast<int>(live.DrawOption().ViewDecodeMode());
  // The decode actions are listed in the order of the mode numbers. A stored mode outside 0..4
  // leaves both the radio buttons and the decoding unchanged.
  if (mode >= 0 && mode < 5) {
    decode[mode]->setChecked(true);
    DecodeCommand(mode);
  }
  chkMiniHex->setChecked(live.DrawOption().DrawMiniHex());
  QAction* newline[] = {ActionNewlineWidth, ActionNewlineCR,          ActionNewlineLF,
                        ActionNewlineCode,  ActionNewlineLineChanged, ActionNewlineIdle};
  const int nl = static_cast<int>(live.ViewOption().NewLineMode());
  // The same rule applies to the six new-line modes, 0..5.
  if (nl >= 0 && nl < 6) {
    newline[nl]->setChecked(true);
    NewLineCommand(nl);
  }
  {
    // Blocking signals keeps cmbTextHexChange from firing while the stored index is restored. An
    // index outside the valid range falls back to 0.
    const QSignalBlocker block(cmbTextHex);
    const int32_t index = live.SearchTypeItemindex();
    cmbTextHex->setCurrentIndex(index >= 0 && index < TIxOption::kSearchTypeCount ? index : 0);
  }
  edSearchText->setText(QString::fromStdString(live.SearchText()));
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Only the first close stops recording. The settings themselves are saved later, in
  // terminate_threads, once the data thread has ended.
  if (!FClosed) {
    FClosed = true;
    paintbox_enable = false;
    if (data_thread && data_thread->BoxConnected()) {
      box_stop();
      // The UI thread sleeps 100 ms after box_stop before the close is accepted.
      QThread::msleep(100);
    }
  }
  event->accept();
}

void TForm1::SaveWindowSettings() {
  // The zoom and the screen colours are the data thread's part of the live set: this runs
  // only after the data thread has ended.
  TIxOption& live = data_thread->Option();
  live.SetSearchTypeItemindex(cmbTextHex->currentIndex());
  live.SetSearchText(edSearchText->text().toStdString());
  live.RenderingOption().SetScale(static_cast<float>(TrackBarZoom->value()) / 100.0f);
  live.DrawOption().ModeMonitor();
  if (FPrintPreview) FPrintPreview->SaveToOptions();
  // A window that never showed keeps the place stored before.
  TIxWindowPlacement placement = FWasShown ? TIxWindowPlacement{} : LoadWindowPlacement(SettingsFile());
  if (FWasShown) {
    placement.Normal = normalGeometry();
    placement.Maximized = isMaximized();
  }
  if (FPrintPreview) placement.Paper = FPrintPreview->Printer().pageLayout().orientation();
  try {
    live.SaveToIniFile(SettingsFile());
    SaveWindowPlacement(SettingsFile(), placement);
  } catch (const std::exception& e) {
    ShowMessage(QMessageBox::Critical, QString::fromStdString(e.what()));
  }
}

void TForm1::RestoreWindowPlacement() {
  const TIxWindowPlacement placement = LoadWindowPlacement(SettingsFile());
  QVector<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens.push_back(screen->availableGeometry());
  // A window left on a screen that is no longer there opens where the system puts it.
  if (const QRect r = PlaceOnScreens(placement.Normal, screens); !r.isNull()) setGeometry(r);
  if (placement.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
  // The preview already exists here, because create_threads ran inside FormCreate.
  if (FPrintPreview) FPrintPreview->Printer().setPageOrientation(placement.Paper);
}

void TForm1::ThreadedMemo(const std::string& text) {
  // Texts pushed before the queue exists or after it is reset are dropped.
  if (MemoQueue) MemoQueue->Push(NewMessage(text));
}

void TForm1::Memo(const std::string&) {}

bool TForm1::MemoTimerActive() const { return TimerMemo->isActive(); }

void TForm1::UpdateEnabled(QAction* action) {
  const auto u = FUnavailable.find(action);
  const auto l = FLocked.find(action);
  const bool unavailable = u != FUnavailable.end() && u->second;
  const bool locked = l != FLocked.end() && l->second;
  // An action enabled only when it is neither unavailable nor locked. An action missing from a map
  // counts as false for that map.
  action->setEnabled(!unavailable && !locked);
}

void TForm1::SetActionAvailable(QAction* action, bool available) {
  // This adds the action to FUnavailable if it was not there.
  FUnavailable[action] = !available;
  UpdateEnabled(action);
}

void TForm1::SetLockedActionsEnabled(bool enabled) {
  // Only actions already listed in FLocked are changed; any other action is left alone.
  for (auto& [action, locked] : FLocked) {
    locked = !enabled;
    UpdateEnabled(action);
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LayoutView && event->type() == QEvent::Resize) {
    // Keeps the busy indicator centred on the view: an 800×600 view with a 64×64 indicator puts it
    // at (368, 268).
    AniIndicator1->move((LayoutView->width() - AniIndicator1->width()) / 2,
                        (LayoutView->height() - AniIndicator1->height()) / 2);
  } else if (watched == edSearchText) {
    // A key-up counts only when its key-down went to the search box too: the release of a key
    // that closed a message box or dialog lands here without its press.
    if (event->type() == QEvent::KeyPress) {
      FSearchKeysDown.insert(static_cast<QKeyEvent*>(event)->key());
    } else if (event->type() == QEvent::KeyRelease) {
      auto* k = static_cast<QKeyEvent*>(event);
      // Auto-repeat releases are ignored, so holding a key reports one key-up on the real release.
      // erase returns 1 only if the press was recorded here.
      if (!k->isAutoRepeat())
        edSearchTextKeyUp(k->key(), k->modifiers(), FSearchKeysDown.erase(k->key()) > 0);
    } else if (event->type() == QEvent::FocusOut) {
      // Losing focus forgets the recorded presses, so a release after refocusing counts as not
      // pressed here.
      FSearchKeysDown.clear();
    }
  }
  // The event is always passed on, so this filter never swallows an event.
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  const int value = ScrollBarVert->value();
  switch (event->key()) {
    case Qt::Key_Up:
      // MoveVert receives the target before any clamping: Up at the top passes -1.
      MoveVert(value - 1);
      break;
    case Qt::Key_Down:
      MoveVert(value + 1);
      break;
    case Qt::Key_PageUp:
      MoveVert(value - ScrollBarVert->pageStep());
      break;
    case Qt::Key_PageDown:
      MoveVert(value + ScrollBarVert->pageStep());
      break;
    case Qt::Key_Home:
      MoveVert(0);
      break;
    case Qt::Key_End:
      MoveVert(ScrollBarVert->maximum());
      break;
    default:
      break;
  }
  // Every key, handled or not, is also passed on to the base class.
  QMainWindow::keyPressEvent(event);
}

}  // namespace ix
