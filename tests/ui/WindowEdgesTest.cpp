// The window's rough edges as a user meets them: leaving the print preview (its button and
// Escape), the search box's key-up rule, the speed list's popup, the horizontal range after the
// preview, and the window's place and paper orientation kept between runs.
#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPrinter>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "base/IxIniFile.h"
#include "base/IxRequestId.h"
#include "capture/IxRawData.h"
#include "comm/IxCommOption.h"
#include "storage/IxOption.h"
#include "threads/IxUiBridge.h"
#include "ui/IxDialogConfigCh.h"
#include "ui/IxDialogYesNo.h"
#include "ui/IxPrintPreview.h"
#include "ui/IxWindowPlacement.h"
#include "ui/MainWindowSupport.h"
#include "view/IxViewOption.h"

namespace ix::test {
namespace {

// Limit of a wait for a state: generous, for a busy machine.
constexpr int kWaitMs = 15000;

// A capture of `lines` display lines of 16 data bytes on RX1.
std::string WriteLines(const QTemporaryDir& dir, int lines) {
  const std::string path = dir.filePath("lines.svdat").toStdString();
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < 16 * lines; ++i) {
    const uint16_t w = TIxDSVDataGenerator::Gen_DATA(0, false, false, static_cast<uint8_t>('A' + i % 16));
    out.put(static_cast<char>(w & 0xFF)).put(static_cast<char>(w >> 8));
  }
  return path;
}

QToolButton* ButtonOf(QWidget* parent, QAction* action) {
  for (auto* b : parent->findChildren<QToolButton*>())
    if (b->defaultAction() == action) return b;
  return nullptr;
}

bool OpenPreview(WindowRig& rig) {
  rig.Action("ActionPreviewStart")->trigger();
  return QTest::qWaitFor([&] { return rig.Form->PrintPreview().PaintBoxPreview()->isVisible(); }, kWaitMs);
}

bool ViewBack(WindowRig& rig) {
  return !rig.Form->PrintPreview().isVisible() &&
         QTest::qWaitFor([&] { return rig.Find<QWidget>("PaintBox1")->isVisible(); }, kWaitMs);
}

// --- Leaving the preview -----------------------------------------------------------------------

TEST(WindowEdges, ThePreviewClosesByItsCaptionedButtonOrByEscape) {
  WindowRig rig;
  ASSERT_TRUE(rig.Active);
  QAction* close = rig.Action("ActionPreviewClose");
  QToolButton* button = ButtonOf(rig.Form->PrintPreview().ToolPanel(), close);
  ASSERT_NE(button, nullptr);
  // The window enabled the action after the preview was built: the caption is still there.
  EXPECT_TRUE(close->isEnabled());
  EXPECT_EQ(button->text(), "Close Preview");
  EXPECT_EQ(close->shortcut(), QKeySequence(Qt::Key_Escape));

  // Escape while no preview is shown leaves the view alone: nothing is posted.
  {
    RequestTap tap(*rig.Form);
    QTest::keyClick(rig.Form.get(), Qt::Key_Escape);
    EXPECT_TRUE(tap.Taken().empty());
    EXPECT_FALSE(rig.Find<QWidget>("LayoutView")->isHidden());
  }

  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"button", [&] { QTest::mouseClick(button, Qt::LeftButton); }},
      {"escape", [&] { QTest::keyClick(rig.Form.get(), Qt::Key_Escape); }},
      {"escape from the page box",
       [&] {
         rig.Form->PrintPreview().SpinBoxPreviewPage()->setFocus();
         QTest::keyClick(rig.Form->PrintPreview().SpinBoxPreviewPage(), Qt::Key_Escape);
       }},
  };
  for (const auto& [name, leave] : ways) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(OpenPreview(rig));
    EXPECT_TRUE(button->isVisible());
    leave();
    EXPECT_TRUE(ViewBack(rig));
    EXPECT_FALSE(rig.Find<QWidget>("LayoutView")->isHidden());
  }
}

// --- The horizontal range after the preview ----------------------------------------------------

