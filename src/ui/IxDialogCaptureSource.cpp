/*
 * Lists the capture sources this machine offers and runs the dialog that chooses one.
 * MachineCaptureSourceLists collects box serial numbers from the FTDI driver and port names. Init
 * parses a box name with CaptureSourceOf and loads the result into five rows, one per
 * TCaptureSourceKind. Source reads back only the checked row, and BoxNameOf turns that into a
 * name. OK runs that conversion and accepts only when it raises no TIxError, so the BoxName call
 * at the end of Execute works on choices already checked.
 */
#include "ui/IxDialogCaptureSource.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "base/IxError.h"
#include "comm/IxEnumD2XX.h"
#include "comm/IxSerialPorts.h"

namespace ix {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
// Surrounding whitespace is trimmed, so a typed " X1 " reads back as "X1".
std::string S(const QString& s) { return s.trimmed().toStdString(); }

// An editable list: the items, then `text` selected (added when the list lacks it).
void Fill(QComboBox* box, const std::vector<std::string>& items, const std::string& text, bool blank_first) {
  box->clear();
  // The blank first item lets a tap line be left unused; it reads back as an empty string.
  if (blank_first) box->addItem(QString());
  for (const std::string& item : items) box->addItem(Q(item));
  const int found = box->findText(Q(text));
  // A text missing from the list only becomes the edit text, which currentText still returns; it
  // is not added as an item.
  if (found >= 0)
    box->setCurrentIndex(found);
  else
    box->setEditText(Q(text));
}

QComboBox* NewCombo(QWidget* parent, const char* name) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->setEditable(true);
  // NoInsert keeps typed entries out of the list. The 24-character minimum keeps an empty box
  // wide.
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box->setMinimumContentsLength(24);
  return box;
}

}  // namespace

TIxCaptureSourceLists MachineCaptureSourceLists() {
  TIxCaptureSourceLists lists;
  try {
    TIxEnumD2XX devices;
    for (int i = 0; i < devices.Count(); ++i) {
      const std::string& serial = devices.Items(i).SerialNumber();
      // Only serial numbers of at least two characters ending in 'A' count. For example, "FT12A"
      // gives "FT12", while "FT12B" and a lone "A" are skipped.
      if (serial.size() < 2 || serial.back() != 'A') continue;
      const std::string name = serial.substr(0, serial.size() - 1);
      // A name reached from several chips is listed once, in first-seen order.
      if (std::find(lists.BoxSerials.begin(), lists.BoxSerials.end(), name) == lists.BoxSerials.end())
        lists.BoxSerials.push_back(name);
    }
  } catch (const std::exception&) {
    // No FTDI driver list: the serial number can still be typed.
  }
  for (const TIxSerialPort& port : ListSerialPorts()) lists.Ports.push_back(port.StableName());
  return lists;
}

TDialogCaptureSource::TDialogCaptureSource(QWidget* parent) : QDialog(parent) {
  setObjectName("DialogCaptureSource");
  setWindowTitle(QStringLiteral("Capture Source"));
  setModal(true);
  auto* grid = new QGridLayout;
  // Both arrays must follow TCaptureSourceKind order, because Init, Source and Radio use a row's
  // index as its kind.
  const char* captions[5] = {"&Box", "&Emulated box", "&Tap", "&Proxy", "&Remote box"};
  const char* names[5] = {"RadioBox", "RadioSim", "RadioTap", "RadioProxy", "RadioRemote"};
  for (size_t i = 0; i < FRadio.size(); ++i) {
    FRadio[i] = new QRadioButton(QString::fromUtf8(captions[i]), this);
    FRadio[i]->setObjectName(names[i]);
    FFields[i] = new QWidget(this);
    grid->addWidget(FRadio[i], static_cast<int>(i), 0, Qt::AlignTop);
    grid->addWidget(FFields[i], static_cast<int>(i), 1);
    // Each toggle, whether on or off, recomputes which rows are enabled.
    connect(FRadio[i], &QRadioButton::toggled, this, &TDialogCaptureSource::update_enabled);
  }
  const auto row = [](QWidget* fields) {
    auto* l = new QHBoxLayout(fields);
    l->setContentsMargins(0, 0, 0, 0);
    return l;
  };
  const auto label = [](QWidget* parent, const char* text, QWidget* buddy) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setBuddy(buddy);
    return l;
  };

  QWidget* f = FFields[static_cast<size_t>(TCaptureSourceKind::cskBox)];
  FSerial = NewCombo(f, "ComboSerial");
  auto* l = row(f);
  l->addWidget(label(f, "Serial number", FSerial));
  l->addWidget(FSerial, 1);

  f = FFields[static_cast<size_t>(TCaptureSourceKind::cskSim)];
  FScenario = NewCombo(f, "ComboScenario");
  l = row(f);
  l->addWidget(label(f, "Scenario", FScenario));
  l->addWidget(FScenario, 1);

  f = FFields[static_cast<size_t>(TCaptureSourceKind::cskTap)];
  auto* tap = new QGridLayout(f);
  tap->setContentsMargins(0, 0, 0, 0);
  for (size_t i = 0; i < FTap.size(); ++i) {
    // The object name is "ComboTap" followed by the line's name from kTapLines.
    const std::string name = std::string("ComboTap") + TIxCaptureSource::kTapLines[i];
    FTap[i] = NewCombo(f, name.c_str());
    tap->addWidget(label(f, TIxCaptureSource::kTapLines[i], FTap[i]), static_cast<int>(i), 0);
    tap->addWidget(FTap[i], static_cast<int>(i), 1);
  }

  f = FFields[static_cast<size_t>(TCaptureSourceKind::cskProxy)];
  FProxyPort = NewCombo(f, "ComboProxyPort");
  FProxyLink = new QLineEdit(f);
  FProxyLink->setObjectName("EditProxyLink");
  FProxyLink->setPlaceholderText(QStringLiteral("/tmp/ttyV0"));
  auto* proxy = new QGridLayout(f);
  proxy->setContentsMargins(0, 0, 0, 0);
  proxy->addWidget(label(f, "Device", FProxyPort), 0, 0);
  proxy->addWidget(FProxyPort, 0, 1);
  proxy->addWidget(label(f, "Link path", FProxyLink), 1, 0);
  proxy->addWidget(FProxyLink, 1, 1);

  f = FFields[static_cast<size_t>(TCaptureSourceKind::cskRemote)];
  FHost = new QLineEdit(f);
  FHost->setObjectName("EditHost");
  FHost->setPlaceholderText(QStringLiteral("127.0.0.1"));
  FPort = new QSpinBox(f);
  FPort->setObjectName("SpinPort");
  // Port 0 cannot be entered; Init shows 5555 when the name carries no port.
  FPort->setRange(1, 65535);
  l = row(f);
  l->addWidget(label(f, "Host", FHost));
  l->addWidget(FHost, 1);
  l->addWidget(label(f, "Port", FPort));
  l->addWidget(FPort);

  FError = new QLabel(this);
  FError->setObjectName("LabelError");
  FError->setWordWrap(true);
  FError->setStyleSheet(QStringLiteral("color: #b00020"));
  FOk = new QPushButton(QStringLiteral("&Ok"), this);
  FOk->setDefault(true);
  FCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  connect(FOk, &QPushButton::clicked, this, &TDialogCaptureSource::ok_clicked);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(FOk);
  buttons->addWidget(FCancel);
  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addWidget(FError);
  top->addLayout(buttons);
  // Checking the first radio emits toggled, so the other rows start disabled even before Init.
  FRadio[0]->setChecked(true);
}

