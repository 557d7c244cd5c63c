// The main window's commands against the real data thread: actions and their requests, the
// staging options, the command line, files and history, dropping, zoom, keys and wheel.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QUrl>

#include "MainWindowSupport.h"
#include "base/IxRequestId.h"
#include "capture/IxRawData.h"
#include "storage/IxOption.h"
#include "ui/IxWidgets.h"
#include "view/IxViewManager.h"
#include "view/IxViewOption.h"

namespace ix {
namespace {

using test::ChooseFile;
using test::ModalResponder;
using test::RequestTap;
using test::WindowRig;

// A capture file of `words` data words ('A' on RX1), enough for many display lines.
QString WriteCapture(const QString& path, int words) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  QByteArray bytes;
  // Each word is two bytes, 0x41 written before 0x01, so `words` = 100 gives a 200-byte file.
  for (int i = 0; i < words; ++i) bytes.append(char(0x41)).append(char(0x01));
  f.write(bytes);
  // QFile closes the file when f goes out of scope here, so its bytes are on disk by the time the
  // caller uses the returned path.
  return path;
}

// Each case parses on its own. Names match in any case, and the value is everything after the
// first '=' ("tcp:host=1" stays whole). START is set only by the value 1. STARTLONG is kept only
// when its folder exists, whether or not START is given.
TEST(CommandLine, NamesWithoutCaseValueAfterFirstEqualsStartLongWinsOnlyForExistingFolder) {
  QTemporaryDir dir;
  // This is the StartLong expected for both the plain and the trailing-'/' spelling of the folder,
  // so a separator at the end is dropped.
  const std::string folder = dir.path().toStdString();
  struct Case {
    QStringList args;
    std::string box;
    bool start;
    std::string start_long;
  } cases[] = {
      {{"boxser=ABC"}, "ABC", false, ""},
      {{"BOXSER="}, "", false, ""},
      {{"BoxSer=tcp:host=1"}, "tcp:host=1", false, ""},
      {{"START=1"}, "", true, ""},
      {{"START=0"}, "", false, ""},
      {{"start=yes"}, "", false, ""},
      {{"START=1", "STARTLONG=" + dir.path()}, "", true, folder},
      {{"STARTLONG=" + dir.path() + "/"}, "", false, folder},
      {{"START=1", "STARTLONG=" + dir.path() + "/missing"}, "", true, ""},
      {{"START", "junk", "=1"}, "", false, ""},
  };
  for (const auto& c : cases) {
    const TIxCommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.BoxSerial, c.box) << c.args.join(' ').toStdString();
    EXPECT_EQ(cl.Start, c.start) << c.args.join(' ').toStdString();
    EXPECT_EQ(cl.StartLong, c.start_long) << c.args.join(' ').toStdString();
  }
}

TEST(MainWindow, BoxSerialFromCommandLineAndDefaultKeptForEmptyValue) {
  {
    WindowRig rig({"boxser=ABC"});
    EXPECT_EQ(app_const::BoxSerial(), "ABC");
  }
  // This rig is built after the first one's destructor has restored the default serial. So an
  // empty value is seen leaving the default in place.
  WindowRig rig({"BOXSER="});
  EXPECT_EQ(app_const::BoxSerial(), app_const::kDefaultBoxSerial);
}

