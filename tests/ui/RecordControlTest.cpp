// Recording control against the real threads and the emulated box: starting and stopping,
// the guard against a second request, failed connections, the notification texts, the
// firmware end, the command-line start and a shutdown that never hangs.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QToolButton>
#include <atomic>
#include <map>
#include <thread>

#include "MainWindowSupport.h"
#include "base/IxRequestId.h"
#include "capture/IxRawData.h"
#include "storage/IxOption.h"
#include "threads/IxNotification.h"
#include "view/IxViewManager.h"
#include "view/IxViewOption.h"

namespace ix {
namespace {

using test::ChooseFile;
using test::ModalResponder;
using test::RequestTap;
using test::WindowRig;

constexpr int kWaitMs = 15000;

const char* const kLocked[] = {"ActionConfigCh1", "ActionConfigCh2", "ActionRecordSettings",
                               "ActionFirmWrite", "ActionExport"};

bool Shown(WindowRig& rig, const char* image) { return !rig.Find<QLabel>(image)->isHidden(); }

// The Idle look: start icons, both commands and the locked actions usable (those with a
// dialog still missing stay disabled whatever happens).
// While stopping, the window looks idle at once but the request is pending until the box has
// stopped.
void ExpectIdle(WindowRig& rig, bool stopping = false) {
  EXPECT_TRUE(Shown(rig, "ImageStart"));
  EXPECT_FALSE(Shown(rig, "ImageStop"));
  EXPECT_TRUE(Shown(rig, "ImageLongStart"));
  EXPECT_FALSE(Shown(rig, "ImageLongStop"));
  EXPECT_TRUE(rig.Action("ActionRecordStartStop")->isEnabled());
  EXPECT_TRUE(rig.Action("ActionLongRecordStartStop")->isEnabled());
  EXPECT_TRUE(rig.Action("ActionFirmWrite")->isEnabled());
  EXPECT_TRUE(rig.Action("ActionExport")->isEnabled());
  if (!stopping) {
    EXPECT_FALSE(rig.Form->ConnectPending());
  }
}

TEST(RecordControl, F5StartsAndStopsAndLocksActionsWhileRecording) {
  WindowRig rig({"BOXSER=sim:demo,fast"});
  ASSERT_TRUE(rig.Active);
  ExpectIdle(rig);
  QTest::keyClick(rig.Form.get(), Qt::Key_F5);
  EXPECT_TRUE(Shown(rig, "ImageStop"));
  EXPECT_FALSE(rig.Action("ActionLongRecordStartStop")->isEnabled());
  for (const char* name : kLocked) EXPECT_FALSE(rig.Action(name)->isEnabled()) << name;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return rig.Form->DataThread().BoxConnected() && !rig.Form->ConnectPending(); }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.Form->DataThread().ViewManager().AllRawData().Count() > 0; },
                              kWaitMs));
  EXPECT_TRUE(Shown(rig, "ImageStop"));
  EXPECT_TRUE(rig.Action("ActionRecordStartStop")->isEnabled());

  QTest::keyClick(rig.Form.get(), Qt::Key_F5);
  ExpectIdle(rig, true);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !rig.Form->DataThread().BoxConnected() && !rig.Form->ConnectPending(); }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.Form->DataThread().StopMarkers() == 1; }, kWaitMs));
  ExpectIdle(rig);
  EXPECT_EQ(rig.Form->DataThread().StartMarkers(), 1);
}

TEST(RecordControl, SecondPressWhilePendingIsIgnored) {
  WindowRig rig({"BOXSER=sim"});
  ASSERT_TRUE(rig.Active);
  RequestTap tap(*rig.Form);
  QTest::keyClick(rig.Form.get(), Qt::Key_F5);
  QTest::keyClick(rig.Form.get(), Qt::Key_F5);
  rig.Action("ActionLongRecordStartStop")->trigger();  // disabled while the start is pending
  const auto starts = tap.WithId(rqBoxStart);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].Param1, 0);
  EXPECT_TRUE(tap.WithId(rqBoxStop).empty());
  EXPECT_TRUE(rig.Form->ConnectPending());
}

