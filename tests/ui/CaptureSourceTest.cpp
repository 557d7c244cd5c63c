// The capture-source dialog: the box name it builds from the choices, the choices it reads
// back from a box name, the reasons it gives for choices that make no name; and in the window,
// the command that opens it and the status bar that shows the source in use.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <string>
#include <vector>

#include "base/app_const.h"
#include "ui/IxDialogCaptureSource.h"
#include "ui/MainWindowSupport.h"

namespace ix::test {
namespace {

using K = TCaptureSourceKind;
// Time limit in milliseconds for QTest::qWaitFor while a connection attempt runs out.
constexpr int kWaitMs = 15000;

// The first list fills the attached-box combo and the second fills the serial-port combos: the
// four tap lines and the proxy port.
const TIxCaptureSourceLists kLists{{"ZURARA1", "BOX2"},
                                   {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/serial/by-id/usb-x"}};

// The choices of one row of the dialog, as a user would make them.
struct Choice {
  // Selects which radio button Choose checks and which row's fields it fills.
  K kind;
  // Entries missing from the list are filled as empty strings.
  std::vector<std::string> texts;  // the row's fields in order (for a tap: TX1, RX1, TX2, RX2)
  // Used only when the kind is cskRemote, for the port spin box.
  int port = 0;                    // remote box
};

// The radio button is checked first, then only the chosen row's widgets are filled. A list shorter
// than the row's fields clears the remaining fields, so leftover text never leaks into the name.
void Choose(TDialogCaptureSource& d, const Choice& c) {
  d.Radio(c.kind)->setChecked(true);
  const auto text = [&](size_t i) { return QString::fromStdString(i < c.texts.size() ? c.texts[i] : ""); };
  switch (c.kind) {
    case K::cskBox:
      d.ComboSerial()->setEditText(text(0));
      break;
    case K::cskSim:
      d.ComboScenario()->setEditText(text(0));
      break;
    case K::cskTap:
      // The four tap combos are indexed 0 to 3 in the order TX1, RX1, TX2, RX2.
      for (size_t i = 0; i < 4; ++i) d.ComboTap(i)->setEditText(text(i));
      break;
    case K::cskProxy:
      d.ComboProxyPort()->setEditText(text(0));
      d.EditProxyLink()->setText(text(1));
      break;
    case K::cskRemote:
      d.EditHost()->setText(text(0));
      d.SpinPort()->setValue(c.port);
      break;
  }
}

}  // namespace

// Accepted choices must produce the exact box name and an empty error label. The cases show that
// the tap name lists only the non-empty lines in fixed order, that the "demo" scenario becomes
// plain "sim", and that an IPv6 host is bracketed.
TEST(CaptureSourceDialog, BuildsTheBoxNameFromTheChoices) {
  struct Case {
    Choice choice;
    const char* name;  // nullptr: no name, OK keeps the dialog open with the reason
    const char* reason;
  };
  // clang-format off
  const Case cases[] = {
      {{K::cskBox,    {"ZURARA1"}},                                  "ZURARA1",                               nullptr},
      {{K::cskBox,    {""}},                                         nullptr,                                 "serial number"},
      {{K::cskSim,    {"demo"}},                                     "sim",                                   nullptr},
      {{K::cskSim,    {"flood,fast"}},                               "sim:flood,fast",                        nullptr},
      {{K::cskTap,    {"/dev/ttyUSB0", "/dev/ttyUSB1"}},             "tap:TX1=/dev/ttyUSB0,RX1=/dev/ttyUSB1", nullptr},
      {{K::cskTap,    {"", "", "", "/dev/serial/by-id/usb-x"}},      "tap:RX2=/dev/serial/by-id/usb-x",       nullptr},
      {{K::cskTap,    {"", "/dev/ttyUSB1", "/dev/ttyUSB0", ""}},     "tap:RX1=/dev/ttyUSB1,TX2=/dev/ttyUSB0", nullptr},
      {{K::cskTap,    {"", "", "", ""}},                             nullptr,                                 "at least one line"},
      {{K::cskTap,    {"/dev/a,b"}},                                 nullptr,                                 "comma"},
      {{K::cskProxy,  {"/dev/ttyUSB0", "/tmp/ttyV0"}},               "proxy:/dev/ttyUSB0,link=/tmp/ttyV0",    nullptr},
      {{K::cskProxy,  {"/dev/ttyUSB0", ""}},                         nullptr,                                 "link path"},
      {{K::cskTap,    {"/dev/ttyUSB0", "/dev/ttyUSB0"}},             nullptr,                                 "is given for TX1 and RX1"},
      {{K::cskProxy,  {"/dev/ttyUSB0", "/dev/ttyUSB0"}},             nullptr,                                 "cannot be the device itself"},
      {{K::cskRemote, {"10.0.0.5"}, 5555},                           "tcp:10.0.0.5:5555",                     nullptr},
      {{K::cskRemote, {"::1"}, 7000},                                "tcp:[::1]:7000",                        nullptr},
      {{K::cskRemote, {""}, 7000},                                   nullptr,                                 "host"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A fresh dialog for each case means no choice or error text carries over between cases.
    TDialogCaptureSource d;
    d.Init("ZURARA1", kLists);
    Choose(d, c.choice);
    SCOPED_TRACE(c.name ? c.name : c.reason);
    // The dialog must be shown so that isVisible can tell whether OK kept it open.
    d.show();
    d.ButtonOk()->click();
    if (c.name) {
      EXPECT_EQ(d.BoxName(), c.name);
      EXPECT_EQ(d.result(), QDialog::Accepted);
      EXPECT_TRUE(d.LabelError()->text().isEmpty());
    } else {
      EXPECT_TRUE(d.isVisible());  // still open
      EXPECT_TRUE(d.LabelError()->text().contains(c.reason)) << d.LabelError()->text().toStdString();
    }
  }
}

// Init parses the name into a checked radio button and filled fields. Prefixes and line keys are
// read without regard to case ("SIM:", "rx1="), and a bare "sim" shows the "demo" scenario.
TEST(CaptureSourceDialog, ReadsABoxNameBackIntoTheChoices) {
  struct Case {
    const char* name;
    Choice expect;
  };
  // clang-format off
  const Case cases[] = {
      {"ZURARA1",                                 {K::cskBox,    {"ZURARA1"}}},
      {"OTHERBOX",                                {K::cskBox,    {"OTHERBOX"}}},
      {"sim",                                     {K::cskSim,    {"demo"}}},
      {"SIM:counter,fast",                        {K::cskSim,    {"counter,fast"}}},
      {"tap:TX1=/dev/ttyUSB0,RX2=/dev/ttyUSB1",   {K::cskTap,    {"/dev/ttyUSB0", "", "", "/dev/ttyUSB1"}}},
      {"tap:rx1=/dev/pts/7",                      {K::cskTap,    {"", "/dev/pts/7", "", ""}}},
      {"proxy:/dev/ttyUSB0,link=/tmp/ttyV0",      {K::cskProxy,  {"/dev/ttyUSB0", "/tmp/ttyV0"}}},
      {"tcp:127.0.0.1:5555",                      {K::cskRemote, {"127.0.0.1"}, 5555}},
      {"tcp:[::1]:7000",                          {K::cskRemote, {"::1"}, 7000}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDialogCaptureSource d;
    d.Init(c.name, kLists);
    const auto text = [&](size_t i) {
      return QString::fromStdString(i < c.expect.texts.size() ? c.expect.texts[i] : "");
    };
    // Exactly one radio button is checked: the one for the expected kind.
    for (K k : {K::cskBox, K::cskSim, K::cskTap, K::cskProxy, K::cskRemote})
      EXPECT_EQ(d.Radio(k)->isChecked(), k == c.expect.kind);
    // Only the chosen row's fields can be edited.
    switch (c.expect.kind) {
      case K::cskBox:
        EXPECT_EQ(d.ComboSerial()->currentText(), text(0));
        EXPECT_TRUE(d.ComboSerial()->isEnabled());
        EXPECT_FALSE(d.ComboScenario()->isEnabled());
        break;
      case K::cskSim:
        EXPECT_EQ(d.ComboScenario()->currentText(), text(0));
        break;
      case K::cskTap:
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(d.ComboTap(i)->currentText(), text(i)) << i;
        EXPECT_TRUE(d.ComboTap(0)->isEnabled());
        EXPECT_FALSE(d.ComboSerial()->isEnabled());
        break;
      case K::cskProxy:
        EXPECT_EQ(d.ComboProxyPort()->currentText(), text(0));
        EXPECT_EQ(d.EditProxyLink()->text(), text(1));
        break;
      case K::cskRemote:
        EXPECT_EQ(d.EditHost()->text(), text(0));
        EXPECT_EQ(d.SpinPort()->value(), c.expect.port);
        EXPECT_TRUE(d.EditHost()->isEnabled());
        EXPECT_FALSE(d.ComboTap(0)->isEnabled());
        break;
    }
    // A name read back and built again is the same source.
    EXPECT_EQ(CaptureSourceOf(d.BoxName()), CaptureSourceOf(c.name));
  }
}

TEST(CaptureSourceDialog, OffersTheAttachedBoxesAndTheSerialPortsFound) {
  TDialogCaptureSource d;
  d.Init("tap:TX1=/dev/ttyUSB9", kLists);
  // Two entries, the attached boxes from kLists, in list order.
  ASSERT_EQ(d.ComboSerial()->count(), 2);
  EXPECT_EQ(d.ComboSerial()->itemText(1), "BOX2");
  for (size_t i = 0; i < 4; ++i) {
    // A blank for "not tapped", then every port found.
    ASSERT_EQ(d.ComboTap(i)->count(), 4) << i;
    EXPECT_EQ(d.ComboTap(i)->itemText(0), "");
    EXPECT_EQ(d.ComboTap(i)->itemText(3), "/dev/serial/by-id/usb-x");
  }
  EXPECT_EQ(d.ComboTap(0)->currentText(), "/dev/ttyUSB9");  // a port not found is kept as typed
  EXPECT_EQ(d.ComboProxyPort()->count(), 3);
}

// The window is started with the BOXSER setting as its capture source. The label formats a tap
// source as "tap" followed by its lines, comma-separated.
TEST(CaptureSourceWindow, TheStatusBarShowsTheSourceAndTheDialogChangesIt) {
  WindowRig rig({"BOXSER=tap:TX1=/dev/ttyUSB0,RX1=/dev/ttyUSB1"});
  ASSERT_TRUE(rig.Active);
  auto* label = rig.Find<QLabel>("LabelCaptureSource");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->text(), "Capture source: tap TX1=/dev/ttyUSB0, RX1=/dev/ttyUSB1");

  // Option > Capture Source...: the dialog opens on the name in use; a remote box chosen.
  QAction* action = rig.Action("ActionCaptureSource");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), "Capture Source...");
  bool seen = false;
  // action->trigger() runs the modal dialog in its own event loop. A zero-delay timer fires inside
  // that loop, so the lambda can drive the dialog; seen proves it ran.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TDialogCaptureSource*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    seen = true;
    EXPECT_TRUE(d->Radio(K::cskTap)->isChecked());
    EXPECT_EQ(d->ComboTap(1)->currentText(), "/dev/ttyUSB1");
    Choose(*d, {K::cskRemote, {"192.168.1.20"}, 6000});
    d->ButtonOk()->click();
  });
  action->trigger();
  ASSERT_TRUE(seen);
  // OK stores the built name as the box serial, and the status label is rewritten for the remote
  // box.
  EXPECT_EQ(app_const::BoxSerial(), "tcp:192.168.1.20:6000");
  EXPECT_EQ(label->text(), "Capture source: remote box 192.168.1.20:6000");