TEST(MainWindow, ActionsCarryTheirCaptionsShortcutsAndGroups) {
  WindowRig rig;
  struct Case {
    const char* name;
    const char* caption;
    QKeySequence shortcut;
    bool checkable;
  } cases[] = {
      {"ActionNew", "New", QKeySequence(Qt::CTRL | Qt::Key_N), false},
      {"ActionOpen", "Open", QKeySequence(Qt::CTRL | Qt::Key_O), false},
      {"ActionSave", "Save", QKeySequence(Qt::CTRL | Qt::Key_S), false},
      {"ActionPreviewStart", "Print...", QKeySequence(Qt::CTRL | Qt::Key_P), false},
      {"ActionRecordStartStop", "Record start/stop", QKeySequence(Qt::Key_F5), false},
      {"ActionFindNew", "Find", QKeySequence(Qt::CTRL | Qt::Key_F), false},
      {"ActionFindNext", "Find Next", QKeySequence(Qt::Key_F3), false},
      {"ActionFindPrev", "Find Previous", QKeySequence(Qt::SHIFT | Qt::Key_F3), false},
      {"ActionDecodeSjis", "SJIS", {}, true},
      {"ActionNewlineLineChanged", "Line Changed", {}, true},
      {"ActionVisibleLineStatus", "Visible LineStatus", {}, true},
      {"ActionAutoScroll", "Auto Scroll", {}, true},
      {"ActionFirmWrite", "Update Firmware", {}, false},
  };
  for (const auto& c : cases) {
    QAction* a = rig.Action(c.name);
    // A missing action ends the test here, since the later checks would call through a null
    // pointer.
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_EQ(a->text(), c.caption) << c.name;
    EXPECT_EQ(a->shortcut(), c.shortcut) << c.name;
    EXPECT_EQ(a->isCheckable(), c.checkable) << c.name;
  }
  // Hidden at start: CH3, the diagnostics menu and panel, the history items; Show Debug toggles.
  EXPECT_FALSE(rig.Action("ActionConfigCh3")->isVisible());
  QMenu* debug = rig.Find<QMenu>("MenuDebug");
  QWidget* panel = rig.Find<QWidget>("PanelDebug");
  EXPECT_FALSE(debug->menuAction()->isVisible());
  EXPECT_TRUE(panel->isHidden());
  // The ten history entries, MenuItemHistory0 to MenuItemHistory9, start hidden in a rig with a
  // fresh settings file.
  for (int i = 0; i < 10; ++i)
    EXPECT_FALSE(rig.Action(QString("MenuItemHistory%1").arg(i).toUtf8().constData())->isVisible());
  // Show Debug toggles: the first trigger shows the menu and the panel, and the second hides the
  // panel again.
  rig.Action("ActionShowDebug")->trigger();
  EXPECT_TRUE(debug->menuAction()->isVisible());
  EXPECT_FALSE(panel->isHidden());
  rig.Action("ActionShowDebug")->trigger();
  EXPECT_TRUE(panel->isHidden());
  // The dialogs exist from the start.
  EXPECT_TRUE(rig.Action("ActionViewSettings")->isEnabled());
  EXPECT_TRUE(rig.Action("ActionAbout")->isEnabled());
  EXPECT_TRUE(rig.Action("ActionExport")->isEnabled());

  // Radio groups: one checked member, kept exclusive by trigger and by the radio buttons.
  rig.Action("ActionDecodeDec")->trigger();
  // The decode actions form one group, so checking Dec unchecks Hex.
  EXPECT_FALSE(rig.Action("ActionDecodeHex")->isChecked());
  // Clicking a radio button checks the matching action and unchecks the one the group had checked.
  rig.Find<QRadioButton>("RadioDecodeAscii")->click();
  EXPECT_TRUE(rig.Action("ActionDecodeAscii")->isChecked());
  EXPECT_FALSE(rig.Action("ActionDecodeDec")->isChecked());
  rig.Find<QRadioButton>("RadioDecodeAscii")->click();  // clicking the checked one keeps it
  EXPECT_TRUE(rig.Find<QRadioButton>("RadioDecodeAscii")->isChecked());
  EXPECT_TRUE(rig.Action("ActionDecodeAscii")->isChecked());
  // Find shows a hidden search bar and puts the focus into its box.
  rig.Action("ActionVisibleSearchToolPanel")->trigger();
  // The search panel action toggles, and after this one trigger the bar is hidden. So Ctrl+F below
  // starts from a hidden bar.
  EXPECT_TRUE(rig.Find<QWidget>("LayoutSearch")->isHidden());
  // The key goes to the window, so it reaches the Find action through its Ctrl+F shortcut.
  QTest::keyClick(rig.Form.get(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_FALSE(rig.Find<QWidget>("LayoutSearch")->isHidden());
  EXPECT_TRUE(rig.Action("ActionVisibleSearchToolPanel")->isChecked());
  EXPECT_EQ(QApplication::focusWidget(), rig.Find<QWidget>("edSearchText"));

  // The newline actions are a second group, and its radio buttons follow the action checked last.
  rig.Action("ActionNewlineCR")->trigger();
  rig.Action("ActionNewlineIdle")->trigger();
  EXPECT_FALSE(rig.Action("ActionNewlineCR")->isChecked());
  EXPECT_TRUE(rig.Find<QRadioButton>("RadioNewlineIdle")->isChecked());
}

TEST(MainWindow, DiagnosticsGeneratorFillsTheCapture) {
  WindowRig rig;
  QAction* gen = rig.Action("ActionDebugGen256words");
  ASSERT_NE(gen, nullptr);
  // The data thread adds the generated words, so the count is polled for up to 10 s rather than
  // read at once.
  gen->trigger();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return rig.Form->DataThread().ViewManager().AllRawData().Count() == 256; }, 10000));
}

