// File > Export: the three formats offered by filter; a typed extension decides the format,
// otherwise the chosen filter, whose extension a bare name gets. Export Selection while a hit
// is selected, and a failed export told to the user.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMenu>
#include <QTest>

#include "base/IxRequestId.h"
#include "storage/IxExportFormat.h"
#include "threads/IxDataThread.h"
#include "ui/MainWindowSupport.h"
#include "view/IxViewManager.h"

namespace ix {
namespace {

using test::ChooseFile;
using test::ModalResponder;
using test::RequestTap;
using test::WindowRig;

// A typed extension decides the format whatever filter is chosen, and case is ignored: "d.CSV"
// keeps its name and exports CSV. A bare name takes the filter's extension. An extension that
// names no format ("g.log") keeps the name and takes the filter's format.
TEST(ExportDialog, FormatFromTypedExtensionOrChosenFilter) {
  WindowRig rig;
  RequestTap tap(*rig.Form);
  ModalResponder responder;
  const QStringList filters = {"Text (*.txt)", "Wireshark capture (*.pcapng)", "CSV (*.csv)"};
  struct Case {
    int filter;
    const char* typed;
    const char* file;
    TExportFormat format;
  };
  // clang-format off
  const Case cases[] = {
      {0, "a.pcapng", "a.pcapng", TExportFormat::efPcapng},
      {1, "b",        "b.pcapng", TExportFormat::efPcapng},
      {2, "c",        "c.csv",    TExportFormat::efCsv},
      {1, "d.CSV",    "d.CSV",    TExportFormat::efCsv},
      {0, "e",        "e.txt",    TExportFormat::efText},
      {2, "f.txt",    "f.txt",    TExportFormat::efText},
      {1, "g.log",    "g.log",    TExportFormat::efPcapng},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Clears requests captured for the previous case, so each case counts only its own rqExport.
    tap.Forget();
    responder.OnFileDialog = [&](QFileDialog* fd) {
      EXPECT_EQ(fd->objectName(), "ExportDialog");
      EXPECT_EQ(fd->nameFilters(), filters);
      fd->selectNameFilter(filters[c.filter]);
      ChooseFile(fd, rig.Dir.filePath(c.typed));
    };
    rig.Action("ActionExport")->trigger();
    // Exactly one export request is expected: Text carries the final path and Param1 the format.
    const auto sent = tap.WithId(rqExport);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(QString::fromStdString(sent[0].Text), rig.Dir.filePath(c.file));
    EXPECT_EQ(sent[0].Param1, static_cast<int32_t>(c.format));
  }
}

TEST(ExportDialog, SelectionOnlyWhileAHitIsSelected) {
  WindowRig rig;
  ModalResponder responder;
  QMenu* menu = rig.Find<QMenu>("MenuFile");
  QAction* action = rig.Action("ActionExportSelection");
  ASSERT_TRUE(menu && action);
  // The action's enabled state is refreshed when the menu is about to show, so the signal is
  // emitted by hand after each selection change.
  emit menu->aboutToShow();
  EXPECT_FALSE(action->isEnabled()) << "nothing is selected";
  TIxRawDataPlus& store = rig.Form->DataThread().ViewManager().ViewRawData();
  store.SetSelection(0, 0);
  emit menu->aboutToShow();
  EXPECT_TRUE(action->isEnabled());
  {
    RequestTap tap(*rig.Form);
    responder.OnFileDialog = [&](QFileDialog* fd) {
      EXPECT_EQ(fd->windowTitle(), "Export Selection");
      fd->selectNameFilter("CSV (*.csv)");
      // "hit" has no extension, so the CSV filter's extension is appended, and Param2 marks the
      // selection scope.
      ChooseFile(fd, rig.Dir.filePath("hit"));
    };
    action->trigger();
    const auto sent = tap.WithId(rqExport);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(QString::fromStdString(sent[0].Text), rig.Dir.filePath("hit.csv"));
    EXPECT_EQ(sent[0].Param1, static_cast<int32_t>(TExportFormat::efCsv));
    EXPECT_EQ(sent[0].Param2, static_cast<int32_t>(TExportScope::esSelection));
  }
  store.SetSelection(-1, -1);
  emit menu->aboutToShow();
  EXPECT_FALSE(action->isEnabled());
}

// An export that cannot be written is told, naming the file; the window stays usable.
TEST(ExportDialog, FailedExportIsShownNamingTheFile) {
  WindowRig rig;
  ModalResponder responder;
  // The path's folder does not exist, so the export fails. The test waits for the message naming
  // the path and for the action to be enabled again.
  const QString path = "/nonexistent-folder/out.pcapng";
  responder.OnFileDialog = [&](QFileDialog* fd) { ChooseFile(fd, path); };
  rig.Action("ActionExport")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !responder.Texts.empty(); }, 15000)) << "no message came";
  EXPECT_TRUE(responder.Texts[0].contains(path)) << responder.Texts[0].toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return rig.Action("ActionExport")->isEnabled(); }, 15000));
}

}  // namespace
}  // namespace ix