TEST(RecordControl, FullStoreShowsMessageAndChangesNothing) {
  WindowRig rig({"BOXSER=sim"});
  // Hidden channels keep the line builder idle, so filling takes seconds even under ASan.
  for (const char* ch : {"ActionVisibleCH1", "ActionVisibleCH2"})
    if (rig.Action(ch)->isChecked()) rig.Action(ch)->trigger();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !rig.Form->DataThread().Option().ViewOption().GetChannelVisible(0); }, kWaitMs));
  // The full store sends its stop request, which finds no recording and so asks to start:
  // the full-store message comes up at once, and must be answered.
  ModalResponder responder;
  // Fill the capture store the way the box does, through the receive queue.
  TIxUsbRxQueue& rx = rig.Form->DataThread().UsbRxQueue();
  TIxViewManager& vm = rig.Form->DataThread().ViewManager();
  const int32_t blocks = TIxRawData::kFullThreshold / 2048 + 1;
  std::atomic<bool> stop{false};
  // From a thread of its own, as the USB thread does: the data thread also waits for the UI.
  std::thread feeder([&] {
    for (int32_t i = 0; i < blocks && !stop; ++i) {
      auto b = std::make_unique<TIxUsbRxData>();
      for (int32_t j = 0; j < TIxUsbRxData::kBufferSize; j += 2) b->Buffer[j] = 0x41, b->Buffer[j + 1] = 0x01;
      b->Size = TIxUsbRxData::kBufferSize;
      b->Generated = true;
      rx.Push(std::move(b), &stop);
    }
  });
  const bool full = QTest::qWaitFor([&] { return vm.BufferFull(); }, 120000);
  stop = true;
  feeder.join();
  ASSERT_TRUE(full);
  ASSERT_TRUE(QTest::qWaitFor([&] { return responder.Texts.size() == 1; }, kWaitMs));
  responder.Texts.clear();
  RequestTap tap(*rig.Form);
  std::map<QString, bool> enabled;
  for (QAction* a : rig.Form->findChildren<QAction*>()) enabled[a->objectName()] = a->isEnabled();
  rig.Action("ActionRecordStartStop")->trigger();
  ASSERT_EQ(responder.Texts.size(), 1u);
  EXPECT_EQ(responder.Texts[0], "Buffer Full. Perform New or Save.");
  EXPECT_TRUE(tap.WithId(rqBoxStart).empty());
  ExpectIdle(rig);
  for (QAction* a : rig.Form->findChildren<QAction*>())
    if (a->objectName().startsWith("Action")) {
      EXPECT_EQ(a->isEnabled(), enabled[a->objectName()]) << a->objectName().toStdString();
    }
  // A long recording empties the store itself, so it may still start.
  responder.OnFileDialog = [&](QFileDialog* fd) { ChooseFile(fd, rig.Dir.path()); };
  rig.Action("ActionLongRecordStartStop")->trigger();
  EXPECT_EQ(tap.WithId(rqBoxStart).size(), 1u);
  EXPECT_EQ(QDir(QString::fromStdString(rig.Form->DataThread().Option().LongRecordOption().Path())),
            QDir(rig.Dir.path()));
}

TEST(RecordControl, FailedConnectionShowsOneMessageAndReturnsToIdle) {
  // The open failure names what could not be opened and why.
  const std::pair<const char*, const char*> cases[] = {
      {"sim:absent", "SVボックスに接続出来ません\nsim:absent: no box attached"},
      {"sim:demo,hwt=", "ボックスタイプ取得失敗"},
      {"sim:demo,ver=0", "バージョン取得失敗"}};
  for (auto [box, text] : cases) {
    ModalResponder responder;
    WindowRig rig({QString("BOXSER=") + box, "START=1"});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !responder.Texts.empty() && !rig.Form->ConnectPending(); }, kWaitMs))
        << box;
    QTest::qWait(200);
    ASSERT_EQ(responder.Texts.size(), 1u) << box;
    EXPECT_EQ(responder.Texts[0], QString::fromUtf8(text)) << box;
    ExpectIdle(rig);
    EXPECT_FALSE(rig.Form->DataThread().BoxConnected());
  }
}

