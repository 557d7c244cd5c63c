#include "ui/IxDialogSize.h"

#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLayout>
#include <algorithm>

namespace ix {
namespace {

// The icon and the minimise, maximise and close buttons.
constexpr int kTitleBarBoxes = 4;

void FitWidth(QDialog& dialog) {
  QLayout* layout = dialog.layout();
  const int contents = layout ? layout->totalMinimumSize().width() : dialog.minimumSizeHint().width();
  dialog.setMinimumWidth(std::max(contents, TitleBarWidth(dialog.windowTitle(), dialog.font())));
}

// Fits the dialog again when its title changes.
class TTitleWatch : public QObject {
 public:
  explicit TTitleWatch(QDialog& dialog) : QObject(&dialog), FDialog(dialog) {
    dialog.installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &FDialog && event->type() == QEvent::WindowTitleChange) FitWidth(FDialog);
    return false;
  }

 private:
  QDialog& FDialog;
};

}  // namespace

int TitleBarWidth(const QString& title, const QFont& font) {
  QFont bold = font;
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  const int bar = metrics.height() + metrics.height() / 2;
  // Padding on both ends and between the text and the boxes, one box wide in all.
  return metrics.horizontalAdvance(title) + (kTitleBarBoxes + 1) * bar;
}

void SizeFromContentsAndTitle(QDialog& dialog) {
  FitWidth(dialog);
  new TTitleWatch(dialog);
}

}  // namespace ix