TEST(WindowEdges, ClosingThePreviewGivesTheHorizontalBarTheRangeOfTheView) {
  WindowRig rig;
  ASSERT_TRUE(rig.Active);
  TForm1& form = *rig.Form;
  PostDataRequest(NewMessage(rqLoadFile, WriteLines(rig.Dir, 100)));
  QScrollBar* vert = rig.Find<QScrollBar>("ScrollBarVert");
  QScrollBar* horz = rig.Find<QScrollBar>("ScrollBarHorz");
  ASSERT_TRUE(QTest::qWaitFor([&] { return vert->maximum() > 50; }, kWaitMs));
  QWidget* view = rig.Find<QWidget>("PaintBox1");
  const TIxOption& live = form.DataThread().Option();

  // The staging set outlives the window: the width it had goes back when the test ends.
  struct KeepWidth {
    int32_t width = StagingOption().ViewOption().NewLineWidth();
    ~KeepWidth() { StagingOption().ViewOption().SetNewLineWidth(width); }
  } keep;
  // A line width that fits the window, and one much wider.
  for (int32_t width : {16, 64}) {
    SCOPED_TRACE(width);
    StagingOption().ViewOption().SetNewLineWidth(width);
    PostDataRequest(NewMessage(rqApplyViewOption));
    const double columns = view->width() / static_cast<double>(live.DrawOption().Row1DataWidth());
    const int view_max = std::max(0, static_cast<int>(std::ceil(width - columns + 1)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return horz->maximum() == view_max; }, kWaitMs)) << horz->maximum();

    // At the largest print zoom fewer columns fit on the sheet: the bar got a larger range.
    ASSERT_TRUE(OpenPreview(rig));
    form.PrintPreview().SpinBoxPrintZoom()->setValue(150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return horz->maximum() > view_max; }, kWaitMs)) << horz->maximum();
    form.PrintPreview().SpinBoxPrintZoom()->setValue(100);
    rig.Action("ActionPreviewClose")->trigger();
    ASSERT_TRUE(ViewBack(rig));
    EXPECT_TRUE(QTest::qWaitFor([&] { return horz->maximum() == view_max; }, kWaitMs)) << horz->maximum();
  }
}

// --- The search box's key-up -------------------------------------------------------------------

TEST(WindowEdges, ASearchBoxKeyUpActsOnlyAfterItsKeyDownWentThere) {
  WindowRig rig;
  ASSERT_TRUE(rig.Active);
  ModalResponder responder;
  PostDataRequest(NewMessage(rqLoadFile, WriteLines(rig.Dir, 200)));
  QScrollBar* bar = rig.Find<QScrollBar>("ScrollBarVert");
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 100; }, kWaitMs));
  QLineEdit* box = rig.Find<QLineEdit>("edSearchText");
  QCheckBox* top = rig.Find<QCheckBox>("chkSearchTop");
  box->setFocus();
  QTest::keyClicks(box, "ABC");

  struct Case {
    Qt::Key key;
    std::function<bool()> acted;
  };
  // Return starts a new search, which unticks "Search Top"; it comes last as its hit scrolls.
  const std::vector<Case> cases = {
      {Qt::Key_Home, [&] { return bar->value() == 0; }},
      {Qt::Key_End, [&] { return bar->value() == bar->maximum(); }},
      {Qt::Key_Return, [&] { return !top->isChecked(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    bar->setValue(bar->maximum() / 2);
    top->setChecked(true);
    ASSERT_FALSE(c.acted());
    // The release of a key pressed elsewhere (a message box's Return) lands in the box.
    QTest::keyRelease(box, c.key);
    EXPECT_FALSE(c.acted());
    // A key pressed elsewhere, then the focus came back: still not the box's key.
    QTest::keyPress(box, c.key);
    rig.Find<QWidget>("cmbTextHex")->setFocus();
    box->setFocus();
    QTest::keyRelease(box, c.key);
    EXPECT_FALSE(c.acted());
    // Pressed and released in the box.
    QTest::keyClick(box, c.key);
    EXPECT_TRUE(c.acted());
  }
}

// --- The speed list ------------------------------------------------------------------------------

TEST(WindowEdges, TheSpeedListDropsDownSixteenRows) {
  TDialogConfigCh dlg;
  TIxCommOption opt;
  for (int ch : {1, 2}) {
    SCOPED_TRACE(ch);
    dlg.Init(ch, opt);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg, kWaitMs));
    QComboBox* speed = dlg.cmbSpeed();
    ASSERT_GT(speed->count(), 16);
    speed->showPopup();
    QAbstractItemView* list = speed->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, kWaitMs));
    // Rows shown whole, top to bottom.
    int whole_rows = 0;
    const int height = list->viewport()->height();
    for (int i = 0; i < speed->count(); ++i) {
      const QRect row = list->visualRect(speed->model()->index(i, 0));
      if (row.top() >= 0 && row.bottom() < height) ++whole_rows;
    }
    EXPECT_EQ(whole_rows, 16);
    speed->hidePopup();
    dlg.hide();
  }
}

// --- The Yes/No question's frame -----------------------------------------------------------------