TEST(MainWindow, ViewAndDrawCommandsGoThroughStagingOptions) {
  WindowRig rig;
  // The tap is made after the window, so every request the commands below post lands in it. Its
  // destructor hands posting back to the window's data thread.
  RequestTap tap(*rig.Form);
  TIxViewOption& staged = StagingOption().ViewOption();

  // Line Changed pairs with single-line rows and CR with parallel rows. Each trigger posts one
  // request, hence the count of 2 below.
  rig.Action("ActionNewlineLineChanged")->trigger();
  EXPECT_EQ(staged.NewLineMode(), TNewLineMode::nlmLineChanged);
  EXPECT_EQ(staged.ViewRowMode(), TViewRowMode::vrmSingleLine);
  rig.Action("ActionNewlineCR")->trigger();
  EXPECT_EQ(staged.NewLineMode(), TNewLineMode::nlmCR);
  EXPECT_EQ(staged.ViewRowMode(), TViewRowMode::vrmParallel);
  EXPECT_EQ(tap.WithId(rqApplyViewOption).size(), 2u);

  // The "LineStatus" switch runs its action; the RTS bit follows only while it is checked.
  QCheckBox* sw = rig.Find<QCheckBox>("SwitchLineStatus");
  // The state is read first, so the checks hold whichever state the switch starts in.
  const bool before = staged.LineStatusVisible();
  sw->click();
  EXPECT_EQ(staged.LineStatusVisible(), !before);
  EXPECT_EQ(rig.Action("ActionVisibleLineStatus")->isChecked(), !before);
  EXPECT_EQ(sw->isChecked(), !before);
  // This turns LineStatus back on if the click above turned it off, since the RTS bit follows only
  // while it is on.
  if (!rig.Action("ActionVisibleLineStatus")->isChecked()) sw->click();
  // Forget drains the queue and drops what was taken, so the counts below start at zero.
  tap.Forget();
  rig.Action("ActionVisibleRTS")->trigger();
  // With LineStatus on, the RTS trigger leaves bit 0 hidden and posts one view request.
  EXPECT_FALSE(staged.GetLineStatusBitVisible(0));
  EXPECT_EQ(tap.WithId(rqApplyViewOption).size(), 1u);
  sw->click();  // LineStatus off: the bits are left alone
  tap.Forget();
  // The same trigger with LineStatus off posts nothing, and the bit stays hidden.
  rig.Action("ActionVisibleRTS")->trigger();
  EXPECT_FALSE(staged.GetLineStatusBitVisible(0));
  EXPECT_TRUE(tap.WithId(rqApplyViewOption).empty());

  rig.Action("ActionVisibleIdle")->trigger();
  EXPECT_EQ(staged.IdleVisible(), rig.Action("ActionVisibleIdle")->isChecked());
  rig.Action("ActionAutoScroll")->trigger();
  EXPECT_EQ(staged.AutoScroll(), rig.Action("ActionAutoScroll")->isChecked());

  // Draw options: compared with the live set, posted only when something changes.
  const TViewDecodeMode live = rig.Form->DataThread().Option().DrawOption().ViewDecodeMode();
  // The live draw set must start in hex, so triggering Hex below changes nothing.
  ASSERT_EQ(live, TViewDecodeMode::vdmHex);
  tap.Forget();
  rig.Action("ActionDecodeHex")->trigger();
  // Hex against a live hex set is no change, so no rqApplyDrawOption is posted.
  EXPECT_TRUE(tap.WithId(rqApplyDrawOption).empty());
  rig.Action("ActionDecodeSjis")->trigger();
  EXPECT_EQ(StagingOption().DrawOption().ViewDecodeMode(), TViewDecodeMode::vdmStringSJIS);
  EXPECT_EQ(tap.WithId(rqApplyDrawOption).size(), 1u);
  // The MiniHex checkbox is a further draw change and posts the second request.
  rig.Find<QCheckBox>("chkMiniHex")->click();
  EXPECT_TRUE(StagingOption().DrawOption().DrawMiniHex());
  EXPECT_EQ(tap.WithId(rqApplyDrawOption).size(), 2u);
  rig.Form->UpdateDrawMiniHex(true);  // already checked: no change, nothing posted
  EXPECT_EQ(tap.WithId(rqApplyDrawOption).size(), 2u);
}

