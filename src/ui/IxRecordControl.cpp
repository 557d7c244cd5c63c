// Recording control: the two start/stop commands with their guard against overlapping
// requests, the window's recording look, the methods the worker threads run here to report
// connection results, and the notification handler.
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>

#include "base/IxRequestId.h"
#include "storage/IxOption.h"
#include "threads/IxDataThread.h"
#include "threads/IxNotification.h"
#include "ui/IxMainWindow.h"
#include "ui/IxWidgets.h"
#include "view/IxViewManager.h"

namespace ix {

void TForm1::ShowMessage(int kind, const QString& text) {
  // On the heap: the window may go away while the box is open (shutdown in a nested loop).
  auto* box = new QMessageBox(static_cast<QMessageBox::Icon>(kind), "Sentrova", text, QMessageBox::Ok, this);
  box->setObjectName("MessageBox");
  QPointer<QMessageBox> guard(box);
  box->exec();
  delete guard.data();
}

void TForm1::box_start(bool long_record) { PostDataRequest(NewMessage(rqBoxStart, long_record ? 1 : 0)); }

void TForm1::box_stop() {
  sync_stop();
  PostDataRequest(NewMessage(rqBoxStop));
}

void TForm1::ActionRecordStartStopExecute() {
  if (flag_connect_pending) return;
  flag_connect_pending = true;
  if (data_thread->BoxConnected()) {
    ActionRecordStartStop->setEnabled(false);
    box_stop();
    return;
  }
  if (data_thread->ViewManager().BufferFull()) {
    ShowMessage(QMessageBox::Information, "Buffer Full. Perform New or Save.");
    flag_connect_pending = false;
    return;
  }
  ActionLongRecordStartStop->setEnabled(false);
  ButtonRecord->ShowFirst(false);
  SetLockedActionsEnabled(false);
  box_start(false);
}

void TForm1::ActionLongRecordStartStopExecute() {
  if (flag_connect_pending) return;
  flag_connect_pending = true;
  if (data_thread->BoxConnected()) {
    ActionLongRecordStartStop->setEnabled(false);
    box_stop();
    return;
  }
  TIxLongRecordOption& lr = data_thread->Option().LongRecordOption();
  const QString current = QString::fromStdString(lr.Path());
  if (!current.isEmpty() && !QFileInfo(current).isDir()) QDir().mkpath(current);
  const QString auto_folder = QString::fromStdString(prm_auto_startlong);
  if (!auto_folder.isEmpty() && QFileInfo(auto_folder).isDir()) {
    lr.SetPath(prm_auto_startlong);
    prm_auto_startlong.clear();
  } else {
    QFileDialog dialog(this, "Select save folder for LongRecord", current);
    dialog.setObjectName("FolderDialog");
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
      flag_connect_pending = false;
      return;
    }
    lr.SetPath(dialog.selectedFiles().first().toStdString());
  }
  ActionRecordStartStop->setEnabled(false);
  ButtonLongRecord->ShowFirst(false);
  SetLockedActionsEnabled(false);
  box_start(true);
}

void TForm1::sync_go_busy() {
  AniIndicator1->show();
  AniIndicator1->raise();
  AniIndicator1->SetEnabledAnimation(true);
  FBusySince.start();
}

void TForm1::sync_go_ready() {
  AniIndicator1->hide();
  AniIndicator1->SetEnabledAnimation(false);
  ProgressFile->hide();
  FBusySince.invalidate();
  PaintBox1->show();
}

void TForm1::file_progress(int64_t done, int64_t total) {
  if (!FBusySince.isValid() || FBusySince.elapsed() < FSetup.ProgressDelayMs || total <= 0) return;
  ProgressFile->setValue(static_cast<int>(
      std::clamp<int64_t>(done * ProgressFile->maximum() / total, 0, ProgressFile->maximum())));
  // Under the busy indicator, placed each time: the view may have been resized meanwhile.
  const int width = std::min(LayoutView->width() - 40, 360);
  const int height = ProgressFile->sizeHint().height();
  ProgressFile->setGeometry((LayoutView->width() - width) / 2, AniIndicator1->geometry().bottom() + 12, width,
                            height);
  ProgressFile->show();
  ProgressFile->raise();
}

void TForm1::sync_stop() {
  ButtonRecord->ShowFirst(true);
  ButtonLongRecord->ShowFirst(true);
  SetLockedActionsEnabled(true);
  ActionLongRecordStartStop->setEnabled(true);
  ActionRecordStartStop->setEnabled(true);
}

void TForm1::sync_fail_start() {
  sync_stop();
  flag_connect_pending = false;
}

void TForm1::file_failed(const std::string& why) {
  ShowMessage(QMessageBox::Critical, QString::fromStdString(why));
}

void TForm1::sync_fail_open(const std::string& why) {
  ShowMessage(QMessageBox::Critical, QStringLiteral("SVボックスに接続出来ません") +
                                         (why.empty() ? QString() : "\n" + QString::fromStdString(why)));
}
void TForm1::sync_fail_boxtype() { ShowMessage(QMessageBox::Critical, "ボックスタイプ取得失敗"); }
void TForm1::sync_fail_version() { ShowMessage(QMessageBox::Critical, "バージョン取得失敗"); }

void TForm1::TimerMemoTimer() {
  while (MemoQueue && TimerMemo->isActive()) {
    std::unique_ptr<TIxMessage> m = MemoQueue->Pop();
    if (!m) break;
    const std::string text = std::move(m->Text);
    m.reset();
    Memo(text);
    std::string reason;
    if (text == kMemoCmdReqStart || text == kMemoCmdReqStop) {
      ActionRecordStartStopExecute();
    } else if (text == kMemoCmdReqStartLong) {
      ActionLongRecordStartStopExecute();
    } else if (text == kMemoFirmWritePass || text == kMemoFirmWriteFail) {
      // After an update the box must be unplugged; nothing more is acted on until restart.
      TimerMemo->stop();
      ShowMessage(QMessageBox::Information, "ボックスのUSBケーブルを抜いてください。");
      if (text == kMemoFirmWritePass)
        ShowMessage(QMessageBox::Information, "ファーム更新に成功しました。");
      else
        ShowMessage(QMessageBox::Critical, "ファーム更新に失敗しました。");
      return;
    } else if (ParseLongRecordErrorText(text, reason)) {
      ShowMessage(QMessageBox::Warning, QString::fromStdString("Long recording stopped: " + reason));
    }
  }
}

}  // namespace ix
