#pragma once
// The main window: the user's only entry point for commands and the owner of the worker
// threads. Almost every command becomes a numbered request to the data thread or an edit of
// the staging options followed by an apply request. The window paints the bitmap the data
// thread rendered and reports back what the worker threads tell it through its notification
// queue and the UI bridge.
//
// The code is spread over several files by topic: construction and lifetime
// (IxMainWindow.cpp), the widgets and actions (IxMainWindowLayout.cpp), the file, view, scroll
// and zoom commands (IxMainCommands.cpp), recording control and notifications
// (IxRecordControl.cpp) and the search bar (IxSearchBar.cpp).
//
// Threads: UI thread only, except ThreadedMemo and ClearConnectPending (any thread).
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "threads/IxEvent.h"
#include "threads/IxMessage.h"
#include "threads/IxSearch.h"
#include "threads/IxUsbThread.h"
#include "ui/IxPrintPreview.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSlider;
class QTimer;
class QToolButton;
class QWidget;

namespace ix {

class TIxBusyIndicator;
class TIxDataThread;
class TIxLongRecordPanel;
class TIxDialogs;
class TIxDSVDataDecoder;
class TIxIconPairButton;
class TIxOption;
class TIxPaintBox;
class TIxQtUiBridge;
class TIxSearcherThread;

// What the window needs from outside at creation; the defaults make the real program.
struct TIxMainWindowSetup {
  // The command-line arguments without the program path.
  QStringList Arguments;
  // The settings file; empty means app_const::SettingsFilePath().
  std::string SettingsFile;
  // Makes the box device; null means the standard choice by box name.
  TIxUsbThread::TDeviceFactory DeviceFactory;
  // The folder holding "help/help.html"; empty means the program's folder.
  QString ProgramFolder;
  // Opens a URL with the desktop's default handler; null means QDesktopServices.
  std::function<void(const QString&)> OpenUrl;
  // A file open, save or export busy for this long shows its progress bar.
  int ProgressDelayMs = 500;
};

// The values of the command line (BOXSER, START, STARTLONG), names without regard to case.
struct TIxCommandLine {
  std::string BoxSerial;  // empty: keep the default
  bool Start = false;     // START=1
  std::string StartLong;  // STARTLONG folder, trailing separator removed; empty if missing
};
TIxCommandLine ParseCommandLine(const QStringList& arguments);

// The window is also the print preview's host (the preview replaces its view while shown).
class TForm1 : public QMainWindow, public TIxPrintPreviewHost {
  Q_OBJECT