TEST(WindowEdges, TheYesNoQuestionAsksForATitleOnlyAndKeepsItsSize) {
  TDialogYesNo dlg;
  dlg.Text1()->setText(QString::fromUtf8("ファイルの先頭から検索を始めますか"));
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg, kWaitMs));
  const Qt::WindowFlags flags = dlg.windowFlags();
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  for (Qt::WindowType button :
       {Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
        Qt::WindowCloseButtonHint, Qt::WindowContextHelpButtonHint, Qt::WindowFullscreenButtonHint})
    EXPECT_FALSE(flags & button) << button;
  // A window manager that keeps its buttons whatever the flags say still drops maximise for a
  // window that cannot be resized.
  EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
  EXPECT_EQ(dlg.size(), dlg.minimumSize());
  dlg.hide();
}

// --- The window's place between runs -------------------------------------------------------------

TEST(WindowPlacement, TheStoredPlaceIsUsedWhenItsTitleBarIsOnAScreen) {
  const QVector<QRect> screens = {QRect(0, 0, 1600, 1000), QRect(1600, 0, 1024, 768)};
  struct Case {
    QRect stored;
    QRect placed;
  };
  // clang-format off
  const Case cases[] = {
      {QRect(100, 80, 1200, 700),  QRect(100, 80, 1200, 700)},
      {QRect(1700, 20, 900, 600),  QRect(1700, 20, 900, 600)},    // on the second screen
      {QRect(-300, 10, 1200, 700), QRect(-300, 10, 1200, 700)},   // partly off, title reachable
      {QRect(2700, 20, 900, 600),  QRect()},                      // right of every screen
      {QRect(100, -900, 1200, 700), QRect()},                     // title above the screens
      {QRect(),                    QRect()},                      // nothing stored
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(PlaceOnScreens(c.stored, screens), c.placed) << c.stored.x();
}

// The sections and keys of a settings file, "Window" left out.
std::map<std::string, std::vector<std::string>> KeysOutsideWindow(const std::string& path) {
  const TIxIniFile ini(path);
  std::map<std::string, std::vector<std::string>> keys;
  for (const std::string& s : ini.ReadSections())
    if (s != "Window") keys[s] = ini.ReadSection(s);
  return keys;
}

TEST(WindowPlacement, SizePlaceMaximisedAndPaperComeBackAtTheNextStart) {
  struct Case {
    QRect normal;
    bool maximized;
    QPageLayout::Orientation paper;
  };
  const Case cases[] = {
      {QRect(30, 40, 1200, 700), false, QPageLayout::Landscape},
      {QRect(60, 20, 1250, 720), true, QPageLayout::Portrait},
      {QRect(10, 90, 1300, 760), true, QPageLayout::Landscape},
  };
  // What the option tree alone writes: the window's file has exactly these sections and keys
  // besides its own.
  QTemporaryDir dir;
  const std::string reference = dir.filePath("reference.ini").toStdString();
  TIxOption().SaveToIniFile(reference);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.normal.x());
    TIxMainWindowSetup setup;
    setup.SettingsFile = dir.filePath(QString("Sentrova%1.ini").arg(c.normal.x())).toStdString();
    {
      TForm1 form(setup);
      form.setGeometry(c.normal);
      form.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kWaitMs));
      ASSERT_TRUE(QTest::qWaitFor([&] { return form.geometry() == c.normal; }, kWaitMs))
          << form.geometry().x();
      if (c.maximized) {
        form.setWindowState(Qt::WindowMaximized);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.isMaximized(); }, kWaitMs));
      }
      form.PrintPreview().Printer().setPageOrientation(c.paper);
      form.close();
    }
    EXPECT_EQ(KeysOutsideWindow(setup.SettingsFile), KeysOutsideWindow(reference));

    TForm1 form(setup);
    EXPECT_EQ(form.PrintPreview().Printer().pageLayout().orientation(), c.paper);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kWaitMs));
    EXPECT_EQ(form.isMaximized(), c.maximized);
    EXPECT_EQ(form.normalGeometry(), c.normal);
    if (!c.maximized) {
      EXPECT_EQ(form.geometry(), c.normal);
    }
    form.close();
  }
}

TEST(WindowPlacement, AWindowThatNeverShowedStoresNoPlace) {
  QTemporaryDir dir;
  TIxMainWindowSetup setup;
  setup.SettingsFile = dir.filePath("Sentrova.ini").toStdString();
  {
    TForm1 unseen(setup);
    unseen.PrintPreview().Printer().setPageOrientation(QPageLayout::Landscape);
    unseen.close();
  }
  const TIxWindowPlacement stored = LoadWindowPlacement(setup.SettingsFile);
  EXPECT_TRUE(stored.Normal.isNull()) << stored.Normal.x() << "," << stored.Normal.y();
  EXPECT_FALSE(stored.Maximized);
  EXPECT_EQ(stored.Paper, QPageLayout::Landscape);
}

}  // namespace
}  // namespace ix::test