// Option Load hands the view and draw options to the data thread through the staging set, so
// a view command given afterwards keeps what was loaded; the window's own parts (channels,
// record settings) are taken at once.
TEST(MainWindow, OptionLoadReachesTheLiveSetThroughTheStagingSet) {
  WindowRig rig;
  // The responder answers the Option Load file dialog from inside the nested event loop the dialog
  // runs.
  ModalResponder responder;
  const QString ini = rig.Dir.filePath("other.ini");
  {
    // The file is written in its own scope, so it is complete before the load reads it. It holds
    // one value each in the channel, record, view and draw parts.
    TIxOption saved;
    saved.ViewOption().SetNewLineWidth(77);
    saved.DrawOption().SetViewDecodeMode(TViewDecodeMode::vdmDec);
    saved.CommOptions(0).SetSpeed(19200);
    saved.RecordOption().SetTimeStampInterval(1);
    saved.SaveToIniFile(ini.toStdString());
  }
  // The object name confirms which dialog the action opened before ChooseFile answers it with the
  // ini path.
  responder.OnFileDialog = [&](QFileDialog* fd) {
    EXPECT_EQ(fd->objectName(), "IniOpenDialog");
    ChooseFile(fd, ini);
  };
  // The trigger returns once the dialog is answered. Speed and timestamp interval are on the live
  // set at once, while the view and draw values reach it only after the data thread applies the
  // staged set.
  rig.Action("ActionOptionLoad")->trigger();
  const TIxOption& live = rig.Form->DataThread().Option();
  EXPECT_EQ(live.CommOptions(0).Speed(), 19200);
  EXPECT_EQ(live.RecordOption().TimeStampInterval(), 1);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return live.ViewOption().NewLineWidth() == 77 &&
               live.DrawOption().ViewDecodeMode() == TViewDecodeMode::vdmDec;
      },
      10000));

  QAction* idle = rig.Action("ActionVisibleIdle");
  idle->trigger();
  // This view command comes after the load. Once the idle change is live, width 77 is still there,
  // showing that the staging set held the loaded values.
  ASSERT_TRUE(QTest::qWaitFor([&] { return live.ViewOption().IdleVisible() == idle->isChecked(); }, 10000));
  EXPECT_EQ(live.ViewOption().NewLineWidth(), 77);
}