 public:
  explicit TForm1(TIxMainWindowSetup setup = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  // Any thread.
  void ThreadedMemo(const std::string& text);
  void ClearConnectPending() { flag_connect_pending = false; }
  // The log sink for notification texts: it keeps nothing.
  void Memo(const std::string& text) override;

  // Run on the UI thread for the worker threads.
  void sync_go_busy() override;
  void sync_go_ready();
  void sync_stop();
  // `why`: the box name or port that could not be opened, and the reason.
  void sync_fail_open(const std::string& why);
  void sync_fail_boxtype();
  void sync_fail_version();
  void sync_fail_start();
  void find_start_top();
  void find_start_bottom();
  void repaint_view();
  void ApplyVertScroll();
  // A file open, save or export that has been busy for the setup's ProgressDelayMs shows how
  // far it is.
  void file_progress(int64_t done, int64_t total);
  // Shows why a file open, save or export failed.
  void file_failed(const std::string& why);
  void SetHorzScrollMax(double maximum);

  void find_exec(TIxSearchDirection search_dir, bool search_top);
  void UpdateDrawMiniHex(bool val);

  // Recording control.
  void box_start(bool long_record);
  void box_stop();

  // State for tests and for the dialogs that wire in later.
  TIxDataThread& DataThread() { return *data_thread; }
  bool ConnectPending() const { return flag_connect_pending.load(); }
  bool WindowReady() const override { return window_ready; }
  bool PaintboxEnable() const { return paintbox_enable; }
  bool BlockKey() const { return block_key; }
  const QString& CurrentFileName() const { return current_file_name; }
  const std::string& PrmAutoStartLong() const { return prm_auto_startlong; }
  bool MemoTimerActive() const;
  // Makes an action usable once the dialog it opens exists.
  void SetActionAvailable(QAction* action, bool available);

  // The dialogs and the print preview (IxMainDialogs.cpp).
  TIxDialogs& Dialogs() { return *FDialogs; }
  TIxPrintPreview& PrintPreview() { return *FPrintPreview; }
  void ShowMainLayout(bool visible) override;
  void HideViewPaintBox() override;
  void SetPaintTarget(QWidget* box) override;
  int32_t ZoomValue() const override;
  QSize ViewPaintBoxSize() const override;
  int32_t VertScrollValue() const override;

  // A long-record folder in the long-record panel (IxMainLongRecord.cpp); the panel stays
  // open beside the window. A chosen hit replaces the capture with the stretch around it.
  TIxLongRecordPanel* OpenLongRecord(const QString& dir);
  // Loads `words` as the capture and selects words first..last (a hit).
  void LoadStretch(std::vector<uint16_t> words, int64_t first, int64_t last);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Construction (IxMainWindowLayout.cpp).
  QAction* NewAction(const char* name, const QString& category, const QString& caption,
                     const QKeySequence& shortcut = {}, bool checkable = false);
  void CreateActions();
  void CreateMenus();
  QWidget* CreateToolBar();
  QWidget* CreateSearchBar();
  QWidget* CreateView();
  QWidget* CreateDebugPanel();
  void ConnectActions();
  void BindSwitch(QCheckBox* box, QAction* action);
  void BindRadio(QRadioButton* button, QAction* action);

  // Lifetime (IxMainWindow.cpp).
  void FormCreate();
  void FormShow();
  void create_threads();
  void terminate_threads();
  void options_to_controls();
  void update_ch_buttons();

  // Commands (IxMainCommands.cpp).
  void ActionNewExecute();
  void ActionOpenExecute();
  void ActionSaveExecute();
  void ActionExportExecute();
  void ActionExportSelectionExecute();
  // Asks for the export file and format and posts the export of `scope` (TExportScope).
  void ExportTo(int32_t scope);
  // Export Selection is available while a hit is selected.
  void UpdateExportSelection();
  void ActionHelpExecute();
  void ActionOptionSaveExecute();
  void ActionOptionLoadExecute();
  void ActionFirmWriteExecute();
  void ActionShowDebugExecute();
  void AfterFileChosen(const QString& fname);
  void HistoryClick(int tag);
  void update_history_menu();
  void update_caption();
  void ViewOptionCommand(const std::function<void(class TIxViewOption&)>& change);
  void DrawOptionCommand(const std::function<void(class TIxDrawOption&)>& change);
  void DecodeCommand(int mode);
  void NewLineCommand(int mode);
  void update_zoom_label(int value);
  void ZoomChanged(int value);
  void ViewResized();
  void VertScrollChanged(int value);
  void MoveVert(int value);
  void PaintView(class QPainter& painter, qreal device_ratio);
  bool DropAccepted(const class QMimeData* mime) const;
  void DropFile(const class QMimeData* mime);
  void WheelOnView(int delta);
  void SaveWindowSettings();
  // The window's place and the preview's paper orientation from the last run (IxMainWindow.cpp).
  void RestoreWindowPlacement();

  // Recording control (IxRecordControl.cpp).
  void ActionRecordStartStopExecute();
  void ActionLongRecordStartStopExecute();
  void TimerMemoTimer();
  void SetLockedActionsEnabled(bool enabled);
  void ShowMessage(int kind, const QString& text);

  // Dialogs and print preview (IxMainDialogs.cpp).
  void CreateDialogs();
  void CreatePrintPreview();
  void config_ch(int i);
  void record_settings();
  void view_settings();

  // Capture source (IxMainCaptureSource.cpp).
  void CreateCaptureSourceStatus();
  void capture_source();
  void update_capture_source();

  // Search bar (IxSearchBar.cpp).
  void ActionFindNewExecute();
  void cmbTextHexChange(int index);
  // `pressed_here`: the key's press went to the search box as well.
  void edSearchTextKeyUp(int key, Qt::KeyboardModifiers modifiers, bool pressed_here);
  void NewSearchWords();

  void UpdateEnabled(QAction* action);
  std::string SettingsFile() const;

  TIxMainWindowSetup FSetup;
  // Fields of the design, in its order.
  std::string prm_auto_startlong;
  bool paintbox_enable = false;
  bool block_key = false;
  QString current_file_name;
  QAction* menu_item_history[3] = {};
  std::atomic<bool> flag_connect_pending{false};
  std::unique_ptr<TIxMessageQueue> MemoQueue;
  std::unique_ptr<TIxDSVDataDecoder> FDecoder;
  std::unique_ptr<TIxQtUiBridge> FBridge;
  TIxEvent DataThreadEndEvent;
  std::unique_ptr<TIxDataThread> data_thread;
  TIxEvent SearchThreadEndEvent;
  std::unique_ptr<TIxSearcherThread> searcher_thread;
  std::unique_ptr<TIxSearch> search_words;
  // Keys whose press went to the search box and whose release has not come yet.
  std::set<int> FSearchKeysDown;
  bool window_ready = false;
  bool FStartRequested = false;
  bool FClosed = false;
  // The window has been on screen: only then is its geometry worth keeping.
  bool FWasShown = false;
  // Actions whose dialog does not exist yet, and the actions locked while recording.
  std::map<QAction*, bool> FUnavailable;
  std::map<QAction*, bool> FLocked;
  std::unique_ptr<TIxDialogs> FDialogs;
  TIxPrintPreview* FPrintPreview = nullptr;
  QPointer<TIxLongRecordPanel> FLongRecordPanel;
  QAction* ActionOpenLongRecord = nullptr;
  QAction* ActionExportSelection = nullptr;
  void ActionOpenLongRecordExecute();
  // The paint box the data thread repaints: the view's, or the preview's while it is shown.
  QPointer<QWidget> FPaintTarget;

  // Actions.
  QAction *ActionNew, *ActionOpen, *ActionSave, *ActionExport, *ActionScreenShot, *FileExit1;
  QAction *ActionPreviewStart, *ActionPrint, *ActionPrinterSetup, *ActionPageSetup, *ActionPreviewClose;
  QAction *ActionRecordStartStop, *ActionLongRecordStartStop;
  QAction *ActionFindNew, *ActionFindNext, *ActionFindPrev;
  QAction *ActionDecodeDec, *ActionDecodeHex, *ActionDecodeAscii, *ActionDecodeSjis, *ActionDecodeUtf8;
  QAction *ActionNewlineWidth, *ActionNewlineCR, *ActionNewlineLF, *ActionNewlineCode,
      *ActionNewlineLineChanged, *ActionNewlineIdle;
  QAction *ActionVisibleIdle, *ActionVisibleTimeStamp, *ActionVisibleChInfo, *ActionVisibleLineStatus;
  QAction *ActionVisibleCH1, *ActionVisibleCH2, *ActionVisibleCH3;
  QAction* ActionVisibleBits[6];
  QAction *ActionVisibleMainToolPanel, *ActionVisibleSearchToolPanel, *ActionChangeNewLine;
  QAction *ActionAutoScroll, *ActionConfigCh1, *ActionConfigCh2, *ActionConfigCh3, *ActionRecordSettings;
  QAction *ActionViewSettings, *ActionConfigLongRecord, *ActionOptionSave, *ActionOptionLoad;
  QAction* ActionCaptureSource;
  QAction *ActionHelp, *ActionFirmWrite, *ActionAbout, *ActionShowDebug, *ActionHighlightClear,
      *ActionDebugHighlightAll, *ActionFind;
  QActionGroup *FDecodeGroup, *FNewLineGroup;

  // Controls.
  QMenu* MenuDebug = nullptr;
  QWidget* ToolBar1 = nullptr;
  QWidget* LayoutSearch = nullptr;
  QWidget* LayoutView = nullptr;
  QWidget* LayoutPrintPreview = nullptr;
  QWidget* PanelDebug = nullptr;
  TIxPaintBox* PaintBox1 = nullptr;
  QScrollBar* ScrollBarVert = nullptr;
  QScrollBar* ScrollBarHorz = nullptr;
  TIxBusyIndicator* AniIndicator1 = nullptr;
  // The file progress bar over the view, and how long the window has been busy.
  QProgressBar* ProgressFile = nullptr;
  QElapsedTimer FBusySince;
  QSlider* TrackBarZoom = nullptr;
  QLabel* LabelZoom = nullptr;
  QPushButton* ButtonCh[3] = {};
  QCheckBox* chkMiniHex = nullptr;
  QLineEdit* edSearchText = nullptr;
  QComboBox* cmbTextHex = nullptr;
  QCheckBox* chkSearchTop = nullptr;
  TIxIconPairButton* ButtonRecord = nullptr;
  TIxIconPairButton* ButtonLongRecord = nullptr;
  QTimer* TimerMemo = nullptr;
  QTimer* TimerPaintbox = nullptr;
  QLabel* LabelCaptureSource = nullptr;  // in the status bar
};

}  // namespace ix
