// The search bar against the real search and data threads: the selector's conversion of the
// box text, Return and Shift+Return in the box, F3, the wrap-around question and the key
// release that answered it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <mutex>

#include "MainWindowSupport.h"
#include "base/IxRequestId.h"
#include "capture/IxRawData.h"
#include "view/IxViewManager.h"

namespace ix {
namespace {

using test::ModalResponder;
using test::WindowRig;

constexpr int kWaitMs = 10000;

TEST(SearchBar, SelectorConvertsTheBoxText) {
  WindowRig rig;
  ModalResponder responder;
  QLineEdit* box = rig.Find<QLineEdit>("edSearchText");
  QComboBox* type = rig.Find<QComboBox>("cmbTextHex");
  ASSERT_EQ(type->currentIndex(), 0);
  box->setText("AB");
  type->setCurrentIndex(1);
  EXPECT_EQ(box->text(), "41 42");
  type->setCurrentIndex(0);
  EXPECT_EQ(box->text(), "AB");
  type->setCurrentIndex(2);  // TimeStamp shows the hexadecimal form of the text
  EXPECT_EQ(box->text(), "41 42");
  type->setCurrentIndex(1);
  box->setText("41 4G");
  type->setCurrentIndex(0);  // not hexadecimal: the conversion error, the box as it was
  EXPECT_EQ(box->text(), "41 4G");
  EXPECT_EQ(responder.Texts.size(), 1u);
}

class SearchRig : public ::testing::Test {
 protected:
  void SetUp() override {
    // Data bytes "xxABxxABxx" on RX1.
    const QString cap = rig.Dir.filePath("ab.svdat");
    QFile f(cap);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (char c : std::string("xxABxxABxx")) f.write(QByteArray().append(c).append(char(0x01)));
    f.close();
    PostDataRequest(NewMessage(rqLoadFile, cap.toStdString()));
    // Rebuilding the view (the window applied its view options at start, before the file was
    // loaded) empties the highlights; the search must start after it. The data thread lowers
    // the flag as its rebuild stage begins, and serves requests posted from then on only after
    // that stage: a selection such a request sets shows that the rebuild is over.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Vm().ViewRawData().Count() == 10 && !Vm().ViewOption().Modified(); }, kWaitMs));
    PostDataRequest(NewMessage(rqGotoHit, 9, 9));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const auto s = Vm().ViewRawData().Selection();
          return s.X == 9 && s.Y == 9;
        },
        kWaitMs));
    ASSERT_FALSE(Vm().ViewOption().Modified());
    box = rig.Find<QLineEdit>("edSearchText");
    box->setFocus();
    QTest::keyClicks(box, "AB");
  }
  TIxViewManager& Vm() { return rig.Form->DataThread().ViewManager(); }
  bool SelectedAt(int32_t first, int32_t last) {
    return QTest::qWaitFor(
        [&] {
          const auto s = Vm().ViewRawData().Selection();
          return s.X == first && s.Y == last;
        },
        kWaitMs);
  }
  WindowRig rig;
  ModalResponder responder;
  QLineEdit* box = nullptr;
};

TEST_F(SearchRig, ReturnStepsForwardWrapsOnYesAndSwallowsTheAnsweringKey) {
  responder.Answer = QMessageBox::Yes;
  QTest::keyClick(box, Qt::Key_Return);
  ASSERT_TRUE(SelectedAt(2, 3));
  QTest::keyClick(rig.Form.get(), Qt::Key_F3);
  ASSERT_TRUE(SelectedAt(6, 7));
  QTest::keyClick(box, Qt::Key_Return);  // no further hit: the question, Yes starts at the top
  ASSERT_TRUE(QTest::qWaitFor([&] { return responder.Texts.size() == 1; }, kWaitMs));
  EXPECT_EQ(responder.Texts[0], QString::fromUtf8("ファイルの先頭から検索を始めますか"));
  ASSERT_TRUE(SelectedAt(2, 3));
  EXPECT_TRUE(rig.Form->BlockKey());
  QTest::keyClick(box, Qt::Key_Return);  // its release is the one that answered: ignored
  EXPECT_FALSE(rig.Form->BlockKey());
  QTest::qWait(300);
  EXPECT_TRUE(SelectedAt(2, 3));
  EXPECT_EQ(responder.Texts.size(), 1u);
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_TRUE(SelectedAt(6, 7));
}

TEST_F(SearchRig, ShiftReturnStepsBackAndNoLeavesTheHit) {
  responder.Answer = QMessageBox::No;
  rig.Find<QCheckBox>("chkSearchTop")->setChecked(true);
  QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);  // from the end, backwards
  ASSERT_TRUE(SelectedAt(6, 7));
  EXPECT_FALSE(rig.Find<QCheckBox>("chkSearchTop")->isChecked());
  QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
  ASSERT_TRUE(SelectedAt(2, 3));
  QTest::keyClick(rig.Form.get(), Qt::Key_F3, Qt::ShiftModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return responder.Texts.size() == 1; }, kWaitMs));
  EXPECT_EQ(responder.Texts[0], QString::fromUtf8("ファイルの末尾から検索を始めますか？"));
  EXPECT_FALSE(rig.Form->BlockKey());
  QTest::qWait(200);
  EXPECT_TRUE(SelectedAt(2, 3));
  // The hit words are marked in the view store: first 3, inside 1, last 5.
  EXPECT_EQ(Vm().ViewRawData().Highlight(2), 3);
  EXPECT_EQ(Vm().ViewRawData().Highlight(3), 5);
}

}  // namespace
}  // namespace ix