TEST(RecordControl, NotificationTextsToggleRecordingAndFirmwareEndStopsListening) {
  WindowRig rig({"BOXSER=sim:demo,fast"});
  rig.Form->ThreadedMemo("cmd:req:start");  // only logged
  QTest::qWait(250);
  EXPECT_FALSE(rig.Form->ConnectPending());
  EXPECT_FALSE(rig.Form->DataThread().BoxConnected());

  // "CMD:REQ:STOP" toggles: it starts when nothing runs, and stops a running recording.
  rig.Form->ThreadedMemo(kMemoCmdReqStop);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return rig.Form->DataThread().BoxConnected() && !rig.Form->ConnectPending(); }, kWaitMs));
  rig.Form->ThreadedMemo(kMemoCmdReqStop);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !rig.Form->DataThread().BoxConnected() && !rig.Form->ConnectPending(); }, kWaitMs));
  ExpectIdle(rig);

  ModalResponder responder;
  // A long recording that failed on the disk is reported with its reason.
  rig.Form->ThreadedMemo(LongRecordErrorText("disk full"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return responder.Texts.size() == 1; }, kWaitMs));
  EXPECT_TRUE(responder.Texts[0].contains("disk full"));
  responder.Texts.clear();

  RequestTap tap(*rig.Form);
  rig.Form->ThreadedMemo(kMemoFirmWritePass);
  rig.Form->ThreadedMemo(kMemoCmdReqStart);
  ASSERT_TRUE(QTest::qWaitFor([&] { return responder.Texts.size() == 2; }, kWaitMs));
  EXPECT_EQ(responder.Texts[0], QString::fromUtf8("ボックスのUSBケーブルを抜いてください。"));
  EXPECT_EQ(responder.Texts[1], QString::fromUtf8("ファーム更新に成功しました。"));
  EXPECT_FALSE(rig.Form->MemoTimerActive());
  rig.Form->ThreadedMemo(kMemoCmdReqStop);
  QTest::qWait(300);
  EXPECT_TRUE(tap.WithId(rqBoxStart).empty());
  EXPECT_EQ(responder.Texts.size(), 2u);
}

TEST(RecordControl, FirmwareFailureShowsTheFailureText) {
  WindowRig rig;
  ModalResponder responder;
  rig.Form->ThreadedMemo(kMemoFirmWriteFail);
  ASSERT_TRUE(QTest::qWaitFor([&] { return responder.Texts.size() == 2; }, kWaitMs));
  EXPECT_EQ(responder.Texts[0], QString::fromUtf8("ボックスのUSBケーブルを抜いてください。"));
  EXPECT_EQ(responder.Texts[1], QString::fromUtf8("ファーム更新に失敗しました。"));
  EXPECT_FALSE(rig.Form->MemoTimerActive());
}

TEST(RecordControl, UpdateFirmwarePostsTheChosenImage) {
  WindowRig rig;
  RequestTap tap(*rig.Form);
  ModalResponder responder;
  QFile image(rig.Dir.filePath("box.bin"));
  image.open(QIODevice::WriteOnly);
  image.write("firmware");
  image.close();
  // Answered only once the dialog has given its file-name field the focus, as happens when
  // the machine is too busy to answer before the dialog is activated.
  responder.OnFileDialog = [&](QFileDialog* fd) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !fd->isAncestorOf(focus)) return;
    ChooseFile(fd, image.fileName());
  };
  rig.Action("ActionFirmWrite")->trigger();
  const auto writes = tap.WithId(rqFirmWrite);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(QString::fromStdString(writes[0].Text), image.fileName());
}