TEST(MainWindow, NewOpenSaveHistoryAndCaption) {
  WindowRig rig;
  RequestTap tap(*rig.Form);
  ModalResponder responder;
  EXPECT_EQ(rig.Form->windowTitle(), "Sentrova 0.37");
  const QString cap = WriteCapture(rig.Dir.filePath("one.svdat"), 100);

  responder.OnFileDialog = [&](QFileDialog* fd) {
    EXPECT_EQ(fd->objectName(), "OpenDialog");
    ChooseFile(fd, cap);
  };
  // Open posts one rqLoadFile with the chosen path. It names the window after that path and lists
  // it first in the history as "1 <path>", with entry 1 still hidden.
  rig.Action("ActionOpen")->trigger();
  auto loads = tap.WithId(rqLoadFile);
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(QString::fromStdString(loads[0].Text), cap);
  EXPECT_EQ(rig.Form->windowTitle(), cap + " - Sentrova");
  QAction* h0 = rig.Action("MenuItemHistory0");
  EXPECT_TRUE(h0->isVisible());
  EXPECT_EQ(h0->text(), "1 " + cap);
  EXPECT_FALSE(rig.Action("MenuItemHistory1")->isVisible());

  // New posts one rqClear, and the caption falls back to the name log.svdat.
  rig.Action("ActionNew")->trigger();
  EXPECT_EQ(tap.WithId(rqClear).size(), 1u);
  EXPECT_EQ(rig.Form->windowTitle(), "log.svdat - Sentrova");

  // Save proposes the current name.
  const QString saved = rig.Dir.filePath("two.svdat");
  QString proposed;
  // The handler reads the name the dialog offers before answering it, so proposed holds the
  // current file name.
  responder.OnFileDialog = [&](QFileDialog* fd) {
    proposed = QFileInfo(fd->selectedFiles().value(0)).fileName();
    ChooseFile(fd, saved);
  };
  rig.Action("ActionSave")->trigger();
  EXPECT_EQ(proposed, "log.svdat");
  ASSERT_EQ(tap.WithId(rqSaveFile).size(), 1u);
  EXPECT_EQ(QString::fromStdString(tap.WithId(rqSaveFile)[0].Text), saved);
  // The history counts from 1 with the newest first: the saved file on top pushes the opened one
  // to second place.
  EXPECT_EQ(rig.Action("MenuItemHistory0")->text(), "1 " + saved);
  EXPECT_EQ(rig.Action("MenuItemHistory1")->text(), "2 " + cap);

  // A history entry opens its file; one whose file is gone does nothing.
  tap.Forget();
  // Entry 1 (cap) loads and moves to the top, and the saved file becomes entry 1.
  rig.Action("MenuItemHistory1")->trigger();
  ASSERT_EQ(tap.WithId(rqLoadFile).size(), 1u);
  EXPECT_EQ(rig.Form->windowTitle(), cap + " - Sentrova");
  EXPECT_EQ(rig.Action("MenuItemHistory0")->text(), "1 " + cap);
  tap.Forget();
  // With that file removed, triggering entry 1 posts no load request.
  QFile::remove(saved);
  rig.Action("MenuItemHistory1")->trigger();
  EXPECT_TRUE(tap.WithId(rqLoadFile).empty());

  // A cancelled dialog posts nothing.
  responder.OnFileDialog = nullptr;
  // With no handler set, the responder rejects each file dialog, so Open and Export end without a
  // request.
  rig.Action("ActionOpen")->trigger();
  rig.Action("ActionExport")->trigger();
  EXPECT_TRUE(tap.WithId(rqLoadFile).empty());
  EXPECT_TRUE(tap.WithId(rqExport).empty());

  // Help builds a file URL for help/help.html under the program folder. It hands the URL to the
  // OpenUrl hook, which the rig records instead of opening.
  rig.Action("ActionHelp")->trigger();
  ASSERT_EQ(rig.Urls.size(), 1u);
  EXPECT_EQ(rig.Urls[0], QUrl::fromLocalFile(QDir(rig.Dir.path()).filePath("help/help.html")).toString());
}

