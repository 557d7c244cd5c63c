#pragma once
// The channel-settings dialog: baud rate, data length, parity and stop bits of CH1 or CH2.
// Created once and reused; the window prepares it with Init for one channel, shows it modally
// and, on OK, lets it write the choices into that channel's settings. UI thread only.
#include <QDialog>
#include <cstdint>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace ix {

class TIxCommOption;

class TDialogConfigCh : public QDialog {
  Q_OBJECT

 public:
  explicit TDialogConfigCh(QWidget* parent = nullptr);

  // Prepares the dialog for channel `ch` (1 or 2) showing `opt`. A value that the lists do
  // not offer throws TIxError with the message "<value>が見つかりません"; the dialog must then
  // not be shown.
  void Init(int ch, const TIxCommOption& opt);
  // Only the speed list and the caption "Confg CH<ch> settings"; the window does not use it.
  void Init(int ch, int32_t speed, int data_len, int parity, int stop);
  // Writes the selections into `opt` through its setters.
  void UpdateCommOption(TIxCommOption& opt) const;

  // The window's CH Settings command for channel index `index` (0 = CH1): clears the
  // channel's change flag, shows the dialog and, on OK, updates `opt`. Returns true on OK.
  // Throws (before anything is shown) as Init does.
  bool Execute(int index, TIxCommOption& opt);

  // The baud rates offered for channel `ch`, in list order.
  static std::vector<int32_t> SpeedList(int ch);

  QComboBox* cmbSpeed() const { return FSpeed; }
  QComboBox* cmbDataLen() const { return FDataLen; }
  QComboBox* cmbParity() const { return FParity; }
  QComboBox* cmbStopLen() const { return FStopLen; }
  QLabel* Label1() const { return FLabel1; }
  QPushButton* ButtonOk() const { return FOk; }
  QPushButton* ButtonCancel() const { return FCancel; }

 private:
  void build_speed_list(int ch);
  static void select_item(QComboBox* combo, int32_t value);

  QLabel* FLabel1;
  QComboBox* FSpeed;
  QComboBox* FDataLen;
  QComboBox* FParity;
  QComboBox* FStopLen;
  QPushButton* FOk;
  QPushButton* FCancel;
};

}  // namespace ix
