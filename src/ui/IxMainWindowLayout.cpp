// The widgets and actions of the main window: every control and action carries its design
// name as object name, so tests and the dialogs find them with findChild.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/IxRequestId.h"
#include "diagnostics/IxViewManagerTest.h"
#include "ui/IxMainWindow.h"
#include "ui/IxWidgets.h"
#include "ui/IxWrapLayout.h"

namespace ix {

namespace {

QToolButton* IconButton(QWidget* parent, QAction* action, const char* name) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setDefaultAction(action);
  b->setToolButtonStyle(Qt::ToolButtonIconOnly);
  b->setAutoRaise(true);
  b->setIconSize(QSize(24, 24));
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

QFrame* Separator(QWidget* parent) {
  auto* f = new QFrame(parent);
  f->setFrameShape(QFrame::VLine);
  f->setFrameShadow(QFrame::Sunken);
  return f;
}

}  // namespace

// Creates an action owned by the window, with its design name as object name and its group name in
// the "category" property; CreateMenus later collects the "Debug" and "Test" categories from that
// property. An empty shortcut is left unset. Callers may omit the shortcut and pass checkable only
// when the action must keep an on/off state.
QAction* TForm1::NewAction(const char* name, const QString& category, const QString& caption,
                           const QKeySequence& shortcut, bool checkable) {
  auto* a = new QAction(caption, this);
  a->setObjectName(name);
  a->setProperty("category", category);
  if (!shortcut.isEmpty()) a->setShortcut(shortcut);
  a->setCheckable(checkable);
  // Every action belongs to the window, so its shortcut works whatever shows it.
  addAction(a);
  return a;
}

// Must run before CreateMenus, CreateToolBar, CreateSearchBar and CreateDebugPanel, which all read
// the Action* members made here.
void TForm1::CreateActions() {
  const QString file = QStringLiteral("File"), print = QStringLiteral("Print"), run = QStringLiteral("Run"),
                find = QStringLiteral("Find"), view = QStringLiteral("View"),
                option = QStringLiteral("Option"), help = QStringLiteral("Help"),
                debug = QStringLiteral("Debug");
  ActionNew = NewAction("ActionNew", file, "New", QKeySequence(Qt::CTRL | Qt::Key_N));
  ActionOpen = NewAction("ActionOpen", file, "Open", QKeySequence(Qt::CTRL | Qt::Key_O));
  ActionSave = NewAction("ActionSave", file, "Save", QKeySequence(Qt::CTRL | Qt::Key_S));
  ActionExport = NewAction("ActionExport", file, "Export");
  ActionExportSelection = NewAction("ActionExportSelection", file, "Export Selection...");
  ActionOpenLongRecord = NewAction("ActionOpenLongRecord", file, "Open Long Record...");
  // The screenshot action has no caption and is hidden, so it shows only through its tooltip
  // wherever it is made visible.
  ActionScreenShot = NewAction("ActionScreenShot", file, QString());
  ActionScreenShot->setToolTip("Screen shot");
  ActionScreenShot->setVisible(false);
  FileExit1 = NewAction("FileExit1", file, "&Exit");
  FileExit1->setToolTip("Exit");
  ActionPreviewStart = NewAction("ActionPreviewStart", print, "Print...", QKeySequence(Qt::CTRL | Qt::Key_P));
  ActionPrint = NewAction("ActionPrint", print, "Print");
  ActionPrinterSetup = NewAction("ActionPrinterSetup", print, "Printer Setup");
  ActionPageSetup = NewAction("ActionPageSetup", print, "Page Setup");
  // Escape leaves the preview as well; the action does nothing while no preview is shown.
  ActionPreviewClose = NewAction("ActionPreviewClose", print, "Close Preview", QKeySequence(Qt::Key_Escape));
  ActionRecordStartStop =
      NewAction("ActionRecordStartStop", run, "Record start/stop", QKeySequence(Qt::Key_F5));
  ActionLongRecordStartStop = NewAction("ActionLongRecordStartStop", run, "Long record start/stop");
  ActionFindNew = NewAction("ActionFindNew", find, "Find", QKeySequence(Qt::CTRL | Qt::Key_F));
  ActionFindNext = NewAction("ActionFindNext", find, "Find Next", QKeySequence(Qt::Key_F3));
  ActionFindPrev = NewAction("ActionFindPrev", find, "Find Previous", QKeySequence(Qt::SHIFT | Qt::Key_F3));

  ActionDecodeDec = NewAction("ActionDecodeDec", view, "10", {}, true);
  ActionDecodeHex = NewAction("ActionDecodeHex", view, "16", {}, true);
  ActionDecodeAscii = NewAction("ActionDecodeAscii", view, "Ascii", {}, true);
  ActionDecodeSjis = NewAction("ActionDecodeSjis", view, "SJIS", {}, true);
  ActionDecodeUtf8 = NewAction("ActionDecodeUtf8", view, "UTF-8", {}, true);
  // A QActionGroup is exclusive by default, so checking one of the five decode actions unchecks
  // the others; none is checked here.
  FDecodeGroup = new QActionGroup(this);
  for (QAction* a : {ActionDecodeDec, ActionDecodeHex, ActionDecodeAscii, ActionDecodeSjis, ActionDecodeUtf8})
    FDecodeGroup->addAction(a);

  ActionNewlineWidth = NewAction("ActionNewlineWidth", view, "Width", {}, true);
  ActionNewlineCR = NewAction("ActionNewlineCR", view, "CR", {}, true);
  ActionNewlineLF = NewAction("ActionNewlineLF", view, "LF", {}, true);
  ActionNewlineCode = NewAction("ActionNewlineCode", view, "Code", {}, true);
  ActionNewlineLineChanged = NewAction("ActionNewlineLineChanged", view, "Line Changed", {}, true);
  ActionNewlineIdle = NewAction("ActionNewlineIdle", view, "Idle", {}, true);
  // The same exclusive grouping for the six newline modes, which the toolbar's radio buttons
  // follow through BindRadio.
  FNewLineGroup = new QActionGroup(this);
  for (QAction* a : {ActionNewlineWidth, ActionNewlineCR, ActionNewlineLF, ActionNewlineCode,
                     ActionNewlineLineChanged, ActionNewlineIdle})
    FNewLineGroup->addAction(a);

  ActionVisibleIdle = NewAction("ActionVisibleIdle", view, "Visible Idle", {}, true);
  ActionVisibleTimeStamp = NewAction("ActionVisibleTimeStamp", view, "Visible TimeStamp", {}, true);
  ActionVisibleChInfo = NewAction("ActionVisibleChInfo", view, "Visible CH Info", {}, true);
  ActionVisibleLineStatus = NewAction("ActionVisibleLineStatus", view, "Visible LineStatus", {}, true);
  ActionVisibleCH1 = NewAction("ActionVisibleCH1", view, "Visible CH1", {}, true);
  ActionVisibleCH2 = NewAction("ActionVisibleCH2", view, "Visible CH2", {}, true);
  ActionVisibleCH3 = NewAction("ActionVisibleCH3", view, "Visible CH3", {}, true);
  ActionVisibleCH3->setVisible(false);
  // One pair per modem line bit, giving the object name and the caption; index i names
  // ActionVisibleBits[i], and each bit starts shown.
  static const char* const kBitNames[6][2] = {
      {"ActionVisibleRTS", "Visible RTS"}, {"ActionVisibleCTS", "Visible CTS"},
      {"ActionVisibleDTR", "Visible DTR"}, {"ActionVisibleDSR", "Visible DSR"},
      {"ActionVisibleDCD", "Visible DCD"}, {"ActionVisibleRI", "Visible RI"}};
  for (int i = 0; i < 6; ++i) {
    ActionVisibleBits[i] = NewAction(kBitNames[i][0], view, kBitNames[i][1], {}, true);
    ActionVisibleBits[i]->setChecked(true);
  }
  ActionVisibleMainToolPanel =
      NewAction("ActionVisibleMainToolPanel", view, "Visible main tool panel", {}, true);
  ActionVisibleSearchToolPanel =
      NewAction("ActionVisibleSearchToolPanel", view, "Visible find tool panel", {}, true);
  ActionVisibleMainToolPanel->setChecked(true);
  ActionVisibleSearchToolPanel->setChecked(true);
  // Its caption is its own object name, and it is in no menu or toolbar built here.
  ActionChangeNewLine = NewAction("ActionChangeNewLine", view, "ActionChangeNewLine");

  ActionAutoScroll = NewAction("ActionAutoScroll", option, "Auto Scroll", {}, true);
  ActionConfigCh1 = NewAction("ActionConfigCh1", option, "CH1 Settings");
  ActionConfigCh2 = NewAction("ActionConfigCh2", option, "CH2 Settings");
  ActionConfigCh3 = NewAction("ActionConfigCh3", option, "CH3 Settings");
  ActionRecordSettings = NewAction("ActionRecordSettings", option, "Record Settings");
  ActionViewSettings = NewAction("ActionViewSettings", option, "View Settings");
  ActionConfigLongRecord = NewAction("ActionConfigLongRecord", option, "Config long record");
  ActionCaptureSource = NewAction("ActionCaptureSource", option, "Capture Source...");
  ActionOptionSave = NewAction("ActionOptionSave", option, "Option Save");
  ActionOptionLoad = NewAction("ActionOptionLoad", option, "Option Load");
  ActionHelp = NewAction("ActionHelp", help, "Help");
  ActionFirmWrite = NewAction("ActionFirmWrite", help, "Update Firmware");
  ActionAbout = NewAction("ActionAbout", help, "About");

  ActionShowDebug =
      NewAction("ActionShowDebug", debug, "Show Debug", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), true);
  ActionHighlightClear = NewAction("ActionHighlightClear", debug, "Highlight Clear");
  ActionDebugHighlightAll = NewAction("ActionDebugHighlightAll", debug, "Highlight All");
  ActionFind = NewAction("ActionFind", debug, "Find 41 42");