TEST(MainWindow, DropLoadsSvdatInAnyCaseAndLeavesCaptionAndHistory) {
  WindowRig rig;
  RequestTap tap(*rig.Form);
  TIxPaintBox* view = rig.Find<TIxPaintBox>("PaintBox1");
  const QString title = rig.Form->windowTitle();
  struct Case {
    QString file;
    bool accepted;
  } cases[] = {{"x.SvDat", true}, {"y.svdat", true}, {"notes.txt", false}, {QString(), false}};
  // Two .svdat names in different case are taken, while a .txt file and plain text without URLs
  // are refused. The named files are never created, yet accepted drops still post a load.
  for (const auto& c : cases) {
    tap.Forget();
    QMimeData mime;
    if (!c.file.isEmpty())
      mime.setUrls({QUrl::fromLocalFile(rig.Dir.filePath(c.file))});
    else
      mime.setText("plain text");
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    // The enter event decides acceptance. The drop below is sent even when enter was refused, to
    // show the view then posts nothing.
    QApplication::sendEvent(view, &enter);
    EXPECT_EQ(enter.isAccepted(), c.accepted) << c.file.toStdString();
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    const auto loads = tap.WithId(rqLoadFile);
    ASSERT_EQ(loads.size(), c.accepted ? 1u : 0u) << c.file.toStdString();
    if (c.accepted) {
      // An accepted drag is taken as a link action.
      EXPECT_EQ(enter.dropAction(), Qt::LinkAction);
      EXPECT_EQ(QString::fromStdString(loads[0].Text), rig.Dir.filePath(c.file));
    }
  }
  // Dropping loads a file without renaming the window or adding to the history.
  EXPECT_EQ(rig.Form->windowTitle(), title);
  EXPECT_FALSE(rig.Action("MenuItemHistory0")->isVisible());
}

TEST(MainWindow, ZoomPostsScaleOnceOnRelease) {
  WindowRig rig;
  RequestTap tap(*rig.Form);
  QSlider* zoom = rig.Find<QSlider>("TrackBarZoom");
  QLabel* label = rig.Find<QLabel>("LabelZoom");
  ASSERT_EQ(zoom->value(), 100);
  EXPECT_EQ(label->text(), "100%");
  // Holding the slider down stands for a drag: each position updates the label but posts no scale.
  zoom->setSliderDown(true);
  for (int v : {105, 112, 120}) zoom->setSliderPosition(v);
  EXPECT_EQ(label->text(), "120%");
  EXPECT_TRUE(tap.WithId(rqScale).empty());
  // Release posts the last position once, 120, together with one scroll-bar update.
  zoom->setSliderDown(false);
  const auto scales = tap.WithId(rqScale);
  ASSERT_EQ(scales.size(), 1u);
  EXPECT_EQ(scales[0].Param1, 120);
  EXPECT_EQ(tap.WithId(rqUpdateScrollBars).size(), 1u);
  EXPECT_EQ(label->text(), "120%");
}

TEST(MainWindow, ResizePostsClientSizeUnlessPreviewShown) {
  WindowRig rig;
  RequestTap tap(*rig.Form);
  QWidget* view = rig.Find<QWidget>("PaintBox1");
  // The view has its new size once the window's resize has been laid out; its resize handler
  // posts the size.
  const QSize before = view->size();
  // Both sides grow, so the wait below can tell the view's new size from the old one.
  rig.Form->resize(rig.Form->width() + 40, rig.Form->height() + 30);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return view->width() != before.width() && view->height() != before.height(); }, 10000));
  // The layout may resize the view more than once on the way, so the last post carries the final
  // size.
  const auto sizes = tap.WithId(rqClientSize);
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back().Param1, view->width());
  EXPECT_EQ(sizes.back().Param2, view->height());
  tap.Forget();
  // While the print preview layout is shown, a view resize posts no client size.
  rig.Find<QWidget>("LayoutPrintPreview")->show();
  const int width = view->width();
  rig.Form->resize(rig.Form->width() + 40, rig.Form->height());
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->width() != width; }, 10000));
  EXPECT_TRUE(tap.WithId(rqClientSize).empty());
}

