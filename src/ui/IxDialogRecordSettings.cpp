/*
 * Edits the time-stamp interval, 1 or 60 seconds, through a two-item combo box. Execute copies the
 * live record option into the dialog's own copy. The show event selects the item that matches the
 * copy, OK writes the chosen item back into the copy, and Execute copies it into the live option
 * only when the dialog was accepted and the copy changed.
 */
#include "ui/IxDialogRecordSettings.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "storage/IxOption.h"

namespace ix {
namespace {

// Items of the interval box and the interval each stands for.
constexpr int kItem1Sec = 0;
constexpr int kItem60Sec = 1;

}  // namespace

TDialogRecordSettings::TDialogRecordSettings(QWidget* parent)
    : QDialog(parent), FRecordOption(std::make_unique<TIxRecordOption>()) {
  setWindowTitle(QStringLiteral("Record Settings"));
  setModal(true);
  auto* group = new QGroupBox(QStringLiteral("TimeStamp"), this);
  FInterval = new QComboBox(group);
  FInterval->addItems({QStringLiteral("Interval 1sec"), QStringLiteral("Interval 60sec")});
  // No item is selected until showEvent picks one from the copy's interval.
  FInterval->setCurrentIndex(-1);
  auto* group_layout = new QVBoxLayout(group);
  group_layout->addWidget(FInterval);

  FOk = new QPushButton(QStringLiteral("&Ok"), this);
  FOk->setDefault(true);
  FCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  connect(FOk, &QPushButton::clicked, this, &TDialogRecordSettings::ok_clicked);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(FOk);
  buttons->addWidget(FCancel);
  auto* top = new QVBoxLayout(this);
  top->addWidget(group);
  top->addLayout(buttons);
}

TDialogRecordSettings::~TDialogRecordSettings() = default;

void TDialogRecordSettings::showEvent(QShowEvent* event) {
  // Any other interval keeps whatever was selected before.
  if (FRecordOption->TimeStampInterval() == 1)
    FInterval->setCurrentIndex(kItem1Sec);
  else if (FRecordOption->TimeStampInterval() == 60)
    FInterval->setCurrentIndex(kItem60Sec);
  QDialog::showEvent(event);
}

// With no item selected (index -1), the copy keeps its interval and OK still accepts.
void TDialogRecordSettings::ok_clicked() {
  if (FInterval->currentIndex() == kItem1Sec)
    FRecordOption->SetTimeStampInterval(1);
  else if (FInterval->currentIndex() == kItem60Sec)
    FRecordOption->SetTimeStampInterval(60);
  accept();
}

bool TDialogRecordSettings::Execute(TIxRecordOption& live) {
  // The live flag is cleared before the copy is taken; after exec only the copy's flag decides, so
  // Cancel or an OK without a change leaves live untouched and returns false.
  live.SetModified(false);
  FRecordOption->Assign(live);
  if (exec() != QDialog::Accepted || !FRecordOption->Modified()) return false;
  FRecordOption->SetModified(false);
  live.Assign(*FRecordOption);
  return true;
}

}  // namespace ix