  // ProgramIcon resolves each name; actions without an icon show only their text on buttons that
  // use them as default action.
  ActionNew->setIcon(ProgramIcon("new"));
  ActionOpen->setIcon(ProgramIcon("open"));
  ActionSave->setIcon(ProgramIcon("save"));
  ActionExport->setIcon(ProgramIcon("export"));
  ActionPreviewStart->setIcon(ProgramIcon("print"));
  ActionRecordSettings->setIcon(ProgramIcon("settings"));
  ActionFindNext->setIcon(ProgramIcon("down"));
  ActionFindPrev->setIcon(ProgramIcon("up"));
  ActionHelp->setIcon(ProgramIcon("help"));

  // Actions whose dialogs or preview do not exist yet stay disabled.
  for (QAction* a : {ActionPreviewStart, ActionPrint, ActionPrinterSetup, ActionPageSetup, ActionPreviewClose,
                     ActionConfigCh1, ActionConfigCh2, ActionConfigCh3, ActionRecordSettings,
                     ActionViewSettings, ActionConfigLongRecord, ActionAbout})
    FUnavailable[a] = true;
  // Each of these actions gets a false entry in FLocked.
  for (QAction* a : {ActionConfigCh1, ActionConfigCh2, ActionConfigCh3, ActionRecordSettings, ActionFirmWrite,
                     ActionExport, ActionExportSelection})
    FLocked[a] = false;
  // Only a selected hit can be exported; the File menu looks when it opens.
  FUnavailable[ActionExportSelection] = true;
  // Runs after ActionExportSelection joins FUnavailable, so UpdateEnabled is applied to it as well
  // as to the twelve earlier actions.
  for (auto& [a, unused] : FUnavailable) UpdateEnabled(a);
}

