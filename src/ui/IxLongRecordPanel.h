#pragma once
// The long-record panel: a folder of long-record files as one recording. It lists the files
// with their time ranges and sizes above a bar that shows where the recording paused, finds a
// text or bytes across every file on a worker thread (cancellable, with a determinate progress
// bar) and lists the hits with their time, file and first words. Choosing a hit hands the
// stretch of the recording around it to the window (OnOpenStretch).
//
// Threads: the widgets belong to the UI thread. One worker at a time reads the folder (the
// listing pass, then each search); it reaches the widgets only through calls queued to this
// object (TIxUiThreadCalls), and it stops at its next read when cancelled or when the panel goes.
#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "capture/IxCaptureFolder.h"
#include "capture/IxRawData.h"
#include "ui/IxQtUiBridge.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ix {

// The files of the folder on one time line: a segment per file, gaps left blank.
class TIxFolderTimeBar : public QWidget {
 public:
  explicit TIxFolderTimeBar(QWidget* parent);
  // (first, last) second of each file that has time stamps.
  void SetRanges(std::vector<std::pair<int64_t, int64_t>> ranges);
  const std::vector<std::pair<int64_t, int64_t>>& Ranges() const { return FRanges; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<std::pair<int64_t, int64_t>> FRanges;
};

class TIxLongRecordPanel : public QDialog {
 public:
  // The words around a chosen hit, and where the hit lies in them (first and last index).
  using TOpenStretch = std::function<void(std::vector<uint16_t> words, int64_t first, int64_t last)>;

  explicit TIxLongRecordPanel(QWidget* parent);
  ~TIxLongRecordPanel() override;

  // Lists `dir` and reads it once on the worker for each file's time range.
  void OpenFolder(const QString& dir);
  // Starts a search of the text in the find box as the kind box says (text or hexadecimal).
  void FindInFolder();
  void Cancel();
  // True while the worker reads.
  bool Busy() const { return FWorker.joinable() && !FDone.load(); }
  // Opens the stretch around hit `row` of the hit list.
  void OpenHit(int row);

  TOpenStretch OnOpenStretch;
  // Most words handed to OnOpenStretch (the capacity of the window's store).
  int64_t StretchWords = TIxRawData::kLargestCount;

  QLabel* FolderLabel;
  QTreeWidget* Files;
  TIxFolderTimeBar* TimeBar;
  QLineEdit* FindText;
  QComboBox* FindKind;
  QPushButton* FindButton;
  QPushButton* CancelButton;
  QProgressBar* Progress;
  QLabel* StatusLabel;
  QTreeWidget* Hits;

 private:
  // Runs `work` on the worker; `done` runs on the UI thread after it, with the error text if
  // it threw.
  void Run(std::function<void()> work, std::function<void(const QString& error)> done);
  void Join();
  void ShowFiles();
  // Queued from the worker: the bar follows the bytes read.
  void PostProgress(int64_t bytes);

  TIxCaptureFolder FFolder;
  int64_t FFolderBytes = 0;
  std::vector<TIxFolderHit> FHits;
  std::thread FWorker;
  std::atomic<bool> FCancel{false};
  std::atomic<bool> FDone{true};
  int FGeneration = 0;  // which Run a queued end belongs to (UI thread)
  // The worker's calls to the widgets, run on the UI thread; closed (pending calls dropped)
  // when the panel goes.
  TIxUiThreadCalls FCalls;
};

}  // namespace ix
