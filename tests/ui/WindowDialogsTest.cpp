// The dialogs and the print preview inside the real main window: the commands open them, the
// preview takes the view's place and gives the screen back, the wrap question is the Yes/No
// dialog, and a stored channel value the lists lack stops CH Settings with its message.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <fstream>

#include "base/IxRequestId.h"
#include "capture/IxRawData.h"
#include "render/IxDrawOption.h"
#include "render/IxRenderingOption.h"
#include "storage/IxOption.h"
#include "ui/IxDialogs.h"
#include "ui/IxPrintPreview.h"
#include "ui/MainWindowSupport.h"
#include "view/IxViewManager.h"

namespace ix::test {
namespace {

// Limit of a wait for a state: generous, for a busy machine.
constexpr int kWaitMs = 15000;

// Runs `during` once a modal dialog of type T is up.
template <class T>
void WhenModal(std::function<void(T*)> during) {
  QTimer::singleShot(0, [during] {
    auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    during(dlg);
  });
}

TEST(WindowDialogs, ThePreviewTakesTheViewsPlaceAndGivesTheScreenBack) {
  WindowRig rig;
  ASSERT_TRUE(rig.Active);
  TForm1& form = *rig.Form;
  TIxOption& live = form.DataThread().Option();
  // Two-row lines, 16 bytes each, from a capture of 400 lines.
  if (rig.Action("ActionVisibleLineStatus")->isChecked()) rig.Action("ActionVisibleLineStatus")->trigger();
  const std::string cap = rig.Dir.filePath("lines.svdat").toStdString();
  {
    std::ofstream out(cap, std::ios::binary);
    for (int i = 0; i < 16 * 400; ++i) {
      const uint16_t w = TIxDSVDataGenerator::Gen_DATA(0, false, false, static_cast<uint8_t>(i));
      out.put(static_cast<char>(w & 0xFF)).put(static_cast<char>(w >> 8));
    }
  }
  PostDataRequest(NewMessage(rqLoadFile, cap));
  QScrollBar* bar = rig.Find<QScrollBar>("ScrollBarVert");
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 300; }, 10000));
  bar->setValue(25);
  const TIxRenderingOption& ro = live.RenderingOption();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ro.ClientStartLineNo() == 25; }, kWaitMs));
  const int32_t width = ro.ClientWidth(), height = ro.ClientHeight();
  const float scale = ro.Scale();
  const TIxColor bg = live.DrawOption().ColorBG();

  TIxPrintPreview& preview = form.PrintPreview();
  EXPECT_EQ(rig.Find<QWidget>("LayoutPrintPreview"), &preview);
  rig.Action("ActionPreviewStart")->trigger();
  EXPECT_TRUE(preview.isVisible());
  EXPECT_TRUE(rig.Find<QWidget>("LayoutView")->isHidden());
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview.PaintBoxPreview()->isVisible(); }, kWaitMs));
  const TIxPageGeometry& g = preview.Geometry();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return ro.ClientWidth() == g.page_width && ro.Scale() == 2.4f; }, kWaitMs));
  const int32_t n = form.DataThread().LinesPerPage();
  const int32_t lines = form.DataThread().ViewManager().LinesCount();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return preview.LabelMaxPage()->text() == QString::number((lines + n - 1) / n); }, kWaitMs));
  preview.SpinBoxPreviewPage()->setValue(2);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ro.ClientStartLineNo() == n; }, kWaitMs));
  preview.chkBlack()->setChecked(true);

  rig.Action("ActionPreviewClose")->trigger();
  EXPECT_FALSE(preview.isVisible());
  EXPECT_FALSE(rig.Find<QWidget>("LayoutView")->isHidden());
  EXPECT_EQ(live.DrawOption().ColorBG(), bg);
  EXPECT_TRUE(form.DataThread().ViewManager().ViewRenderer().RenderBrokenLine());
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return ro.ClientWidth() == width && ro.ClientHeight() == height && ro.Scale() == scale &&
               ro.ClientStartLineNo() == 25;
      },
      kWaitMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return rig.Find<QWidget>("PaintBox1")->isVisible(); }, kWaitMs));
}

TEST(WindowDialogs, CommandsOpenTheirDialogs) {
  WindowRig rig;
  ASSERT_TRUE(rig.Active);
  TForm1& form = *rig.Form;

  bool about = false;
  WhenModal<TDialogAbout>([&](TDialogAbout* d) {
    about = true;
    d->ButtonClose()->click();
  });
  rig.Action("ActionAbout")->trigger();
  EXPECT_TRUE(about);

  int32_t interval = 0;
  WhenModal<TDialogRecordSettings>([&](TDialogRecordSettings* d) {
    d->cmbTimeStampInterval()->setCurrentIndex(0);
    d->ButtonOk()->click();
  });
  rig.Action("ActionRecordSettings")->trigger();
  interval = form.DataThread().Option().RecordOption().TimeStampInterval();
  EXPECT_EQ(interval, 1);

  WhenModal<TDialogConfigCh>([](TDialogConfigCh* d) {
    EXPECT_EQ(d->windowTitle(), "CH2 Settings");
    d->cmbSpeed()->setCurrentText("128000");
    d->ButtonOk()->click();
  });
  rig.Action("ActionConfigCh2")->trigger();
  EXPECT_EQ(form.DataThread().Option().CommOptions(1).Speed(), 128000);

  // View Settings: closing untouched posts nothing; a committed width is applied on Close.
  {
    RequestTap tap(form);
    WhenModal<TDialogViewSettings>([](TDialogViewSettings* d) { d->ButtonClose()->click(); });
    rig.Action("ActionViewSettings")->trigger();
    EXPECT_TRUE(tap.Taken().empty());
    WhenModal<TDialogViewSettings>([](TDialogViewSettings* d) {
      d->edWidth()->setText("20000");
      emit d->edWidth()->editingFinished();
      d->ButtonClose()->click();
    });
    rig.Action("ActionViewSettings")->trigger();
    EXPECT_EQ(tap.WithId(rqApplyViewOption).size(), 1u);
    EXPECT_EQ(rig.Find<QScrollBar>("ScrollBarHorz")->maximum(), 8192);
  }

  // CH1 cannot run 48000 baud: the command stops with the message and nothing opens.
  form.DataThread().Option().CommOptions(0).SetSpeed(48000);
  ModalResponder responder;
  rig.Action("ActionConfigCh1")->trigger();
  ASSERT_EQ(responder.Texts.size(), 1u);
  EXPECT_EQ(responder.Texts[0], QString::fromUtf8("48000が見つかりません"));

  // The search wrap question is the Yes/No dialog.
  WhenModal<TDialogYesNo>([](TDialogYesNo* d) {
    EXPECT_EQ(d->Text1()->text(), QString::fromUtf8("ファイルの先頭から検索を始めますか"));
    d->ButtonNo()->click();
  });
  form.find_start_top();
  EXPECT_FALSE(form.BlockKey());
  WhenModal<TDialogYesNo>([](TDialogYesNo* d) { d->ButtonYes()->click(); });
  form.find_start_top();
  EXPECT_TRUE(form.BlockKey());
}

}  // namespace
}  // namespace ix::test