// Needs CreateActions to have run. It also creates MenuDebug, which CreateDebugPanel adds to, so
// it must come before that call.
void TForm1::CreateMenus() {
  QMenuBar* bar = menuBar();
  QMenu* file = bar->addMenu("&File");
  file->setObjectName("MenuFile");
  file->addActions({ActionNew, ActionOpen, ActionOpenLongRecord, ActionSave, ActionExport,
                    ActionExportSelection, ActionScreenShot, ActionPreviewStart});
  // The selection export's state is refreshed each time the File menu opens, not when the
  // selection changes.
  connect(file, &QMenu::aboutToShow, this, &TForm1::UpdateExportSelection);
  QMenu* history = file->addMenu("History");
  history->setObjectName("MenuHistory");
  // Ten hidden slots are made, but only the first three are kept in menu_item_history and wired to
  // HistoryClick with their index; slots 3 to 9 stay hidden and inert unless other code finds them
  // by object name.
  for (int i = 0; i < 10; ++i) {
    QAction* item = history->addAction(QString());
    item->setObjectName(QStringLiteral("MenuItemHistory%1").arg(i));
    item->setVisible(false);
    if (i < 3) {
      menu_item_history[i] = item;
      item->setData(i);  // the tag
      // The index is captured by value, so each slot reports its own position, e.g. slot 2 calls
      // HistoryClick(2).
      connect(item, &QAction::triggered, this, [this, i] { HistoryClick(i); });
    }
  }
  file->addSeparator();
  file->addAction(FileExit1);

  QMenu* run = bar->addMenu("&Run");
  run->setObjectName("MenuRun");
  run->addAction(ActionRecordStartStop);
  run->addSeparator();
  run->addAction(ActionLongRecordStartStop);

  QMenu* find = bar->addMenu("Find");
  find->setObjectName("MenuFind");
  find->addActions({ActionFindNew, ActionFindNext, ActionFindPrev});

  QMenu* decode = bar->addMenu("Decode");
  decode->setObjectName("MenuDecode");
  decode->addActions({ActionDecodeDec, ActionDecodeHex, ActionDecodeAscii, ActionDecodeSjis});

  QMenu* newline = bar->addMenu("NewLine");
  newline->setObjectName("MenuNewLine");
  newline->addActions({ActionNewlineWidth, ActionNewlineCR, ActionNewlineLF, ActionNewlineIdle,
                       ActionNewlineCode, ActionNewlineLineChanged});

  QMenu* visible = bar->addMenu("Visible");
  visible->setObjectName("MenuVisible");
  visible->addActions(
      {ActionVisibleIdle, ActionVisibleTimeStamp, ActionVisibleLineStatus, ActionVisibleChInfo});
  QMenu* visible_ch = visible->addMenu("Visible CH");
  visible_ch->addActions({ActionVisibleCH1, ActionVisibleCH2, ActionVisibleCH3});
  visible->addSeparator();
  visible->addActions({ActionVisibleMainToolPanel, ActionVisibleSearchToolPanel});

  QMenu* option = bar->addMenu("&Option");
  option->setObjectName("MenuOption");
  QMenu* ch = option->addMenu("CH Settings");
  ch->addActions({ActionConfigCh1, ActionConfigCh2, ActionConfigCh3});
  option->addActions({ActionRecordSettings, ActionViewSettings, ActionAutoScroll});
  option->addAction(ActionCaptureSource);
  option->addSeparator();
  option->addActions({ActionOptionSave, ActionOptionLoad});

  QMenu* help = bar->addMenu("&Help");
  help->setObjectName("MenuHelp");
  help->addAction(ActionHelp);
  help->addSeparator();
  help->addAction(ActionFirmWrite);
  help->addSeparator();
  help->addAction(ActionAbout);

  MenuDebug = bar->addMenu("Debug");
  MenuDebug->setObjectName("MenuDebug");
  // Only direct children are searched, which are the actions NewAction made; at this point that
  // picks ActionShowDebug, ActionHighlightClear, ActionDebugHighlightAll and ActionFind. Generator
  // actions made later in CreateDebugPanel are added to this menu there.
  for (QAction* a : findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
    if (a->property("category").toString() == "Debug" || a->property("category").toString() == "Test")
      MenuDebug->addAction(a);
}

// Keeps a check box and a checkable action in step both ways: a click triggers the action, and any
// change of the action's checked or enabled state is copied back to the box.
void TForm1::BindSwitch(QCheckBox* box, QAction* action) {
  box->setFocusPolicy(Qt::NoFocus);
  box->setChecked(action->isChecked());
  // The box has already flipped itself when clicked. A disabled action ignores trigger, so
  // re-reading the action puts the box back to the action's unchanged state.
  connect(box, &QCheckBox::clicked, action, [action, box] {
    // The action toggles itself on trigger; the box must end equal to it either way.
    action->trigger();
    box->setChecked(action->isChecked());
  });
  connect(action, &QAction::toggled, box, [box](bool on) { box->setChecked(on); });
  connect(action, &QAction::enabledChanged, box, [box](bool on) { box->setEnabled(on); });
}

// Radio buttons here have auto-exclusivity off. Exclusivity comes from the action group instead:
// checking one action unchecks its neighbours, and their toggled signals clear the other buttons.
void TForm1::BindRadio(QRadioButton* button, QAction* action) {
  button->setFocusPolicy(Qt::NoFocus);
  button->setChecked(action->isChecked());
  // A click on a button that is already checked would uncheck it. Triggering only when the action
  // is off, then copying the action's state back, keeps the button checked.
  connect(button, &QRadioButton::clicked, action, [action, button] {
    if (!action->isChecked()) action->trigger();
    button->setChecked(action->isChecked());
  });
  connect(action, &QAction::toggled, button, [button](bool on) { button->setChecked(on); });
  // Hiding an action, such as ActionVisibleCH3, hides its button as well.
  connect(action, &QAction::visibleChanged, button,
          [button, action] { button->setVisible(action->isVisible()); });
}

// Builds the upper panel: a block of icon buttons, channel blocks and view switches, followed by
// the Decode, New line and Zoom groups, each one an item of the wrapping layout.
QWidget* TForm1::CreateToolBar() {
  auto* bar = new QFrame(this);
  bar->setObjectName("ToolBar1");
  bar->setFrameShape(QFrame::StyledPanel);
  // The groups wrap to a second row on a narrow window rather than make it wider.
  auto* wrap = new TIxWrapLayout(bar, 6, 4);
  wrap->setContentsMargins(6, 4, 6, 4);
  // The buttons and switches take the room the groups leave.
  auto* main_block = new QWidget(bar);
  main_block->setObjectName("LayoutToolMain");
  main_block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* rows = new QVBoxLayout(main_block);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(2);

  auto* icons = new QHBoxLayout;
  icons->setSpacing(2);
  // IconButton uses the action as default action, so enabled state, tooltip and icon follow the
  // action without further connections.
  icons->addWidget(IconButton(bar, ActionNew, "ButtonNew"));
  icons->addWidget(IconButton(bar, ActionOpen, "ButtonOpen"));
  icons->addWidget(IconButton(bar, ActionSave, "ButtonSave"));
  icons->addWidget(IconButton(bar, ActionPreviewStart, "ButtonPreview"));
  icons->addWidget(Separator(bar));
  // The record buttons are not default-action buttons, so the loop below copies the tooltip and
  // wires click and enabled state by hand.
  ButtonRecord = new TIxIconPairButton("ImageStart", "record", "ImageStop", "record-stop", bar);
  ButtonRecord->setObjectName("ButtonRecord");
  ButtonLongRecord =
      new TIxIconPairButton("ImageLongStart", "long-record", "ImageLongStop", "long-stop", bar);
  ButtonLongRecord->setObjectName("ButtonLongRecord");
  for (auto [button, action] :
       {std::pair{ButtonRecord, ActionRecordStartStop}, {ButtonLongRecord, ActionLongRecordStartStop}}) {
    button->setFocusPolicy(Qt::NoFocus);
    // The tooltip is fixed once from the caption and shortcut, e.g. "Record start/stop (F5)" for
    // recording and just "Long record start/stop" for long recording, which has no shortcut.
    button->setToolTip(action->text() +
                       (action->shortcut().isEmpty()
                            ? QString()
                            : " (" + action->shortcut().toString(QKeySequence::NativeText) + ")"));
    connect(button, &QToolButton::clicked, action, &QAction::trigger);
    connect(action, &QAction::enabledChanged, button, &QWidget::setEnabled);
    icons->addWidget(button);
  }
  icons->addWidget(IconButton(bar, ActionRecordSettings, "ButtonRecordSettings"));
  icons->addWidget(Separator(bar));
  QAction* config[3] = {ActionConfigCh1, ActionConfigCh2, ActionConfigCh3};
  QAction* visible[3] = {ActionVisibleCH1, ActionVisibleCH2, ActionVisibleCH3};
  // Each channel gets a block with a visibility switch above a settings button whose caption is
  // set elsewhere; the third block is built but hidden, like ActionVisibleCH3.
  for (int i = 0; i < 3; ++i) {
    auto* block = new QWidget(bar);
    block->setObjectName(QStringLiteral("LayoutCh%1").arg(i + 1));
    auto* v = new QVBoxLayout(block);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* sw = new QCheckBox(QStringLiteral("CH%1").arg(i + 1), block);
    sw->setObjectName(QStringLiteral("SwitchCh%1").arg(i + 1));
    BindSwitch(sw, visible[i]);
    ButtonCh[i] = new QPushButton(block);
    ButtonCh[i]->setObjectName(QStringLiteral("ButtonCh%1").arg(i + 1));
    ButtonCh[i]->setFocusPolicy(Qt::NoFocus);
    // Wide enough for the longest parameter text, which arrives after the layout is made.
    ButtonCh[i]->setMinimumWidth(ButtonCh[i]->fontMetrics().horizontalAdvance("921600-8-N-1") + 20);
    ButtonCh[i]->setToolTip(config[i]->text());
    connect(ButtonCh[i], &QPushButton::clicked, config[i], &QAction::trigger);
    // The current enabled state is copied once because enabledChanged reports only later changes;
    // the config actions may already be disabled by CreateActions.
    ButtonCh[i]->setEnabled(config[i]->isEnabled());
    connect(config[i], &QAction::enabledChanged, ButtonCh[i], &QWidget::setEnabled);
    v->addWidget(sw);
    v->addWidget(ButtonCh[i]);
    icons->addWidget(block);
    if (i == 2) block->setVisible(false);
  }
  icons->addStretch(1);
  rows->addLayout(icons);

  auto* switches = new QHBoxLayout;
  switches->setSpacing(4);
  // The object name is "Switch" plus the text without spaces, e.g. "CH Info" becomes
  // "SwitchCHInfo".
  const std::pair<const char*, QAction*> sw_defs[] = {{"Idle", ActionVisibleIdle},
                                                      {"TimeStamp", ActionVisibleTimeStamp},
                                                      {"CH Info", ActionVisibleChInfo},
                                                      {"LineStatus", ActionVisibleLineStatus},
                                                      {"AutoScroll", ActionAutoScroll}};
  for (auto [text, action] : sw_defs) {
    auto* sw = new QCheckBox(text, bar);
    sw->setObjectName(QString("Switch") + QString(text).remove(' '));
    BindSwitch(sw, action);
    switches->addWidget(sw);
  }
  auto* view_settings = new QPushButton("View Settings", bar);
  view_settings->setObjectName("ButtonViewSettings");
  view_settings->setFocusPolicy(Qt::NoFocus);
  view_settings->setEnabled(ActionViewSettings->isEnabled());
  connect(view_settings, &QPushButton::clicked, ActionViewSettings, &QAction::trigger);
  connect(ActionViewSettings, &QAction::enabledChanged, view_settings, &QWidget::setEnabled);
  // Inserted before the stretch added to the icon row, so the button sits right after the channel
  // blocks on the first row, not among the switches.
  icons->insertWidget(icons->count() - 1, view_settings);
  switches->addStretch(1);
  rows->addLayout(switches);
  wrap->addWidget(main_block);

  auto* decode = new QGroupBox("Decode", bar);
  decode->setObjectName("GroupDecode");
  auto* dg = new QGridLayout(decode);
  dg->setContentsMargins(6, 2, 6, 2);
  // Columns 0 to 4 of the first row in this order; the UTF-8 radio keeps its column but is hidden,
  // and the mini HEX box below spans columns 0 to 3.
  const std::pair<const char*, QAction*> dec_defs[] = {{"RadioDecodeDec", ActionDecodeDec},
                                                       {"RadioDecodeHex", ActionDecodeHex},
                                                       {"RadioDecodeAscii", ActionDecodeAscii},
                                                       {"RadioDecodeSjis", ActionDecodeSjis},
                                                       {"RadioDecodeUtf8", ActionDecodeUtf8}};
  int col = 0;
  for (auto [name, action] : dec_defs) {
    auto* r = new QRadioButton(action->text(), decode);
    r->setObjectName(name);
    r->setAutoExclusive(false);
    BindRadio(r, action);
    dg->addWidget(r, 0, col++);
    if (action == ActionDecodeUtf8) r->setVisible(false);
  }
  // chkMiniHex is not bound to any action here.
  chkMiniHex = new QCheckBox("mini HEX", decode);
  chkMiniHex->setObjectName("chkMiniHex");
  chkMiniHex->setFocusPolicy(Qt::NoFocus);
  dg->addWidget(chkMiniHex, 1, 0, 1, 4);
  wrap->addWidget(decode);

  auto* newline = new QGroupBox("New line", bar);
  newline->setObjectName("GroupNewLine");
  auto* ng = new QGridLayout(newline);
  ng->setContentsMargins(6, 2, 6, 2);
  const std::pair<const char*, QAction*> nl_defs[] = {{"RadioNewlineWidth", ActionNewlineWidth},
                                                      {"RadioNewlineCR", ActionNewlineCR},
                                                      {"RadioNewlineLF", ActionNewlineLF},
                                                      {"RadioNewlineCode", ActionNewlineCode},
                                                      {"RadioNewlineLineChanged", ActionNewlineLineChanged},
                                                      {"RadioNewlineIdle", ActionNewlineIdle}};
  int n = 0;
  for (auto [name, action] : nl_defs) {
    auto* r = new QRadioButton(action->text(), newline);
    r->setObjectName(name);
    r->setAutoExclusive(false);
    BindRadio(r, action);
    // Three to a row: n / 3 picks the row and n % 3 the column, so Width, CR and LF fill row 0 and
    // Code, Line Changed and Idle fill row 1 (n = 4 gives row 1, column 1).
    ng->addWidget(r, n / 3, n % 3);
    ++n;
  }
  wrap->addWidget(newline);

  auto* zoom = new QWidget(bar);
  zoom->setObjectName("LayoutZoom");
  auto* zl = new QGridLayout(zoom);
  zl->setContentsMargins(0, 0, 0, 0);
  auto* zoom_title = new QLabel("Zoom", zoom);
  TrackBarZoom = new QSlider(Qt::Horizontal, zoom);
  TrackBarZoom->setObjectName("TrackBarZoom");
  // 50 to 150 percent in steps of 10 per page, starting at 100.
  TrackBarZoom->setRange(50, 150);
  TrackBarZoom->setTickInterval(10);
  TrackBarZoom->setTickPosition(QSlider::TicksBelow);
  TrackBarZoom->setPageStep(10);
  TrackBarZoom->setValue(100);
  TrackBarZoom->setTracking(false);  // the value changes on release only
  TrackBarZoom->setMinimumWidth(110);
  TrackBarZoom->setFocusPolicy(Qt::NoFocus);
  LabelZoom = new QLabel("100%", zoom);
  LabelZoom->setObjectName("LabelZoom");
  // Reserves room for the widest text the range can produce, so the label does not resize the
  // group as the value changes.
  LabelZoom->setMinimumWidth(LabelZoom->fontMetrics().horizontalAdvance("150%") + 4);
  zl->addWidget(zoom_title, 0, 0);
  zl->addWidget(LabelZoom, 0, 1, Qt::AlignRight);
  zl->addWidget(TrackBarZoom, 1, 0, 1, 2);
  wrap->addWidget(zoom);
  return bar;
}

// Builds the find row: the search text, next and previous buttons that share ActionFindNext and
// ActionFindPrev with the menu, the search kind, and the search-from-top box.
QWidget* TForm1::CreateSearchBar() {
  auto* bar = new QFrame(this);
  bar->setObjectName("LayoutSearch");
  auto* h = new QHBoxLayout(bar);
  h->setContentsMargins(6, 2, 6, 2);
  auto* label = new QLabel("Find", bar);
  edSearchText = new QLineEdit(bar);
  edSearchText->setObjectName("edSearchText");
  edSearchText->setMinimumWidth(260);
  edSearchText->setClearButtonEnabled(true);
  // The window's own eventFilter receives the edit's events.
  edSearchText->installEventFilter(this);
  label->setBuddy(edSearchText);
  cmbTextHex = new QComboBox(bar);
  cmbTextHex->setObjectName("cmbTextHex");
  // The item order gives the indices 0 Text, 1 Hex and 2 TimeStamp.
  cmbTextHex->addItems({"Text", "Hex", "TimeStamp"});
  chkSearchTop = new QCheckBox("Search Top", bar);
  chkSearchTop->setObjectName("chkSearchTop");
  h->addWidget(label);
  h->addWidget(edSearchText, 1);
  h->addWidget(IconButton(bar, ActionFindNext, "ButtonFindNext"));
  h->addWidget(IconButton(bar, ActionFindPrev, "ButtonFindPrev"));
  h->addWidget(cmbTextHex);
  h->addWidget(chkSearchTop);
  // The edit has stretch 1 and the trailing space stretch 2, so two thirds of the spare width
  // stays empty.
  h->addStretch(2);
  return bar;
}

// Builds the data view: PaintBox1 fills cell (0,0), the vertical bar sits to its right and the
// horizontal bar below it, leaving the corner cell empty.
QWidget* TForm1::CreateView() {
  auto* view = new QWidget(this);
  view->setObjectName("LayoutView");
  auto* grid = new QGridLayout(view);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  PaintBox1 = new TIxPaintBox(view);
  PaintBox1->setObjectName("PaintBox1");
  ScrollBarVert = new QScrollBar(Qt::Vertical, view);
  ScrollBarVert->setObjectName("ScrollBarVert");
  // The initial ranges are placeholders until content sets the real ones.
  ScrollBarVert->setRange(0, 1);
  ScrollBarVert->setSingleStep(1);
  ScrollBarVert->setFocusPolicy(Qt::NoFocus);
  ScrollBarHorz = new QScrollBar(Qt::Horizontal, view);
  ScrollBarHorz->setObjectName("ScrollBarHorz");
  ScrollBarHorz->setRange(0, 0);
  ScrollBarHorz->setSingleStep(1);
  ScrollBarHorz->setFocusPolicy(Qt::NoFocus);
  grid->addWidget(PaintBox1, 0, 0);
  grid->addWidget(ScrollBarVert, 0, 1);
  grid->addWidget(ScrollBarHorz, 1, 0);
  // The busy indicator and file progress bar are children of the view but not in its grid, so the
  // layout does not place them; both start hidden.
  AniIndicator1 = new TIxBusyIndicator(view);
  AniIndicator1->setObjectName("AniIndicator1");
  AniIndicator1->hide();
  ProgressFile = new QProgressBar(view);
  ProgressFile->setObjectName("ProgressFile");
  // 1000 steps, with the percentage text shown.
  ProgressFile->setRange(0, 1000);
  ProgressFile->setTextVisible(true);
  ProgressFile->hide();
  // The window's eventFilter receives the view's events, e.g. resizes.
  view->installEventFilter(this);
  return view;
}

// Needs MenuDebug from CreateMenus. Builds one button and one action per debug generator, then
// buttons for the three fixed debug actions, all in one grid ten columns wide.
QWidget* TForm1::CreateDebugPanel() {
  auto* panel = new QFrame(this);
  panel->setObjectName("PanelDebug");
  panel->setFrameShape(QFrame::StyledPanel);
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(4, 2, 4, 2);
  int i = 0;
  for (const TIxDebugGenerator& g : DebugGenerators()) {
    const QString text = QString::fromUtf8(g.Text.data(), static_cast<qsizetype>(g.Text.size()));
    // The QByteArray keeps the UTF-8 bytes alive while NewAction reads constData; the name is
    // "ActionDebug" plus the text without spaces.
    const QByteArray name = ("ActionDebug" + QString(text).remove(' ')).toUtf8();
    // Generators whose ID is rqDebugTest fall in the "Test" category and all others in "Debug".
    QAction* a = NewAction(name.constData(), g.ID == rqDebugTest ? "Test" : "Debug", text);
    const int32_t id = g.ID, param1 = g.Param1;
    // ID and parameter are copied into the lambda, so the action does not depend on the generator
    // list once it exists.
    connect(a, &QAction::triggered, this, [id, param1] { PostDataRequest(NewMessage(id, param1)); });
    MenuDebug->addAction(a);
    auto* b = new QToolButton(panel);
    b->setDefaultAction(a);
    b->setFocusPolicy(Qt::NoFocus);
    // Row i / 10 and column i % 10: the thirteenth button, i = 12, goes to row 1, column 2.
    grid->addWidget(b, i / 10, i % 10);
    ++i;
  }
  // Numbering continues from the generators, so these three buttons follow straight after the last
  // generator button in the same grid.
  for (QAction* a : {ActionDebugHighlightAll, ActionHighlightClear, ActionFind}) {
    auto* b = new QToolButton(panel);
    b->setDefaultAction(a);
    b->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(b, i / 10, i % 10);
    ++i;
  }
  return panel;
}

}  // namespace ix
