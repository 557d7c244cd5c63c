// How the window fits its screen and shows long work: the tool bar on narrow windows and the
// progress bar of file commands.
#include <gtest/gtest.h>

#include <algorithm>

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

#include "MainWindowSupport.h"
#include "base/IxRequestId.h"
#include "comm/IxCommOption.h"
#include "threads/IxDataThread.h"
#include "threads/IxMessage.h"
#include "ui/IxDialogs.h"
#include "view/IxViewManager.h"

namespace ix {
namespace {

// A capture file of `words` data words ('A' on RX1).
QString WriteCapture(const QString& path, int words) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  QByteArray bytes;
  bytes.reserve(words * 2);
  for (int i = 0; i < words; ++i) bytes.append(char(0x41)).append(char(0x01));
  f.write(bytes);
  return path;
}

// Counts the times a widget was shown (from before the window is).
class ShowCounter : public QObject {
 public:
  explicit ShowCounter(QWidget* w) { w->installEventFilter(this); }
  int Shows = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Show) ++Shows;
    return false;
  }
};

TEST(FileProgress, ABarShowsForAnOpenBusyLongerThanTheDelayAndGoesWithReady) {
  // The window's delay is the setup's: each case opens a file in a window of its own, with
  // the delay of the case, so that the outcome does not depend on the machine's speed.
  struct Case {
    const char* name;
    int words;
    int delay_ms;
    bool bar_shown;
  };
  // clang-format off
  const Case cases[] = {
      {"a small file opens well within the delay", 1 << 15, TIxMainWindowSetup{}.ProgressDelayMs, false},
      {"an open busy for longer than the delay",   4 << 20, 0,                                    true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    TIxMainWindowSetup setup;
    setup.SettingsFile = dir.filePath("Sentrova.ini").toStdString();
    setup.ProgramFolder = dir.path();
    setup.ProgressDelayMs = c.delay_ms;
    TForm1 form(setup);
    auto* bar = form.findChild<QProgressBar*>("ProgressFile");
    auto* busy = form.findChild<QWidget*>("AniIndicator1");
    ASSERT_TRUE(bar && busy);
    const ShowCounter bar_shows(bar);
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.WindowReady(); }, 15000));
    const QString file = WriteCapture(dir.filePath("c.svdat"), c.words);
    TIxViewManager& vm = form.DataThread().ViewManager();
    PostDataRequest(NewMessage(rqLoadFile, file.toStdString()));
    // The words are in before ready, and busy is up from before the words come in to ready.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return vm.AllRawData().Count() == c.words && busy->isHidden(); }, 60000));
    EXPECT_EQ(bar_shows.Shows > 0, c.bar_shown);
    EXPECT_TRUE(bar->isHidden());
    if (c.bar_shown) {
      EXPECT_GT(bar->value(), 0);
      EXPECT_LE(bar->value(), bar->maximum());
    }
  }
}

TEST(MainWindowLayout, TheToolBarWrapsSoTheWindowFitsNarrowScreens) {
  // At each width the window takes that width, every group of the tool bar is whole inside
  // the bar and clear of the others, and the view keeps most of the height; on a wide window
  // the groups share one row.
  test::WindowRig rig;
  ASSERT_TRUE(rig.Active);
  QWidget* bar = rig.Find<QWidget>("ToolBar1");
  QWidget* view = rig.Find<QWidget>("PaintBox1");
  const QList<QWidget*> groups = {rig.Find<QWidget>("LayoutToolMain"), rig.Find<QWidget>("GroupDecode"),
                                  rig.Find<QWidget>("GroupNewLine"), rig.Find<QWidget>("LayoutZoom")};
  ASSERT_TRUE(bar && view && !groups.contains(nullptr));
  EXPECT_LE(rig.Form->minimumSizeHint().width(), 1024);
  struct Case {
    int width;
    bool one_row;
  };
  // clang-format off
  const Case cases[] = {
      {1600, true},
      {1280, true},
      {1024, false},
      { 800, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    rig.Form->resize(c.width, 768);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return rig.Form->width() == c.width && bar->width() <= c.width; }, 5000));
    QApplication::processEvents();
    EXPECT_GE(view->height(), 768 / 2);
    for (QWidget* g : groups) {
      SCOPED_TRACE(g->objectName().toStdString());
      EXPECT_TRUE(bar->rect().contains(g->geometry()))
          << g->x() << "," << g->y() << " " << g->width() << "x" << g->height() << " in " << bar->width()
          << "x" << bar->height();
      EXPECT_GE(g->width(), g->minimumSizeHint().width());
      EXPECT_GE(g->height(), g->minimumSizeHint().height());
      for (QWidget* other : groups) {
        if (other == g) continue;
        EXPECT_FALSE(g->geometry().intersects(other->geometry())) << other->objectName().toStdString();
      }
    }
    const bool one_row = std::all_of(groups.begin(), groups.end(), [&](QWidget* g) {
      return g->geometry().top() < groups[0]->geometry().bottom() &&
             g->geometry().bottom() > groups[0]->geometry().top();
    });
    EXPECT_EQ(one_row, c.one_row);
  }
}

TEST(DialogSizes, EachDialogShowsItsWholeTitleAndItsContents) {
  // Wide enough for the title in bold and, in a title bar one and a half text lines high, room
  // for an icon and three square buttons and the padding around them (one more square); no
  // label narrower than its text.
  test::WindowRig rig;
  ASSERT_TRUE(rig.Active);
  TIxDialogs& dialogs = rig.Form->Dialogs();
  // The channel dialog takes its title when it opens for a channel.
  dialogs.DialogConfigCh().Init(1, TIxCommOption{});
  for (QDialog* d : std::initializer_list<QDialog*>{
           &dialogs.DialogConfigCh(), &dialogs.DialogAbout(), &dialogs.DialogViewSettings(),
           &dialogs.FormConfgLongRecord(), &dialogs.DialogYesNo(), &dialogs.DialogRecordSettings()}) {
    SCOPED_TRACE(d->windowTitle().toStdString());
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    QFont bold = d->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int square = metrics.height() * 3 / 2;
    EXPECT_GE(d->width(), metrics.horizontalAdvance(d->windowTitle()) + 5 * square);
    EXPECT_GE(d->width(), d->minimumSizeHint().width());
    for (QLabel* label : d->findChildren<QLabel*>())
      if (label->isVisible() && !label->text().isEmpty()) {
        EXPECT_GE(label->width(), label->minimumSizeHint().width()) << label->text().toStdString();
      }
    d->hide();
  }
}

}  // namespace
}  // namespace ix
