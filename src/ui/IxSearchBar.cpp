// The search bar of the main window: the Find commands, the search box keys, the selector
// conversion and the wrap-around questions. What a request is, and how the box text turns
// into bytes, is decided by the window-free search helpers; this file owns the widgets.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalBlocker>

#include "base/IxError.h"
#include "base/IxRequestId.h"
#include "threads/IxFindExec.h"
#include "threads/IxSearcherThread.h"
#include "ui/IxDialogs.h"
#include "ui/IxMainWindow.h"
#include "ui/IxWidgets.h"

namespace ix {

void TForm1::NewSearchWords() {
  if (!search_words) search_words = std::make_unique<TIxSearch>();
  search_words->Clear();
}

void TForm1::find_exec(TIxSearchDirection search_dir, bool search_top) {
  if (!searcher_thread || !search_words) return;
  std::unique_ptr<TIxMessageObject> request;
  try {
    request = BuildFindRequest(cmbTextHex->currentIndex(), edSearchText->text().toStdString(), search_dir,
                               search_top, *search_words);
  } catch (const TIxConvertError& e) {
    ShowMessage(QMessageBox::Critical, QString::fromStdString(e.what()));
    return;
  }
  if (request->ID == srNewSearch) chkSearchTop->setChecked(false);
  searcher_thread->Request().Push(std::move(request));
}

void TForm1::cmbTextHexChange(int index) {
  if (!search_words) return;
  try {
    const std::string text = SearchSelectorChanged(index, edSearchText->text().toStdString(), *search_words);
    edSearchText->setText(QString::fromStdString(text));
  } catch (const TIxConvertError& e) {
    ShowMessage(QMessageBox::Critical, QString::fromStdString(e.what()));
  }
}

void TForm1::ActionFindNewExecute() {
  if (LayoutSearch->isHidden()) {
    ActionVisibleSearchToolPanel->setChecked(true);
    LayoutSearch->show();
  }
  edSearchText->setFocus();
  edSearchText->selectAll();
}

void TForm1::find_start_top() {
  repaint_view();
  if (FDialogs->DialogYesNo().Ask("ファイルの先頭から検索を始めますか")) {
    block_key = true;
    find_exec(TIxSearchDirection::sdForward, true);
  }
}

void TForm1::find_start_bottom() {
  repaint_view();
  if (FDialogs->DialogYesNo().Ask("ファイルの末尾から検索を始めますか？")) {
    block_key = true;
    find_exec(TIxSearchDirection::sdReverse, true);
  } else {
    block_key = false;
  }
}

void TForm1::edSearchTextKeyUp(int key, Qt::KeyboardModifiers modifiers, bool pressed_here) {
  if (block_key) {
    // The release of the key that answered the wrap question.
    block_key = false;
    return;
  }
  if (!pressed_here) return;
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    find_exec((modifiers & Qt::ShiftModifier) ? TIxSearchDirection::sdReverse : TIxSearchDirection::sdForward,
              chkSearchTop->isChecked());
  } else if (key == Qt::Key_Home) {
    MoveVert(0);
  } else if (key == Qt::Key_End) {
    MoveVert(ScrollBarVert->maximum());
  }
}

}  // namespace ix