TEST(MainWindow, KeysAndWheelMoveTheVerticalPosition) {
  WindowRig rig;
  // Short display lines, so a page holds several.
  if (rig.Action("ActionVisibleLineStatus")->isChecked()) rig.Action("ActionVisibleLineStatus")->trigger();
  const QString cap = WriteCapture(rig.Dir.filePath("lines.svdat"), 16 * 400);
  // The load is posted straight to the data thread's queue, so no dialog, caption or history is
  // involved.
  PostDataRequest(NewMessage(rqLoadFile, cap.toStdString()));
  QScrollBar* bar = rig.Find<QScrollBar>("ScrollBarVert");
  // Every word is in and the bar shows the final line count (maximum plus page): a scroll
  // update still on its way could only carry the same numbers. Only counts that any thread
  // may read are read here; the page size is the data thread's.
  TIxDataThread& data = rig.Form->DataThread();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const int32_t lines = data.ViewManager().LinesCount();
        return data.ViewManager().AllRawData().Count() == 16 * 400 && lines > 1 &&
               bar->maximum() + bar->pageStep() == lines;
      },
      10000));
  // The tap is installed only after the load has settled, so only the requests the keys post are
  // counted.
  RequestTap tap(*rig.Form);
  const int page = bar->pageStep();
  ASSERT_GT(page, 1);
  struct Step {
    Qt::Key key;
    int expect;
  };
  const int max = bar->maximum();
  // From Home at 0, two Downs give 2, PageDown gives 2 + page and Up gives 1 + page. End gives the
  // maximum, PageUp max − page and Home 0, and Up at 0 stays at 0.
  const Step steps[] = {{Qt::Key_Home, 0},
                        {Qt::Key_Down, 1},
                        {Qt::Key_Down, 2},
                        {Qt::Key_PageDown, 2 + page},
                        {Qt::Key_Up, 1 + page},
                        {Qt::Key_End, max},
                        {Qt::Key_PageUp, max - page},
                        {Qt::Key_Home, 0},
                        {Qt::Key_Up, 0}};
  // posts counts the steps that moved the bar, and each move posts one rqStartLine. A step that
  // leaves the value alone posts none, as the first Home may and the last Up does.
  int posts = 0;
  int previous = bar->value();
  for (const auto& s : steps) {
    QTest::keyClick(rig.Find<QWidget>("PaintBox1"), s.key);
    EXPECT_EQ(bar->value(), s.expect) << s.key;
    if (s.expect != previous) ++posts;
    previous = s.expect;
    const auto lines = tap.WithId(rqStartLine);
    ASSERT_EQ(static_cast<int>(lines.size()), posts) << s.key;
    if (posts) {
      EXPECT_EQ(lines.back().Param1, s.expect);
    }
  }
  QWidget* view = rig.Find<QWidget>("PaintBox1");
  const QPointF at(20, 20);
  // Two notches down and one up, starting from Home's 0, leave the bar at 1: one line per 120-unit
  // notch.
  for (int delta : {-120, -120, 120}) {
    QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
  }
  EXPECT_EQ(bar->value(), 1);
}

}  // namespace
}  // namespace ix

namespace ix {
namespace {

// Closing saves the search box, its type and the zoom into the settings file; the next window
// starts with them.
TEST(MainWindow, CloseSavesSearchAndZoomForTheNextStart) {
  // This window is built without the rig and shares only the settings file with the second window.
  QTemporaryDir dir;
  TIxMainWindowSetup setup;
  setup.SettingsFile = dir.filePath("Sentrova.ini").toStdString();
  {
    // The first window is closed and destroyed at the brace, so its settings are written before
    // the second window reads them.
    TForm1 form(setup);
    form.show();
    form.findChild<QComboBox*>("cmbTextHex")->setCurrentIndex(1);
    form.findChild<QLineEdit*>("edSearchText")->setText("0D 0A");
    form.findChild<QSlider*>("TrackBarZoom")->setValue(130);
    form.close();
  }
  TForm1 form(setup);
  form.show();
  EXPECT_EQ(form.findChild<QComboBox*>("cmbTextHex")->currentIndex(), 1);
  EXPECT_EQ(form.findChild<QLineEdit*>("edSearchText")->text(), "0D 0A");
  EXPECT_EQ(form.findChild<QSlider*>("TrackBarZoom")->value(), 130);
  // The label shows the restored zoom as well as the slider.
  EXPECT_EQ(form.findChild<QLabel*>("LabelZoom")->text(), "130%");
  form.close();
}

}  // namespace
}  // namespace ix
