/*
 * A dialog that edits one channel's line settings: speed, data length, parity and stop bits. The
 * constructor fills the speed box from the full table plus one extra rate. Init(ch, opt) rebuilds
 * that list for the channel through SpeedList, then selects opt's values, raising TIxError when a
 * value is not offered. Execute clears opt's modified flag and shows the dialog for channel index
 * + 1. On OK, UpdateCommOption writes the selections back.
 */
#include "ui/IxDialogConfigCh.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

#include "base/IxError.h"
#include "comm/IxCommOption.h"

namespace ix {
namespace {

// Every rate the box supports, in list order; the flagged ones exist only on CH2.
struct TSpeedItem {
  int32_t Speed;
  // SpeedList drops a rate with this flag for any channel other than 2.
  bool Ch2Only;
};

// Three of the 44 entries are flagged (48000, 72000, 128000), so CH1 is offered 41 rates and CH2
// all 44.
constexpr std::array<TSpeedItem, 44> kSpeeds{{
    {50, false},     {75, false},     {100, false},   {110, false},   {135, false},    {150, false},
    {200, false},    {300, false},    {600, false},   {1200, false},  {1800, false},   {2000, false},
    {2400, false},   {3200, false},   {3600, false},  {4800, false},  {7200, false},   {8000, false},
    {9600, false},   {10400, false},  {12000, false}, {12800, false}, {14400, false},  {16000, false},
    {16800, false},  {19200, false},  {24000, false}, {26400, false}, {28800, false},  {32000, false},
    {33600, false},  {38400, false},  {46000, false}, {48000, true},  {50000, false},  {56000, false},
    {57600, false},  {64000, false},  {72000, true},  {76800, false}, {115200, false}, {128000, true},
    {153600, false}, {230400, false},
}};

// The list the form was designed with; Init always replaces it, so its last rate (which the
// box cannot run) is never offered.
constexpr int32_t kDesignOnlySpeed = 460800;

QString Caption(int ch) { return QStringLiteral("CH%1 Settings").arg(ch); }

// Styles that open a combo box as a menu placed over it show every item and ignore the
// box's visible-item count; with this one the box drops a list of that many rows.
class TListPopupStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* result) const override {
    // Returning 0 makes the popup a plain list, so the 16 visible rows set on the speed box apply.
    if (hint == SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, result);
  }
};

}  // namespace

TDialogConfigCh::TDialogConfigCh(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("CH Settings"));
  setModal(true);
  FLabel1 = new QLabel(QStringLiteral("CH"), this);
  QFont big = FLabel1->font();
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setBold(true);
  FLabel1->setFont(big);

  FSpeed = new QComboBox(this);
  FSpeed->setMaxVisibleItems(16);
  // The proxy is built on the current style's name and parented to FSpeed, so it is deleted with
  // that box. No other box uses it.
  auto* list_style = new TListPopupStyle(style()->name());
  list_style->setParent(FSpeed);
  FSpeed->setStyle(list_style);
  for (const TSpeedItem& s : kSpeeds) FSpeed->addItem(QString::number(s.Speed));
  FSpeed->addItem(QString::number(kDesignOnlySpeed));
  FDataLen = new QComboBox(this);
  FDataLen->addItems({QStringLiteral("7"), QStringLiteral("8")});
  FParity = new QComboBox(this);
  FParity->addItems({QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even")});
  FStopLen = new QComboBox(this);
  FStopLen->addItems({QStringLiteral("1"), QStringLiteral("2")});

  FOk = new QPushButton(QStringLiteral("&Ok"), this);
  FOk->setDefault(true);
  FCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Speed"), FSpeed);
  form->addRow(QStringLiteral("Data Length"), FDataLen);
  form->addRow(QStringLiteral("Parity"), FParity);
  form->addRow(QStringLiteral("Stop Bit"), FStopLen);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(FOk);
  buttons->addWidget(FCancel);
  auto* top = new QVBoxLayout(this);
  top->addWidget(FLabel1);
  top->addLayout(form);
  top->addLayout(buttons);
}

std::vector<int32_t> TDialogConfigCh::SpeedList(int ch) {
  std::vector<int32_t> list;
  for (const TSpeedItem& s : kSpeeds)
    if (!s.Ch2Only || ch == 2) list.push_back(s.Speed);
  return list;
}

void TDialogConfigCh::build_speed_list(int ch) {
  FSpeed->clear();
  for (int32_t s : SpeedList(ch)) FSpeed->addItem(QString::number(s));
}

void TDialogConfigCh::select_item(QComboBox* combo, int32_t value) {
  // The whole text must match, so a speed of 1200 never selects the 12000 item.
  const int index = combo->findText(QString::number(value), Qt::MatchExactly);
  // A missing value raises before anything is selected in that box, and Init's later boxes are not
  // set. Examples are 48000 on CH1 or a data length of 6.
  if (index < 0) throw TIxError(std::to_string(value) + "が見つかりません");
  combo->setCurrentIndex(index);
}

void TDialogConfigCh::Init(int ch, const TIxCommOption& opt) {
  build_speed_list(ch);
  setWindowTitle(Caption(ch));
  FLabel1->setText(QStringLiteral("CH%1").arg(ch));
  select_item(FSpeed, opt.Speed());
  select_item(FDataLen, opt.DataLength());
  select_item(FStopLen, opt.StopBit());
  // Parity goes by index, so TCommParity's values 0, 1 and 2 must match the None, Odd, Even order
  // of the items.
  FParity->setCurrentIndex(static_cast<int>(opt.Parity()));
}

void TDialogConfigCh::Init(int ch, int32_t, int, int, int) {
  build_speed_list(ch);
  setWindowTitle(QStringLiteral("Confg CH%1 settings").arg(ch));
}

void TDialogConfigCh::UpdateCommOption(TIxCommOption& opt) const {
  // Each option is written only when its box has a current item, and the item's text is converted
  // to a number; an index of -1 leaves opt's value as it was.
  if (FSpeed->currentIndex() >= 0) opt.SetSpeed(FSpeed->currentText().toInt());
  if (FDataLen->currentIndex() >= 0) opt.SetDataLength(static_cast<uint8_t>(FDataLen->currentText().toInt()));
  if (FParity->currentIndex() >= 0) opt.SetParity(static_cast<TCommParity>(FParity->currentIndex()));
  if (FStopLen->currentIndex() >= 0) opt.SetStopBit(static_cast<uint8_t>(FStopLen->currentText().toInt()));
}

bool TDialogConfigCh::Execute(int index, TIxCommOption& opt) {
  // The flag is cleared before editing; Cancel then returns false and leaves opt's settings as
  // they were.
  opt.SetModified(false);
  // index is zero-based, so index 0 shows CH1 and its list without the CH2-only rates.
  Init(index + 1, opt);
  if (exec() != QDialog::Accepted) return false;
  UpdateCommOption(opt);
  return true;
}

}  // namespace ix
