#pragma once
// Option > Capture Source...: where the capture comes from, chosen instead of typed. Five
// kinds, one row each: the box (its serial number, from the attached FTDI devices), the
// emulated box (a scenario with its options), a tap (a port for each of TX1, RX1, TX2, RX2,
// from the serial ports found, any subset), a proxy (the real device and the path where the
// stand-in port appears) and a remote box (host and port of sentrova-boxsim). Only the fields
// of the chosen kind are enabled; every list also takes a typed entry. The result is a box name
// (wiring/IxCaptureSource.h); OK keeps the dialog open with the reason when the choices do not
// make one. UI thread only.
#include <QDialog>
#include <array>
#include <string>
#include <vector>

#include "wiring/IxCaptureSource.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace ix {

// What the lists offer: serial numbers of attached boxes and names of serial ports.
struct TIxCaptureSourceLists {
  std::vector<std::string> BoxSerials;
  std::vector<std::string> Ports;
};

// The lists of this machine: each attached FTDI chip whose serial number ends in "A" offers
// the number without it (the box is opened as its name followed by "A"); the ports are
// ListSerialPorts' stable names. An enumeration that fails leaves its list empty.
TIxCaptureSourceLists MachineCaptureSourceLists();

class TDialogCaptureSource : public QDialog {
  Q_OBJECT

 public:
  explicit TDialogCaptureSource(QWidget* parent = nullptr);

  // Fills the lists and sets the choices from a box name. A name it cannot read selects the
  // box with the name as its serial and says why below.
  void Init(const std::string& box_name, const TIxCaptureSourceLists& lists);
  // The choices as a source, and as a box name (raises TIxError when they make none).
  TIxCaptureSource Source() const;
  std::string BoxName() const { return BoxNameOf(Source()); }
  // Init, then modal; on OK true with the chosen name in box_name.
  bool Execute(std::string& box_name, const TIxCaptureSourceLists& lists);

  QRadioButton* Radio(TCaptureSourceKind kind) const { return FRadio[static_cast<size_t>(kind)]; }
  QComboBox* ComboSerial() const { return FSerial; }
  QComboBox* ComboScenario() const { return FScenario; }
  QComboBox* ComboTap(size_t line) const { return FTap.at(line); }
  QComboBox* ComboProxyPort() const { return FProxyPort; }
  QLineEdit* EditProxyLink() const { return FProxyLink; }
  QLineEdit* EditHost() const { return FHost; }
  QSpinBox* SpinPort() const { return FPort; }
  QLabel* LabelError() const { return FError; }
  QPushButton* ButtonOk() const { return FOk; }

 private:
  void ok_clicked();
  void update_enabled();

  std::array<QRadioButton*, 5> FRadio{};
  std::array<QWidget*, 5> FFields{};
  QComboBox* FSerial;
  QComboBox* FScenario;
  std::array<QComboBox*, 4> FTap{};
  QComboBox* FProxyPort;
  QLineEdit* FProxyLink;
  QLineEdit* FHost;
  QSpinBox* FPort;
  QLabel* FError;
  QPushButton* FOk;
  QPushButton* FCancel;
};

}  // namespace ix
