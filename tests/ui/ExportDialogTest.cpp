// File > Export: the three formats offered by filter; a typed extension decides the format,
// otherwise the chosen filter, whose extension a bare name gets.
#include <gtest/gtest.h>

#include <QFileDialog>

#include "base/IxRequestId.h"
#include "storage/IxExportFormat.h"
#include "ui/MainWindowSupport.h"

namespace ix {
namespace {

using test::ChooseFile;
using test::ModalResponder;
using test::RequestTap;
using test::WindowRig;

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
    tap.Forget();
    responder.OnFileDialog = [&](QFileDialog* fd) {
      EXPECT_EQ(fd->objectName(), "ExportDialog");
      EXPECT_EQ(fd->nameFilters(), filters);
      fd->selectNameFilter(filters[c.filter]);
      ChooseFile(fd, rig.Dir.filePath(c.typed));
    };
    rig.Action("ActionExport")->trigger();
    const auto sent = tap.WithId(rqExport);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(QString::fromStdString(sent[0].Text), rig.Dir.filePath(c.file));
    EXPECT_EQ(sent[0].Param1, static_cast<int32_t>(c.format));
  }
}

}  // namespace
}  // namespace ix