void TDialogCaptureSource::update_enabled() {
  for (size_t i = 0; i < FRadio.size(); ++i) FFields[i]->setEnabled(FRadio[i]->isChecked());
}

void TDialogCaptureSource::Init(const std::string& box_name, const TIxCaptureSourceLists& lists) {
  TIxCaptureSource s;
  FError->clear();
  try {
    s = CaptureSourceOf(box_name);
  } catch (const TIxError& e) {
    // An unreadable name still shows as a box whose serial is the whole name, with the error text
    // below the rows.
    s.Kind = TCaptureSourceKind::cskBox;
    s.Serial = box_name;
    FError->setText(Q(e.what()));
  }
  Fill(FSerial, lists.BoxSerials, s.Serial, false);
  Fill(FScenario, {"demo", "counter", "flood", "demo,fast", "flood,fast"},
       s.Scenario.empty() && s.Kind == TCaptureSourceKind::cskSim ? "demo" : s.Scenario, false);
  for (size_t i = 0; i < FTap.size(); ++i) Fill(FTap[i], lists.Ports, s.TapPorts[i], true);
  Fill(FProxyPort, lists.Ports, s.ProxyPort, false);
  FProxyLink->setText(Q(s.ProxyLink));
  FHost->setText(Q(s.Host.empty() ? "127.0.0.1" : s.Host));
  FPort->setValue(s.Port == 0 ? 5555 : s.Port);
  // setChecked on a radio that is already checked emits no toggled, so update_enabled is called
  // directly after it.
  FRadio[static_cast<size_t>(s.Kind)]->setChecked(true);
  update_enabled();
}

TIxCaptureSource TDialogCaptureSource::Source() const {
  TIxCaptureSource s;
  for (size_t i = 0; i < FRadio.size(); ++i)
    if (FRadio[i]->isChecked()) s.Kind = static_cast<TCaptureSourceKind>(i);
  // Only the chosen kind's fields are copied. Every other field keeps its default, whatever the
  // disabled rows show.
  switch (s.Kind) {
    case TCaptureSourceKind::cskBox:
      s.Serial = S(FSerial->currentText());
      break;
    case TCaptureSourceKind::cskSim:
      s.Scenario = S(FScenario->currentText());
      if (s.Scenario == "demo") s.Scenario.clear();
      break;
    case TCaptureSourceKind::cskTap:
      for (size_t i = 0; i < FTap.size(); ++i) s.TapPorts[i] = S(FTap[i]->currentText());
      break;
    case TCaptureSourceKind::cskProxy:
      s.ProxyPort = S(FProxyPort->currentText());
      s.ProxyLink = S(FProxyLink->text());
      break;
    case TCaptureSourceKind::cskRemote:
      s.Host = S(FHost->text());
      s.Port = static_cast<uint16_t>(FPort->value());
      break;
  }
  return s;
}

void TDialogCaptureSource::ok_clicked() {
  try {
    // BoxName is called only for its check; a TIxError keeps the dialog open with the reason below
    // the rows.
    BoxName();
  } catch (const TIxError& e) {
    FError->setText(Q(e.what()));
    return;
  }
  accept();
}

bool TDialogCaptureSource::Execute(std::string& box_name, const TIxCaptureSourceLists& lists) {
  Init(box_name, lists);
  if (exec() != QDialog::Accepted) return false;
  // The choices are read again after exec. A cancelled dialog leaves box_name unchanged and
  // returns false.
  box_name = BoxName();
  return true;
}

}  // namespace ix
