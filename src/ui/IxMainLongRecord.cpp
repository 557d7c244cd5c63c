// The window's side of the long-record panel: File > Open Long Record..., and a chosen hit
// loaded as the capture.
#include <QFileDialog>
#include <QLineEdit>
#include <string>

#include "base/IxRequestId.h"
#include "threads/IxMessage.h"
#include "ui/IxLongRecordPanel.h"
#include "ui/IxMainWindow.h"

namespace ix {

// The dialog lists folders only. If the user cancels or nothing is selected, nothing changes, and
// when several folders are selected only the first is opened.
void TForm1::ActionOpenLongRecordExecute() {
  QFileDialog dialog(this, "Open Long Record");
  dialog.setObjectName("OpenLongRecordDialog");
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  OpenLongRecord(dialog.selectedFiles().first());
}

// The panel is built once and reused. Because FLongRecordPanel is a QPointer, it becomes null if
// the panel is destroyed, and the next call then builds a new panel and wires its callback again.
TIxLongRecordPanel* TForm1::OpenLongRecord(const QString& dir) {
  if (!FLongRecordPanel) {
    FLongRecordPanel = new TIxLongRecordPanel(this);
    FLongRecordPanel->OnOpenStretch = [this](std::vector<uint16_t> words, int64_t first, int64_t last) {
      LoadStretch(std::move(words), first, last);
    };
  }
  FLongRecordPanel->OpenFolder(dir);
  FLongRecordPanel->show();
  FLongRecordPanel->raise();
  FLongRecordPanel->activateWindow();
  FLongRecordPanel->FindText->setFocus();
  return FLongRecordPanel;
}

void TForm1::LoadStretch(std::vector<uint16_t> words, int64_t first, int64_t last) {
  // Each word is packed low byte first: 0x1234 becomes the bytes 0x34, 0x12.
  std::string bytes(words.size() * 2, '\0');
  for (size_t k = 0; k < words.size(); ++k) {
    bytes[2 * k] = static_cast<char>(words[k] & 0xFF);
    bytes[2 * k + 1] = static_cast<char>(words[k] >> 8);
  }
  auto m = NewMessage(rqLoadWords, bytes);
  // The first and last word indexes are narrowed to 32 bits to fit the message parameters.
  m->Param1 = static_cast<int32_t>(first);
  m->Param2 = static_cast<int32_t>(last);
  PostDataRequest(std::move(m));
  NewSearchWords();
  // The caption now shows this fixed name in place of a file name.
  current_file_name = "long record";
  update_caption();
}

}  // namespace ix
