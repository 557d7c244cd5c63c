#include "ui/IxDialogYesNo.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ix {

TDialogYesNo::TDialogYesNo(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Confirmation"));
  setModal(true);
  // A title bar without the close, minimise and maximise buttons: only Yes or No answers. The
  // flags ask for the title alone; a window manager that keeps its buttons regardless still
  // leaves out maximise for a window of fixed size (the layout below fixes it).
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

  FText1 = new QLabel(this);
  FText1->setWordWrap(true);
  FText1->setMinimumWidth(320);
  FText1->setContentsMargins(12, 10, 12, 10);
  FText1->setAutoFillBackground(true);
  QPalette p = FText1->palette();
  p.setColor(QPalette::Window, QColor(0x33, 0x4E, 0x7A));
  p.setColor(QPalette::WindowText, Qt::white);
  FText1->setPalette(p);

  FYes = new QPushButton(QStringLiteral("&Yes"), this);
  FYes->setDefault(true);
  FNo = new QPushButton(QStringLiteral("&No"), this);
  connect(FYes, &QPushButton::clicked, this, &QDialog::accept);
  connect(FNo, &QPushButton::clicked, this, &QDialog::reject);
  FYes->installEventFilter(this);
  FNo->installEventFilter(this);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(FYes);
  buttons->addWidget(FNo);
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 10);
  top->addWidget(FText1);
  buttons->setContentsMargins(10, 0, 10, 0);
  top->addLayout(buttons);
  top->setSizeConstraint(QLayout::SetFixedSize);
}

bool TDialogYesNo::Ask(const QString& question) {
  FText1->setText(question);
  return exec() == QDialog::Accepted;
}

void TDialogYesNo::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FYes->setFocus(Qt::OtherFocusReason);
}

bool TDialogYesNo::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == FYes && key == Qt::Key_Right) {
      FNo->setFocus(Qt::OtherFocusReason);
      return true;
    }
    if (watched == FNo && key == Qt::Key_Left) {
      FYes->setFocus(Qt::OtherFocusReason);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace ix
