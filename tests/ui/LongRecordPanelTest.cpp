// The long-record panel in the real window: File > Open Long Record... lists a folder's files
// with their time ranges, Find in folder finds across the files on its worker (one hit cut by
// a rotation) with a determinate progress bar, and choosing a hit loads the stretch around it
// with the hit selected and its line scrolled into view.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <fstream>

#include "capture/IxRawData.h"
#include "ui/IxLongRecordPanel.h"
#include "ui/MainWindowSupport.h"
#include "view/IxViewManager.h"

namespace ix::test {
namespace {

constexpr int kWaitMs = 15000;
using G = TIxDSVDataGenerator;
using Words = std::vector<uint16_t>;

void WriteWords(const QString& path, const Words& words) {
  std::ofstream out(path.toStdString(), std::ios::binary);
  for (uint16_t w : words) out.put(static_cast<char>(w & 0xFF)).put(static_cast<char>(w >> 8));
}

Words Stamp(int h, int n, int s) {
  return {G::Gen_TimeStamp_y(26), G::Gen_TimeStamp_m(12), G::Gen_TimeStamp_d(13),
          G::Gen_TimeStamp_h(h),  G::Gen_TimeStamp_n(n),  G::Gen_TimeStamp_s(s)};
}

TEST(LongRecordPanel, ListsFindsAcrossFilesAndOpensTheStretchAroundAHit) {
  WindowRig rig;
  ASSERT_TRUE(rig.Active);
  const QString dir = rig.Dir.filePath("records");
  QDir().mkpath(dir);
  // 2000 lines of 16 "x" on TX1, then "ERR" cut by the rotation, then 2000 lines more.
  Words first = Stamp(9, 0, 0), second = Stamp(9, 30, 0);
  for (int i = 0; i < 16 * 2000; ++i) first.push_back(G::Gen_DATA(0, false, false, 'x'));
  first.push_back(G::Gen_DATA(1, false, false, 'E'));
  second.insert(second.begin(), {G::Gen_DATA(1, false, false, 'R'), G::Gen_DATA(1, false, false, 'R')});
  for (int i = 0; i < 16 * 2000; ++i) second.push_back(G::Gen_DATA(0, false, false, 'x'));
  WriteWords(dir + "/2026-12-13_09_00_00_000.SVDAT", first);
  WriteWords(dir + "/2026-12-13_09_30_00_000.SVDAT", second);
  WriteWords(dir + "/notes.txt", {0x0141});

  // The menu command asks for the folder.
  ModalResponder answerer;
  answerer.OnFileDialog = [&](QFileDialog* fd) {
    EXPECT_EQ(fd->objectName(), "OpenLongRecordDialog");
    ChooseFile(fd, dir);
  };
  rig.Action("ActionOpenLongRecord")->trigger();
  auto* panel = rig.Form->findChild<TIxLongRecordPanel*>("LongRecordPanel");
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return !panel->Busy() && panel->Files->topLevelItemCount() == 2 &&
               !panel->Files->topLevelItem(1)->text(1).startsWith("-");
      },
      kWaitMs));
  EXPECT_EQ(panel->Files->topLevelItem(0)->text(1), "2026-12-13 09:00:00");
  EXPECT_EQ(panel->Files->topLevelItem(1)->text(2), "2026-12-13 09:30:00");
  EXPECT_EQ(panel->TimeBar->Ranges().size(), 2u);
  EXPECT_TRUE(panel->StatusLabel->text().contains("skipped notes.txt"))
      << panel->StatusLabel->text().toStdString();

  panel->FindText->setText("ERR");
  panel->FindKind->setCurrentIndex(0);
  panel->FindButton->click();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !panel->Busy() && panel->Hits->topLevelItemCount() == 1; }, kWaitMs));
  EXPECT_EQ(panel->Progress->value(), panel->Progress->maximum());
  EXPECT_EQ(panel->StatusLabel->text(), "hits: 1");
  const QTreeWidgetItem* hit = panel->Hits->topLevelItem(0);
  EXPECT_EQ(hit->text(1), "2026-12-13_09_00_00_000.SVDAT");
  EXPECT_EQ(hit->text(2), QString::number(first.size() - 1));
  EXPECT_EQ(hit->text(0), "2026-12-13 09:00:00.000000");

  // Choosing it loads the stretch (here the whole folder fits) with the hit selected.
  panel->StretchWords = 20000;
  panel->OpenHit(0);
  TIxViewManager& vm = rig.Form->DataThread().ViewManager();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return vm.ViewRawData().Count() == 20000 && vm.ViewRawData().Selection().X == 10000; }, kWaitMs));
  EXPECT_EQ(vm.ViewRawData().Selection().Y, 10002);
  EXPECT_EQ(vm.ViewRawData().Data(10000), G::Gen_DATA(1, false, false, 'E'));
  QScrollBar* bar = rig.Find<QScrollBar>("ScrollBarVert");
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return bar->value() == vm.ViewData().SearchLineByRawIndex(10000); }, kWaitMs))
      << "bar " << bar->value() << " of " << bar->maximum() << ", line "
      << vm.ViewData().SearchLineByRawIndex(10000);
  EXPECT_GT(bar->value(), 0);
}

TEST(LongRecordPanel, AFolderThatCannotBeReadSaysSo) {
  WindowRig rig;
  ASSERT_TRUE(rig.Active);
  TIxLongRecordPanel* panel = rig.Form->OpenLongRecord(rig.Dir.filePath("missing"));
  EXPECT_EQ(panel->Files->topLevelItemCount(), 0);
  EXPECT_TRUE(panel->StatusLabel->text().contains("missing")) << panel->StatusLabel->text().toStdString();
  panel->FindText->setText("A");
  panel->FindButton->click();
  EXPECT_FALSE(panel->Busy());
}

}  // namespace
}  // namespace ix::test