TEST(RecordControl, CommandLineStartLongUsesTheFolderOtherwiseStartsNormally) {
  QTemporaryDir folder;
  {
    WindowRig rig({"BOXSER=sim:demo,fast", "START=1", "STARTLONG=" + folder.path() + "/"});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rig.Form->DataThread().BoxConnected() && !rig.Form->ConnectPending(); }, kWaitMs));
    EXPECT_EQ(rig.Form->DataThread().Option().LongRecordOption().Path(), folder.path().toStdString());
    EXPECT_TRUE(rig.Form->PrmAutoStartLong().empty());
    EXPECT_TRUE(Shown(rig, "ImageLongStop"));
    EXPECT_TRUE(Shown(rig, "ImageStart"));
    EXPECT_FALSE(rig.Action("ActionRecordStartStop")->isEnabled());
  }
  {
    WindowRig rig({"BOXSER=sim:demo,fast", "START=1", "STARTLONG=" + folder.path() + "/gone"});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rig.Form->DataThread().BoxConnected() && !rig.Form->ConnectPending(); }, kWaitMs));
    EXPECT_TRUE(Shown(rig, "ImageStop"));
    EXPECT_TRUE(Shown(rig, "ImageLongStart"));
  }
}

TEST(RecordControl, LongRecordFolderChooserCancelLeavesIdleAndChoiceStarts) {
  WindowRig rig({"BOXSER=sim"});
  const QString missing = rig.Dir.filePath("deleted/long");
  rig.Form->DataThread().Option().LongRecordOption().SetPath(missing.toStdString());
  RequestTap tap(*rig.Form);
  ModalResponder responder;
  QString title;
  responder.OnFileDialog = [&](QFileDialog* fd) {
    title = fd->windowTitle();
    fd->reject();
  };
  rig.Action("ActionLongRecordStartStop")->trigger();
  EXPECT_EQ(title, "Select save folder for LongRecord");
  EXPECT_TRUE(QFileInfo(missing).isDir());  // created before the chooser opened
  EXPECT_TRUE(tap.WithId(rqBoxStart).empty());
  ExpectIdle(rig);

  const QString chosen = rig.Dir.filePath("chosen");
  QDir().mkpath(chosen);
  responder.OnFileDialog = [&](QFileDialog* fd) { ChooseFile(fd, chosen); };
  rig.Action("ActionLongRecordStartStop")->trigger();
  const auto starts = tap.WithId(rqBoxStart);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].Param1, 1);
  EXPECT_EQ(QDir(QString::fromStdString(rig.Form->DataThread().Option().LongRecordOption().Path())),
            QDir(chosen));
  EXPECT_TRUE(Shown(rig, "ImageLongStop"));
  EXPECT_FALSE(rig.Action("ActionRecordStartStop")->isEnabled());
}

TEST(RecordControl, ClosingNeverHangsWhileAWorkerWaitsOnAnOpenMessageBox) {
  ModalResponder responder;
  WindowRig rig({"BOXSER=sim:absent", "START=1"});
  QElapsedTimer took;
  bool destroyed = false;
  // The USB thread is now waiting in its synchronous call, the message box is open, and the
  // window goes away from inside the box's event loop.
  responder.OnMessageBox = [&](QMessageBox*) {
    took.start();
    rig.Form.reset();
    destroyed = true;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return destroyed; }, kWaitMs));
  EXPECT_LT(took.elapsed(), 4000);
  QTest::qWait(50);
}

TEST(RecordControl, ClosingWhileRecordingSavesSettingsAndEndsPromptly) {
  WindowRig rig({"BOXSER=sim:demo,fast", "START=1"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.Form->DataThread().BoxConnected(); }, kWaitMs));
  QElapsedTimer took;
  took.start();
  rig.Form->close();
  rig.Form.reset();
  EXPECT_LT(took.elapsed(), 4000);
  QFile settings(rig.Dir.filePath("Sentrova.ini"));
  EXPECT_TRUE(settings.exists());
}

}  // namespace
}  // namespace ix
