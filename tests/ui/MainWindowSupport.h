#pragma once
// A main window on the offscreen platform with the real threads, and two helpers: a tap that
// takes the window's requests off the data thread's queue, and a responder that answers
// message boxes and file dialogs as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/app_const.h"
#include "threads/IxDataThread.h"
#include "threads/IxMessage.h"
#include "ui/IxDialogYesNo.h"
#include "ui/IxMainWindow.h"

namespace ix::test {

// Requests posted while the tap is in place go to the test instead of the data thread.
class RequestTap {
 public:
  explicit RequestTap(TForm1& form) : FForm(form), FQueue(NewDataRequestQueue()) {
    SetDataRequestQueue(FQueue.get());
  }
  ~RequestTap() { SetDataRequestQueue(&FForm.DataThread().RequestToDataThread()); }
  const std::vector<TIxMessage>& Taken() {
    while (auto m = FQueue->Pop()) FTaken.push_back(*m);
    return FTaken;
  }
  std::vector<TIxMessage> WithId(int32_t id) {
    std::vector<TIxMessage> r;
    for (const auto& m : Taken())
      if (m.ID == id) r.push_back(m);
    return r;
  }
  void Forget() {
    Taken();
    FTaken.clear();
  }

 private:
  TForm1& FForm;
  std::unique_ptr<TIxMessageQueue> FQueue;
  std::vector<TIxMessage> FTaken;
};

// Answers a file dialog with `path` (a file, or a folder for a folder chooser) and accepts it,
// whatever state the dialog has reached: QFileDialog::selectFile leaves the file-name field
// alone once that field has the focus, which a dialog shown on a busy machine may already have
// given it by the time it is answered, so the focus is taken away first. A dialog that still
// refuses the answer is rejected and the test fails, instead of waiting forever.
inline void ChooseFile(QFileDialog* fd, const QString& path) {
  if (QWidget* focus = QApplication::focusWidget(); focus && fd->isAncestorOf(focus)) focus->clearFocus();
  fd->selectFile(path);
  static_cast<QDialog*>(fd)->accept();
  if (fd->isVisible()) {
    ADD_FAILURE() << "the file dialog refused " << path.toStdString() << ", it offers "
                  << fd->selectedFiles().join(", ").toStdString();
    fd->reject();
  }
}

// Answers modal message boxes and the Yes/No question (recording their texts) and file
// dialogs while it lives. It looks for them every 10 ms and answers from a call queued for the
// event loop, not from the timer's own call: an answer that opens a further modal window (a
// file dialog's own message box, a handler's question) runs that window's event loop, where
// the timer can only fire again once its previous call has returned.
class ModalResponder {
 public:
  ModalResponder() {
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      if (FPending || !QApplication::activeModalWidget()) return;
      FPending = true;
      QMetaObject::invokeMethod(
          &FTimer,
          [this] {
            FPending = false;
            Poll();
          },
          Qt::QueuedConnection);
    });
    FTimer.start();
  }
  QMessageBox::StandardButton Answer = QMessageBox::Ok;
  // Called with each file dialog (ChooseFile answers it); rejects it when not set.
  std::function<void(QFileDialog*)> OnFileDialog;
  // Called instead of answering a message box, when set (after the text is recorded).
  std::function<void(QMessageBox*)> OnMessageBox;
  std::vector<QString> Texts;

 private:
  void Poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      if (FSeen.isNull() || FSeen.data() != box) {
        FSeen = box;
        Texts.push_back(box->text());
        if (OnMessageBox) {
          OnMessageBox(box);
          return;
        }
      }
      QAbstractButton* b = box->button(Answer);
      if (!b) b = box->button(QMessageBox::Ok);
      if (b) b->click();
    } else if (auto* question = qobject_cast<TDialogYesNo*>(w)) {
      // The search wrap question: answered with the same Yes or No.
      Texts.push_back(question->Text1()->text());
      (Answer == QMessageBox::No ? question->ButtonNo() : question->ButtonYes())->click();
    } else if (auto* fd = qobject_cast<QFileDialog*>(w)) {
      if (OnFileDialog)
        OnFileDialog(fd);
      else
        fd->reject();
    }
  }
  QTimer FTimer;
  bool FPending = false;
  QPointer<QMessageBox> FSeen;
};

struct WindowRig {
  explicit WindowRig(const QStringList& args = {}) {
    TIxMainWindowSetup setup;
    setup.Arguments = args;
    setup.SettingsFile = Dir.filePath("Sentrova.ini").toStdString();
    setup.ProgramFolder = Dir.path();
    setup.OpenUrl = [this](const QString& url) { Urls.push_back(url); };
    Form = std::make_unique<TForm1>(setup);
    Form->show();
    Form->activateWindow();
    Active = QTest::qWaitForWindowActive(Form.get(), 15000);
  }
  ~WindowRig() {
    if (Form) {
      Form->close();
      Form.reset();
    }
    app_const::SetBoxSerial(app_const::kDefaultBoxSerial);
  }
  template <class T>
  T* Find(const char* name) {
    return Form->findChild<T*>(name);
  }
  QAction* Action(const char* name) { return Find<QAction>(name); }

  QTemporaryDir Dir;
  std::unique_ptr<TForm1> Form;
  std::vector<QString> Urls;
  bool Active = false;
};

}  // namespace ix::test
