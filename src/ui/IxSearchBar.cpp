// The search bar of the main window: the Find commands, the search box keys, the selector
// conversion and the wrap-around questions.
#include "ui/IxSearchBar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>

#include "ui/IxMainWindow.h"
#include "ui/IxWidgets.h"

namespace ix {

TIxSearchBarLink::TIxSearchBarLink(TIxViewManager& view_manager) : FViewManager(view_manager) {}
TIxSearchBarLink::~TIxSearchBarLink() = default;
void TIxSearchBarLink::Start() {}
void TIxSearchBarLink::Terminate(int) {}

void TForm1::NewSearchWords() {}

void TForm1::find_exec(bool, bool) {}

void TForm1::cmbTextHexChange(int) {}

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
  if (QMessageBox::question(this, "Sentrova", "ファイルの先頭から検索を始めますか") == QMessageBox::Yes) {
    block_key = true;
    find_exec(false, true);
  }
}

void TForm1::find_start_bottom() {
  repaint_view();
  if (QMessageBox::question(this, "Sentrova", "ファイルの末尾から検索を始めますか？") == QMessageBox::Yes) {
    block_key = true;
    find_exec(true, true);
  } else {
    block_key = false;
  }
}

void TForm1::edSearchTextKeyUp(int key, Qt::KeyboardModifiers modifiers) {
  if (block_key) {
    block_key = false;
    return;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    find_exec(modifiers & Qt::ShiftModifier, chkSearchTop->isChecked());
  } else if (key == Qt::Key_Home) {
    MoveVert(0);
  } else if (key == Qt::Key_End) {
    MoveVert(ScrollBarVert->maximum());
  }
}

}  // namespace ix
