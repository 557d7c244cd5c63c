/*
 * A modal dialog with two whole-number spin boxes and Ok and Cancel buttons that accept or reject
 * it. The file size runs from 1,000,000 to 16,000,000 in steps of 1,000,000, and the line count
 * runs from 1 to 1000. The getters round the double spin values to int32. The setters pass values
 * straight to the boxes, which clamp them to these ranges: for example, SetMaxLine(5000) reads
 * back as 1000.
 */
#include "ui/IxFormConfgLongRecord.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace ix {

TFormConfgLongRecord::TFormConfgLongRecord(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Config LongRecord"));
  setModal(true);
  FMaxFileSize = new QDoubleSpinBox(this);
  // With no decimals the box holds whole numbers only, so the rounding in MaxFileSize and MaxLine
  // never changes a value typed here.
  FMaxFileSize->setDecimals(0);
  FMaxFileSize->setRange(1000000, 16000000);
  FMaxFileSize->setSingleStep(1000000);
  FMaxFileSize->setValue(1000000);
  FMaxLine = new QDoubleSpinBox(this);
  FMaxLine->setDecimals(0);
  FMaxLine->setRange(1, 1000);
  FMaxLine->setValue(1);

  auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("MaxFileSize"), FMaxFileSize);
  form->addRow(QStringLiteral("MaxLine"), FMaxLine);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* top = new QVBoxLayout(this);
  top->addLayout(form);
  top->addLayout(buttons);
}

int32_t TFormConfgLongRecord::MaxFileSize() const {
  return static_cast<int32_t>(std::lround(FMaxFileSize->value()));
}
void TFormConfgLongRecord::SetMaxFileSize(int32_t value) { FMaxFileSize->setValue(value); }
int32_t TFormConfgLongRecord::MaxLine() const { return static_cast<int32_t>(std::lround(FMaxLine->value())); }
void TFormConfgLongRecord::SetMaxLine(int32_t value) { FMaxLine->setValue(value); }

}  // namespace ix
