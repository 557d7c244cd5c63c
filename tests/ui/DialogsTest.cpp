// The six dialogs on their own, with the window's side played by a small fake: its view
// actions edit the staging options and post the apply requests as the window's commands do,
// and every posted request lands in a queue the test reads.
#include <gtest/gtest.h>
#include <unistd.h>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base/IxError.h"
#include "base/IxRequestId.h"
#include "base/app_const.h"
#include "comm/IxCommOption.h"
#include "storage/IxOption.h"
#include "threads/IxMessage.h"
#include "ui/IxDialogs.h"

namespace ix {
namespace {

// Catches every request posted while it lives; `handle` plays the data thread for each.
class RequestLog {
 public:
  // The constructor installs this log's queue as the global data-request queue, so every
  // PostDataRequest from the dialogs or the fake window lands here. The destructor puts back null
  // before FQueue is destroyed, so nothing can be posted into a freed queue.
  RequestLog() : FQueue(NewDataRequestQueue()) { SetDataRequestQueue(FQueue.get()); }
  ~RequestLog() { SetDataRequestQueue(nullptr); }
  // IDs posted since the last call, each handled in order.
  std::vector<int32_t> Take() {
    std::vector<int32_t> ids;
    // Pop yields an empty pointer once the queue is drained, which ends the loop; IDs come back in
    // posting order.
    while (auto m = FQueue->Pop()) {
      ids.push_back(m->ID);
      if (handle) handle(m->ID);
    }
    return ids;
  }
  // Optional: left empty, Take only collects IDs; the view-settings fixture sets it to copy
  // staging into live.
  std::function<void(int32_t)> handle;

 private:
  std::unique_ptr<TIxMessageQueue> FQueue;
};

// The window's view commands behind the actions the view-settings dialog is bound to.
class FakeWindow {
 public:
  // Each action made by `view` is checkable and owned by FOwner. Its trigger runs the setter and
  // then always posts rqApplyViewOption, even when the value did not change.
  FakeWindow() {
    auto view = [this](const char* name, std::function<void(bool)> set) {
      auto* a = new QAction(QString::fromLatin1(name), &FOwner);
      a->setCheckable(true);
      QObject::connect(a, &QAction::triggered, [set](bool checked) {
        set(checked);
        PostDataRequest(NewMessage(rqApplyViewOption));
      });
      return a;
    };
    // The setters capture `v` by reference into `staging`. FOwner is declared after `staging`, so
    // it is destroyed first and takes the actions and their lambdas with it.
    TIxViewOption& v = staging.ViewOption();
    actions.VisibleCH1 = view("Visible CH1", [&v](bool c) { v.SetChannelVisible(0, c); });
    actions.VisibleCH2 = view("Visible CH2", [&v](bool c) { v.SetChannelVisible(1, c); });
    actions.VisibleTimeStamp = view("Visible TimeStamp", [&v](bool c) { v.SetTimeStampVisible(c); });
    actions.VisibleChInfo = view("Visible CH Info", [&v](bool c) { v.SetChInfoVisible(c); });
    actions.VisibleLineStatus = view("Visible LineStatus", [&v](bool c) { v.SetLineStatusVisible(c); });
    actions.VisibleIdle = view("Visible Idle", [&v](bool c) { v.SetIdleVisible(c); });
    // The six line-status bit actions do nothing while VisibleLineStatus is unchecked: no bit is
    // set and nothing is posted.
    for (int i = 0; i < 6; ++i) {
      auto* a = new QAction(QStringLiteral("Visible bit %1").arg(i), &FOwner);
      a->setCheckable(true);
      QObject::connect(a, &QAction::triggered, [this, i, &v](bool c) {
        if (!actions.VisibleLineStatus->isChecked()) return;
        v.SetLineStatusBitVisible(i, c);
        PostDataRequest(NewMessage(rqApplyViewOption));
      });
      actions.VisibleLineStatusBit[static_cast<size_t>(i)] = a;
    }
    // The six new-line actions form an exclusive group, with index m cast to TNewLineMode. Only
    // nlmLineChanged selects the single-line row mode; every other mode selects parallel rows.
    // They are built with `view`, so each one posts rqApplyViewOption.
    auto* newline = new QActionGroup(&FOwner);
    for (int m = 0; m < 6; ++m) {
      auto* a = view("NewLine", [&v, m](bool) {
        v.SetNewLineMode(static_cast<TNewLineMode>(m));
        v.SetViewRowMode(m == static_cast<int>(TNewLineMode::nlmLineChanged) ? TViewRowMode::vrmSingleLine
                                                                             : TViewRowMode::vrmParallel);
      });
      newline->addAction(a);
      actions.NewLine[static_cast<size_t>(m)] = a;
    }
    // A decode trigger first copies live's draw option over staging's and clears its flag, then
    // sets the mode. It posts rqApplyDrawOption only if Modified() reports a change after that.
    // Choosing the mode live already holds posts nothing.
    auto* decode = new QActionGroup(&FOwner);
    for (int m = 0; m < 5; ++m) {
      auto* a = new QAction(QStringLiteral("Decode %1").arg(m), &FOwner);
      a->setCheckable(true);
      QObject::connect(a, &QAction::triggered, [this, m](bool) {
        TIxDrawOption& d = staging.DrawOption();
        d.Assign(live.DrawOption());
        d.SetModified(false);
        d.SetViewDecodeMode(static_cast<TViewDecodeMode>(m));
        if (d.Modified()) PostDataRequest(NewMessage(rqApplyDrawOption));
      });
      decode->addAction(a);
      actions.Decode[static_cast<size_t>(m)] = a;
    }
    // This only records the value, so the test can read whether the dialog passed the mini-hex
    // state on.
    actions.UpdateDrawMiniHex = [this](bool value) { mini_hex_box = value; };

    // As at window start: the switches follow the options, the radio groups the modes.
    actions.VisibleCH1->setChecked(v.GetChannelVisible(0));
    // setChecked emits toggled but not triggered, so this start-up sync neither runs the setters
    // nor posts any request.
    actions.VisibleCH2->setChecked(v.GetChannelVisible(1));
    actions.VisibleTimeStamp->setChecked(v.TimeStampVisible());
    actions.VisibleChInfo->setChecked(v.ChInfoVisible());
    actions.VisibleLineStatus->setChecked(v.LineStatusVisible());
    actions.VisibleIdle->setChecked(v.IdleVisible());
    actions.NewLine[static_cast<size_t>(v.NewLineMode())]->setChecked(true);
    actions.Decode[static_cast<size_t>(staging.DrawOption().ViewDecodeMode())]->setChecked(true);
    // Clears the modified flags, so each test starts from an unmodified staging.
    staging.SetModified(false);
  }