  // Cancel changes nothing.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TDialogCaptureSource*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    Choose(*d, {K::cskSim, {"flood"}});
    // Rejecting after changing the choices must leave the stored serial untouched.
    d->reject();
  });
  action->trigger();
  EXPECT_EQ(app_const::BoxSerial(), "tcp:192.168.1.20:6000");
}

TEST(CaptureSourceWindow, AFailedConnectionNamesThePortItTried) {
  // Nothing listens on port 1 of the loopback address: the message names the remote box.
  ModalResponder responder;
  WindowRig rig({"BOXSER=tcp:127.0.0.1:1", "START=1"});
  // The test waits both for a message and for the connection attempt to finish, so that no later
  // message can be missed.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !responder.Texts.empty() && !rig.Form->ConnectPending(); }, kWaitMs));
  // Exactly one message for the single failed attempt.
  ASSERT_EQ(responder.Texts.size(), 1u);
  // The message begins with a fixed first line, then the source name followed by a colon and the
  // connection error.
  EXPECT_TRUE(
      responder.Texts[0].startsWith(QString::fromUtf8("SVボックスに接続出来ません\ntcp:127.0.0.1:1: ")))
      << responder.Texts[0].toStdString();
  EXPECT_TRUE(responder.Texts[0].contains("cannot connect to 127.0.0.1:1"))
      << responder.Texts[0].toStdString();
}

}  // namespace ix::test