  // `staging` is what the dialogs and actions edit; `live` stands for the data thread's copy,
  // filled only by a RequestLog handler.
  TIxOption staging;
  TIxOption live;
  TIxViewSettingsActions actions;
  bool mini_hex_box = false;

 private:
  // Parent of every action and action group, which are deleted along with the fake.
  QObject FOwner;
};

// Runs `during` once the modal dialog `dlg` is up; `during` must close it.
template <typename Run>
auto WhileModal(QDialog& dlg, std::function<void()> during, Run run) {
  QTimer::singleShot(0, &dlg, [&dlg, during] {
    ASSERT_EQ(QApplication::activeModalWidget(), &dlg);
    during();
  });
  return run();
}

// setText does not emit editingFinished, so the signal is emitted by hand to act like the user
// leaving the field.
void Commit(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  emit edit->editingFinished();
}

// The switch captioned `text`, found as a user finds it: by its caption.
QCheckBox* SwitchNamed(const QWidget& parent, const QString& text) {
  for (QCheckBox* c : parent.findChildren<QCheckBox*>())
    if (c->text() == text) return c;
  return nullptr;
}

QStringList Items(const QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

// --- Channel settings -------------------------------------------------------------------

TEST(DialogConfigCh, OffersTheRatesOfEachChannelInOrderAndNever460800) {
  struct Case {
    int ch;
    int count;
    bool ch2_rates;
  };
  TDialogConfigCh dlg;
  TIxCommOption opt;  // 9600-8-N-1
  for (const Case& c : {Case{1, 41, false}, Case{2, 44, true}}) {
    SCOPED_TRACE(c.ch);
    dlg.Init(c.ch, opt);
    const QStringList items = Items(dlg.cmbSpeed());
    EXPECT_EQ(items.size(), c.count);
    EXPECT_EQ(items.first(), "50");
    EXPECT_EQ(items.last(), "230400");
    EXPECT_FALSE(items.contains("460800"));
    for (const char* r : {"48000", "72000", "128000"}) EXPECT_EQ(items.contains(r), c.ch2_rates) << r;
    // On channel 1, 50000 comes right after 46000. On channel 2, exactly one other rate lies
    // between them.
    EXPECT_EQ(items.indexOf("46000") + (c.ch2_rates ? 2 : 1), items.indexOf("50000"));
    EXPECT_EQ(dlg.cmbSpeed()->maxVisibleItems(), 16);
  }
}

TEST(DialogConfigCh, OpensWithTheChannelsValuesAndWritesTheChoiceBack) {
  TDialogConfigCh dlg;
  TIxCommOption opt;
  // Init's channel argument reads as one-based here (1 gives "CH1"). Execute(1, ...) below shows
  // "CH2", so Execute's argument reads as zero-based.
  dlg.Init(1, opt);
  EXPECT_EQ(dlg.windowTitle(), "CH1 Settings");
  EXPECT_EQ(dlg.Label1()->text(), "CH1");
  EXPECT_EQ(dlg.cmbSpeed()->currentText(), "9600");
  EXPECT_EQ(dlg.cmbDataLen()->currentText(), "8");
  EXPECT_EQ(dlg.cmbParity()->currentText(), "None");
  EXPECT_EQ(dlg.cmbStopLen()->currentText(), "1");

  TIxCommOption ch2;
  ch2.SetParity(TCommParity::cptOdd);
  const bool ok = WhileModal(
      dlg,
      [&] {
        EXPECT_EQ(dlg.windowTitle(), "CH2 Settings");
        EXPECT_EQ(dlg.cmbParity()->currentText(), "Odd");
        dlg.cmbSpeed()->setCurrentText("128000");
        dlg.cmbDataLen()->setCurrentText("7");
        // Index 2 of the parity list comes out as "E" in the option text expected below.
        dlg.cmbParity()->setCurrentIndex(2);
        dlg.cmbStopLen()->setCurrentText("2");
        dlg.ButtonOk()->click();
      },
      [&] { return dlg.Execute(1, ch2); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(ch2.GetText(), "128000-7-E-2");
  // Ok writes all four choices into the option and marks it modified.
  EXPECT_TRUE(ch2.Modified());

  // Cancel discards the 300 choice and returns false. Modified then reads false, so the flag left
  // by the previous Ok does not survive this call.
  const bool cancelled = WhileModal(
      dlg,
      [&] {
        dlg.cmbSpeed()->setCurrentText("300");
        dlg.ButtonCancel()->click();
      },
      [&] { return dlg.Execute(1, ch2); });
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(ch2.GetText(), "128000-7-E-2");
  EXPECT_FALSE(ch2.Modified());
}

// Each stored value is missing from the dialog's lists, so Execute throws TIxError before exec and
// no WhileModal is needed. Example: Execute(0, ...) is channel 1, whose list lacks 48000, a rate
// the first test shows only on channel 2.
TEST(DialogConfigCh, AStoredValueOutsideTheListsFailsBeforeTheDialogOpens) {
  struct Case {
    std::function<void(TIxCommOption&)> set;
    const char* message;
  };
  const std::vector<Case> cases = {
      {[](TIxCommOption& o) { o.SetSpeed(48000); }, "48000が見つかりません"},
      {[](TIxCommOption& o) { o.SetSpeed(460800); }, "460800が見つかりません"},
      {[](TIxCommOption& o) { o.SetDataLength(6); }, "6が見つかりません"},
      {[](TIxCommOption& o) { o.SetStopBit(3); }, "3が見つかりません"},
  };
  TDialogConfigCh dlg;
  for (const Case& c : cases) {
    TIxCommOption opt;
    c.set(opt);
    const std::string before = opt.GetText();
    try {
      dlg.Execute(0, opt);  // would block if it opened
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const TIxError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // A failed Execute leaves the option text unchanged and the dialog hidden.
    EXPECT_EQ(opt.GetText(), before);
    EXPECT_FALSE(dlg.isVisible());
  }
}

// --- View settings ----------------------------------------------------------------------

class DialogViewSettingsTest : public ::testing::Test {
 protected:
  DialogViewSettingsTest() {
    // The data thread takes the staging options over when it handles an apply request.
    log.handle = [this](int32_t id) {
      // The handler copies one group per request ID, like the data thread adopting the staging
      // options.
      if (id == rqApplyViewOption) win.live.ViewOption().Assign(win.staging.ViewOption());
      if (id == rqApplyDrawOption) win.live.DrawOption().Assign(win.staging.DrawOption());
    };
  }

  RequestLog log;
  FakeWindow win;
  // Members are built in declaration order. The log's queue is installed before anything can post,
  // and `win` exists before the dialog takes references to its staging and actions.
  TDialogViewSettings dlg{win.staging, win.actions};

  // The Execute callback receives the width it applies. `horz` is written only when that callback
  // runs, so -1 means it was never called.
  int ExecuteAnd(std::function<void()> during, int32_t* horz = nullptr) {
    return WhileModal(dlg, std::move(during), [&] {
      return dlg.Execute([horz](int32_t m) {
        if (horz) *horz = m;
      });
    });
  }
};

TEST_F(DialogViewSettingsTest, ClosingUntouchedPostsNothing) {
  int32_t horz = -1;
  EXPECT_EQ(ExecuteAnd([&] { dlg.ButtonClose()->click(); }, &horz), QDialog::Accepted);
  EXPECT_EQ(log.Take(), std::vector<int32_t>{});
  EXPECT_EQ(horz, -1);
  EXPECT_EQ(dlg.windowTitle(), "View Settings");
}

// Five clicks post three view requests (CH1, time stamp, new line) and two draw requests (decode,
// mini hex). NewLine[1] is checked after the nlmCR radio is clicked, so the dialog drives the
// window's action of that index.
TEST_F(DialogViewSettingsTest, ControlsApplyAtOnceAndResetAppliesOneRequestPerGroup) {
  const TIxViewOption& v = win.staging.ViewOption();
  const TIxDrawOption& d = win.staging.DrawOption();
  ExecuteAnd([&] {
    EXPECT_TRUE(dlg.SwitchCH1()->isChecked());
    dlg.SwitchCH1()->click();
    dlg.SwitchTimeStamp()->click();
    dlg.RadioNewLine(static_cast<int>(TNewLineMode::nlmCR))->click();
    dlg.RadioDecode(static_cast<int>(TViewDecodeMode::vdmAscii))->click();
    dlg.CheckMiniHex()->click();
    EXPECT_EQ(log.Take(), (std::vector<int32_t>{rqApplyViewOption, rqApplyViewOption, rqApplyViewOption,
                                                rqApplyDrawOption, rqApplyDrawOption}));
    EXPECT_FALSE(v.GetChannelVisible(0));
    EXPECT_FALSE(v.TimeStampVisible());
    EXPECT_EQ(v.NewLineMode(), TNewLineMode::nlmCR);
    EXPECT_EQ(d.ViewDecodeMode(), TViewDecodeMode::vdmAscii);
    EXPECT_TRUE(d.DrawMiniHex());
    EXPECT_TRUE(win.mini_hex_box);
    EXPECT_TRUE(win.actions.NewLine[1]->isChecked());

    // Reset restores the defaults and posts one request per group that differed, not one per
    // control: five changes give two requests.
    dlg.ButtonReset()->click();
    EXPECT_EQ(log.Take(), (std::vector<int32_t>{rqApplyViewOption, rqApplyDrawOption}));
    EXPECT_TRUE(v.GetChannelVisible(0));
    EXPECT_TRUE(v.TimeStampVisible());
    EXPECT_EQ(v.NewLineMode(), TNewLineMode::nlmWidth);
    EXPECT_EQ(d.ViewDecodeMode(), TViewDecodeMode::vdmHex);
    EXPECT_FALSE(d.DrawMiniHex());
    EXPECT_FALSE(win.mini_hex_box);
    EXPECT_TRUE(dlg.SwitchCH1()->isChecked());
    EXPECT_TRUE(dlg.RadioNewLine(0)->isChecked());
    EXPECT_TRUE(dlg.RadioDecode(static_cast<int>(TViewDecodeMode::vdmHex))->isChecked());
    EXPECT_EQ(MutedRequest(), 0);

    // With everything already at its defaults, Reset finds no difference and posts nothing.
    dlg.ButtonReset()->click();  // nothing left to undo
    EXPECT_EQ(log.Take(), std::vector<int32_t>{});
    dlg.ButtonClose()->click();
  });
  // Closing after the Reset posts nothing more either.
  EXPECT_EQ(log.Take(), std::vector<int32_t>{});
}

TEST_F(DialogViewSettingsTest, OnlyOneGroupChangedGivesOnlyItsRequest) {
  ExecuteAnd([&] {
    dlg.SwitchIdle()->click();
    // Discards the request posted by the Idle click itself, so only Reset's request is counted.
    log.Take();
    dlg.ButtonReset()->click();
    EXPECT_EQ(log.Take(), std::vector<int32_t>{rqApplyViewOption});
    EXPECT_TRUE(win.staging.ViewOption().IdleVisible());
    dlg.ButtonClose()->click();
  });
}

TEST_F(DialogViewSettingsTest, WidthIsCommittedOnValidationAndAppliedOnClose) {
  struct Case {
    const char* text;
    int32_t width;
    bool posted;
  };
  for (const Case& c :
       {Case{"20000", 8192, true}, Case{"abc", 16, false}, Case{"3", 8, true}, Case{" 40 ", 40, true}}) {
    SCOPED_TRACE(c.text);
    win.staging.ViewOption().SetNewLineWidth(16);
    int32_t horz = -1;
    ExecuteAnd(
        [&] {
          Commit(dlg.edWidth(), QString::fromLatin1(c.text));
          EXPECT_EQ(win.staging.ViewOption().NewLineWidth(), c.width);
          EXPECT_EQ(log.Take(), std::vector<int32_t>{});  // nothing until the dialog closes
          dlg.ButtonClose()->click();
        },
        &horz);
    EXPECT_EQ(log.Take(), c.posted ? std::vector<int32_t>{rqApplyViewOption} : std::vector<int32_t>{});
    EXPECT_EQ(horz, c.posted ? c.width : -1);
  }
}

TEST_F(DialogViewSettingsTest, CodeAndThresholdApplyOnlyWhileTheirModeIsOn) {
  TIxViewOption& v = win.staging.ViewOption();
  // In width mode, a valid code is stored but not posted, and an invalid one keeps the previous
  // code.
  ExecuteAnd([&] {
    // Width mode: the code stays in the staging options.
    Commit(dlg.edCode(), "13");
    EXPECT_EQ(v.NewLineCodeString(), "13");
    EXPECT_EQ(log.Take(), std::vector<int32_t>{});
    Commit(dlg.edCode(), "xyz");
    EXPECT_EQ(v.NewLineCodeString(), "13");
    dlg.RadioNewLine(static_cast<int>(TNewLineMode::nlmCode))->click();
    // Drops the request posted by the code radio, so the next Take shows only what the edit posts.
    log.Take();
    Commit(dlg.edCode(), "0x0D");
    EXPECT_EQ(log.Take(), std::vector<int32_t>{rqApplyViewOption});
    EXPECT_TRUE(dlg.RadioNewLine(static_cast<int>(TNewLineMode::nlmCode))->isChecked());
    // Committing the code it already holds posts nothing.
    Commit(dlg.edCode(), "0x0D");  // unchanged
    EXPECT_EQ(log.Take(), std::vector<int32_t>{});

    // Idle shown: a new threshold is applied at once and idle stays shown.
    Commit(dlg.edIdleThreshold(), "250");
    EXPECT_EQ(v.IdleVisibleThreshold(), 250);
    EXPECT_EQ(log.Take(), std::vector<int32_t>{rqApplyViewOption});
    EXPECT_TRUE(v.IdleVisible());
    EXPECT_TRUE(dlg.SwitchIdle()->isChecked());
    // A threshold above the maximum is clamped to kMaxIdleVisibleThreshold.
    Commit(dlg.edIdleThreshold(), "9999999");
    EXPECT_EQ(v.IdleVisibleThreshold(), TIxViewOption::kMaxIdleVisibleThreshold);
    log.Take();
    // This click hides idle, after which a new threshold is stored without a post and "soon" is
    // refused.
    dlg.SwitchIdle()->click();
    log.Take();
    Commit(dlg.edIdleThreshold(), "7");
    EXPECT_EQ(v.IdleVisibleThreshold(), 7);
    EXPECT_EQ(log.Take(), std::vector<int32_t>{});
    Commit(dlg.edIdleThreshold(), "soon");
    EXPECT_EQ(v.IdleVisibleThreshold(), 7);

    // Reset puts the boxes and the options back.
    dlg.ButtonReset()->click();
    EXPECT_EQ(dlg.edIdleThreshold()->text(), "2");
    EXPECT_EQ(dlg.edCode()->text(), "0x0A");
    EXPECT_EQ(v.IdleVisibleThreshold(), 2);
    EXPECT_EQ(v.NewLineCodeString(), "0x0A");
    EXPECT_EQ(v.NewLineMode(), TNewLineMode::nlmWidth);
    EXPECT_EQ(log.Take(), std::vector<int32_t>{rqApplyViewOption});
    dlg.ButtonClose()->click();
  });
}

TEST_F(DialogViewSettingsTest, EachLineStatusSwitchShowsAndSetsItsOwnLine) {
  TIxViewOption& v = win.staging.ViewOption();
  // Bit 3 is hidden and the flag is cleared, so the dialog opens on this state as if it were
  // stored. The DTR click below changes bit 2, so each caption maps to its own bit index.
  v.SetLineStatusBitVisible(3, false);  // DSR hidden, DTR shown
  win.staging.SetModified(false);
  ExecuteAnd([&] {
    QCheckBox* dsr = SwitchNamed(dlg, "DSR");
    QCheckBox* dtr = SwitchNamed(dlg, "DTR");
    ASSERT_NE(dtr, nullptr);
    EXPECT_EQ(dsr, dlg.SwitchLineStatusBit(3));
    EXPECT_FALSE(dsr->isChecked());
    EXPECT_TRUE(dtr->isChecked());
    dsr->click();
    EXPECT_TRUE(v.GetLineStatusBitVisible(3));
    EXPECT_TRUE(v.GetLineStatusBitVisible(2));
    dtr->click();
    EXPECT_FALSE(v.GetLineStatusBitVisible(2));
    EXPECT_TRUE(v.GetLineStatusBitVisible(3));
    dlg.ButtonClose()->click();
  });
}

// isVisible is true only while the dialog is shown, so both radios are checked inside the modal
// run.
TEST_F(DialogViewSettingsTest, UtfEightIsHiddenWhenShown) {
  ExecuteAnd([&] {
    EXPECT_FALSE(dlg.RadioDecode(static_cast<int>(TViewDecodeMode::vdmStringUTF8))->isVisible());
    EXPECT_TRUE(dlg.RadioDecode(static_cast<int>(TViewDecodeMode::vdmStringSJIS))->isVisible());
    dlg.ButtonClose()->click();
  });
}

// --- Record settings --------------------------------------------------------------------

TEST(DialogRecordSettings, ShowsTheIntervalAndSetsTheChosenOne) {
  TDialogRecordSettings dlg;
  EXPECT_EQ(dlg.windowTitle(), "Record Settings");
  // No interval is selected until the first Execute picks the item that matches the option (60
  // here).
  EXPECT_EQ(dlg.cmbTimeStampInterval()->currentIndex(), -1);
  TIxRecordOption live;  // 60
  bool changed = WhileModal(
      dlg,
      [&] {
        EXPECT_EQ(dlg.cmbTimeStampInterval()->currentText(), "Interval 60sec");
        dlg.cmbTimeStampInterval()->setCurrentIndex(0);
        dlg.ButtonOk()->click();
      },
      [&] { return dlg.Execute(live); });
  EXPECT_TRUE(changed);
  EXPECT_EQ(live.TimeStampInterval(), 1);
  // After Ok, the chosen interval is set and the option's flag reads false.
  EXPECT_FALSE(live.Modified());

  // Another interval keeps the last selection; Ok with it selected gives 1 again.
  live.SetTimeStampInterval(5);
  changed = WhileModal(
      dlg,
      [&] {
        EXPECT_EQ(dlg.cmbTimeStampInterval()->currentText(), "Interval 1sec");
        dlg.ButtonOk()->click();
      },
      [&] { return dlg.Execute(live); });
  EXPECT_TRUE(changed);
  EXPECT_EQ(live.TimeStampInterval(), 1);

  changed = WhileModal(
      dlg,
      [&] {
        dlg.cmbTimeStampInterval()->setCurrentIndex(1);
        dlg.ButtonCancel()->click();
      },
      [&] { return dlg.Execute(live); });
  // Cancel returns false and keeps the interval chosen by the earlier Ok.
  EXPECT_FALSE(changed);
  EXPECT_EQ(live.TimeStampInterval(), 1);

  // Nothing selected, nothing changes.
  TDialogRecordSettings fresh;
  TIxRecordOption odd;
  odd.SetTimeStampInterval(30);
  // A new dialog starts with index -1 and 30 selects no item, so Ok has no choice to write and
  // returns false.
  changed = WhileModal(
      fresh, [&] { fresh.ButtonOk()->click(); }, [&] { return fresh.Execute(odd); });
  EXPECT_FALSE(changed);
  EXPECT_EQ(odd.TimeStampInterval(), 30);
}

// --- About --------------------------------------------------------------------------------

class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};

TEST(DialogAbout, ShowsTheBoxIdentityAndCopiesSevenLines) {
  app_const::SetBoxSerial("BOX42");
  app_const::SetBoxHardwareType("DSV-2CH");
  // A version of 123 is shown as "1.23"; -1 below is shown as "-.--".
  app_const::SetBoxFirmwareVersion(123);
  TDialogAbout dlg;
  const QStringList expected = {"--------",      "Sentrova",     "BoxSerial BOX42", "Type DSV-2CH",
                                "FIRM VER 1.23", "APP VER 0.37", "--------"};
  EXPECT_EQ(dlg.InformationLines(), expected);
  EXPECT_EQ(dlg.LabelFirmVer()->text(), "FIRM VER 1.23");
  EXPECT_EQ(dlg.windowTitle(), "About");

  // The identity may change after creation; the copy takes the current one.
  app_const::SetBoxFirmwareVersion(-1);
  QApplication::clipboard()->clear();
  dlg.ButtonCopy()->click();
  // Splitting on newlines gives exactly seven parts, so the copied text has no trailing newline.
  const QStringList copied = QApplication::clipboard()->text().split('\n');
  ASSERT_EQ(copied.size(), 7);
  EXPECT_EQ(copied[0], "--------");
  EXPECT_EQ(copied[4], "FIRM VER -.--");
  EXPECT_EQ(copied[6], "--------");
  // The copy also refreshes the label from the current identity.
  EXPECT_EQ(dlg.LabelFirmVer()->text(), "FIRM VER -.--");
  // The identity setters are global, so serial and hardware type are put back for later tests.
  app_const::SetBoxSerial(app_const::kDefaultBoxSerial);
  app_const::SetBoxHardwareType(app_const::kUnknownHardwareType);
}

TEST(DialogAbout, ClickingTheAddressOpensItWithTheDesktopHandler) {
  UrlCatcher catcher;
  // Routes https links to the catcher instead of the desktop browser. The handler is unset before
  // the asserts, so a failed assert does not leave it installed.
  QDesktopServices::setUrlHandler("https", &catcher, "open");
  TDialogAbout dlg(QUrl("https://maker.example/sentrova"));
  dlg.show();
  EXPECT_EQ(dlg.LabelMakerUrl()->text(), "https://maker.example/sentrova");
  QTest::mouseClick(dlg.LabelMakerUrl(), Qt::LeftButton);
  QDesktopServices::unsetUrlHandler("https");
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls[0], QUrl("https://maker.example/sentrova"));
}

TEST(DialogAbout, TheAddressComesFromTheSettingsFileOrTheDefault) {
  // The process id keeps the folder apart from other runs sharing the temp directory.
  const std::string dir = ::testing::TempDir() + "about_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string with = dir + "/with.ini", without = dir + "/without.ini";
  std::ofstream(with) << "[Misc]\nIniVersion=28\nMakerUrl=https://dorvani.example/jp\n";
  std::ofstream(without) << "[Misc]\nIniVersion=28\n";
  EXPECT_EQ(MakerUrlSetting(with), QUrl("https://dorvani.example/jp"));
  EXPECT_EQ(MakerUrlSetting(without), QUrl(kDefaultMakerUrl));
  EXPECT_EQ(MakerUrlSetting(dir + "/missing.ini"), QUrl(kDefaultMakerUrl));
  // The stream opens in truncating mode, so the file now holds only the invalid address and the
  // setting falls back to the default.
  std::ofstream(with) << "[Misc]\nMakerUrl=not a url\n";
  EXPECT_EQ(MakerUrlSetting(with), QUrl(kDefaultMakerUrl));
  std::filesystem::remove_all(dir);
}

// --- Yes/No -------------------------------------------------------------------------------

TEST(DialogYesNo, FocusStartsOnYesAndTheArrowsMoveIt) {
  TDialogYesNo dlg;
  dlg.Text1()->setText("ファイルの先頭から検索を始めますか");
  dlg.show();
  dlg.activateWindow();
  // Waits for the window to become active so the focus checks that follow mean something.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg, 15000));
  EXPECT_EQ(dlg.windowTitle(), "Confirmation");
  EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(dlg.ButtonYes()->hasFocus());
  QTest::keyClick(dlg.ButtonYes(), Qt::Key_Right);
  EXPECT_TRUE(dlg.ButtonNo()->hasFocus());
  QTest::keyClick(dlg.ButtonNo(), Qt::Key_Left);
  EXPECT_TRUE(dlg.ButtonYes()->hasFocus());
  dlg.hide();
}

TEST(DialogYesNo, AnswersFollowTheButtonsAndTheDefault) {
  TDialogYesNo dlg;
  struct Case {
    std::function<void()> answer;
    bool yes;
  };
  // One dialog serves all four cases; Return answering yes shows Yes is the default button.
  const std::vector<Case> cases = {
      {[&] { dlg.ButtonYes()->click(); }, true},
      {[&] { dlg.ButtonNo()->click(); }, false},
      {[&] { QTest::keyClick(&dlg, Qt::Key_Return); }, true},
      {[&] { QTest::keyClick(&dlg, Qt::Key_Escape); }, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const bool yes = WhileModal(
        dlg,
        [&] {
          EXPECT_EQ(dlg.Text1()->text(), "Search again?");
          cases[i].answer();
        },
        [&] { return dlg.Ask("Search again?"); });
    EXPECT_EQ(yes, cases[i].yes);
  }
}

// --- Long record, and the set of six -----------------------------------------------------

TEST(FormConfgLongRecord, KeepsItsValuesWithinTheSpinBoxLimits) {
  TFormConfgLongRecord dlg;
  EXPECT_EQ(dlg.windowTitle(), "Config LongRecord");
  EXPECT_EQ(dlg.MaxFileSize(), 1000000);
  EXPECT_EQ(dlg.MaxLine(), 1);
  // The setters clamp to the spin box limits: 20000000 becomes 16000000 and 0 becomes 1. A single
  // stepDown from 16000000 reaches 15000000, a step of 1000000.
  dlg.SetMaxFileSize(20000000);
  dlg.SetMaxLine(0);
  EXPECT_EQ(dlg.MaxFileSize(), 16000000);
  EXPECT_EQ(dlg.MaxLine(), 1);
  dlg.spinMaxFileSize()->stepDown();
  EXPECT_EQ(dlg.MaxFileSize(), 15000000);
}

TEST(Dialogs, AllButTheLongRecordDialogStayAboveTheWindow) {
  FakeWindow win;
  QWidget window;
  // TIxDialogs is built on the fake's staging and actions; the check below expects five dialogs
  // parented to the window and the long-record form parentless.
  TIxDialogs dialogs(&window, win.staging, win.actions);
  for (QDialog* d : std::initializer_list<QDialog*>{&dialogs.DialogConfigCh(), &dialogs.DialogAbout(),
                                                    &dialogs.DialogViewSettings(), &dialogs.DialogYesNo(),
                                                    &dialogs.DialogRecordSettings()})
    EXPECT_EQ(d->parentWidget(), &window) << d->windowTitle().toStdString();
  EXPECT_EQ(dialogs.FormConfgLongRecord().parentWidget(), nullptr);
}

}  // namespace
}  // namespace ix

#include "DialogsTest.moc"
