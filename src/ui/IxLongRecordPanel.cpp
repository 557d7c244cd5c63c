/*
 * Shows a folder of long-record files and searches it on a single worker thread. OpenFolder lists
 * the folder on the UI thread, shows it, then uses Run to read every file once; only a complete,
 * error-free read replaces FFolder with the worker's copy. FindInFolder turns the find box into
 * bytes and uses Run to search a copy of the folder, gathering hits into shared vectors that its
 * end callback shows. Run stops and joins any earlier worker, and the worker's end and progress
 * reach the widgets only through calls queued on FCalls. OpenHit reads a slice around a chosen hit
 * and passes it to OnOpenStretch.
 */
#include "ui/IxLongRecordPanel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "capture/IxCaptureClock.h"
#include "threads/IxFindExec.h"
#include "threads/IxTextHex.h"

namespace ix {

namespace {

// The hit list shows this many; the count says how many there are.
constexpr int kListedHits = 10000;

// A missing stamp shows as a dash. Otherwise the six fields print as 20YY-MM-DD hh:mm:ss, with the
// first field giving the two digits after 20, so a first field of 7 prints the year 2007.
QString StampText(const std::optional<TIxTimeStampValues>& v) {
  if (!v) return "-";
  return QString::asprintf("20%02u-%02u-%02u %02u:%02u:%02u", (*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4],
                           (*v)[5]);
}

// The data bytes of a hit's first words as text; other bytes as \xHH.
QString ContextText(const std::vector<uint16_t>& words) {
  QString text;
  for (uint16_t w : words) {
    // Words from 0x2000 up are skipped entirely, and only the low byte of the rest is shown:
    // 0x0041 gives A, and 0x000D gives \x0D.
    if (w >= 0x2000) continue;
    const auto b = static_cast<uint8_t>(w & 0xFF);
    text += b >= 0x20 && b < 0x7F ? QString(QChar(b)) : QString::asprintf("\\x%02X", b);
  }
  return text;
}

}  // namespace

TIxFolderTimeBar::TIxFolderTimeBar(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(18);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setToolTip("Where the recording runs; a blank is a pause between files");
}

void TIxFolderTimeBar::SetRanges(std::vector<std::pair<int64_t, int64_t>> ranges) {
  FRanges = std::move(ranges);
  update();
}

// Maps every range onto the inner width between the smallest first second and the largest last
// second, so together they fill the bar. For example, ranges (0,100) and (200,300) on a 302-pixel
// widget give w=300 and segments at x 1..101 and 201..301, leaving the pause blank.
void TIxFolderTimeBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().base());
  p.setPen(palette().mid().color());
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  if (FRanges.empty()) return;
  int64_t lo = FRanges.front().first, hi = FRanges.front().second;
  for (const auto& [a, b] : FRanges) {
    lo = std::min(lo, a);
    hi = std::max(hi, b);
  }
  // At least 1, so that a single file whose first and last seconds are equal does not divide by
  // zero; its segment then sits at the left edge.
  const double span = static_cast<double>(std::max<int64_t>(hi - lo, 1));
  const int w = width() - 2;
  for (const auto& [a, b] : FRanges) {
    const int x0 = 1 + static_cast<int>(static_cast<double>(a - lo) / span * w);
    const int x1 = 1 + static_cast<int>(static_cast<double>(b - lo) / span * w);
    // Each segment is at least one pixel wide, so a file shorter than one pixel's worth of time
    // stays visible.
    p.fillRect(QRect(x0, 2, std::max(x1 - x0, 1), height() - 4), palette().highlight());
  }
}

TIxLongRecordPanel::TIxLongRecordPanel(QWidget* parent) : QDialog(parent) {
  setObjectName("LongRecordPanel");
  setWindowTitle("Long Record");
  FolderLabel = new QLabel(this);
  Files = new QTreeWidget(this);
  Files->setObjectName("LongRecordFiles");
  Files->setHeaderLabels({"File", "First", "Last", "Size", "End"});
  Files->setRootIsDecorated(false);
  Files->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  TimeBar = new TIxFolderTimeBar(this);
  FindText = new QLineEdit(this);
  FindText->setObjectName("LongRecordFindText");
  FindKind = new QComboBox(this);
  FindKind->addItems({"Text", "Hex"});
  FindButton = new QPushButton("Find in folder", this);
  CancelButton = new QPushButton("Cancel", this);
  // Cancel is enabled only while a worker runs. Run enables it, and the queued end disables it
  // again.
  CancelButton->setEnabled(false);
  Progress = new QProgressBar(this);
  // The bar counts in thousandths of the folder's bytes, the scale that PostProgress computes.
  Progress->setRange(0, 1000);
  Progress->setValue(0);
  StatusLabel = new QLabel(this);
  Hits = new QTreeWidget(this);
  Hits->setObjectName("LongRecordHits");
  Hits->setHeaderLabels({"Time", "File", "Word", "Words"});
  Hits->setRootIsDecorated(false);
  Hits->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

  auto* find_row = new QHBoxLayout;
  find_row->addWidget(FindText, 1);
  find_row->addWidget(FindKind);
  find_row->addWidget(FindButton);
  find_row->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FolderLabel);
  layout->addWidget(Files, 2);
  layout->addWidget(TimeBar);
  layout->addLayout(find_row);
  layout->addWidget(Progress);
  layout->addWidget(StatusLabel);
  layout->addWidget(Hits, 3);
  resize(760, 560);

  // The button and Return in the find box both start a search. Activating a hit passes its row,
  // which matches its index in FHits because the list is filled in FHits order.
  connect(FindButton, &QPushButton::clicked, this, [this] { FindInFolder(); });
  connect(FindText, &QLineEdit::returnPressed, this, [this] { FindInFolder(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { Cancel(); });
  connect(Hits, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item) { OpenHit(Hits->indexOfTopLevelItem(item)); });
}

// Closing FCalls first drops any end or progress call the worker still queues, so none reaches a
// widget after the panel goes. The cancel flag then stops the worker at its next read, and the
// join waits for it.
TIxLongRecordPanel::~TIxLongRecordPanel() {
  FCalls.Close();
  Cancel();
  Join();
}

// A thread is joinable only after Run started it and nobody has joined it yet, so calling this
// when idle does nothing.
void TIxLongRecordPanel::Join() {
  if (FWorker.joinable()) FWorker.join();
}

void TIxLongRecordPanel::Cancel() { FCancel = true; }

void TIxLongRecordPanel::Run(std::function<void()> work, std::function<void(const QString&)> done) {
  // Only one worker at a time: an earlier one is cancelled and waited for before the flags reset,
  // so a search never overlaps the listing pass.
  Cancel();
  Join();
  FCancel = false;
  FDone = false;
  // Each Run takes a new number. If Run 1 has queued its end but Run 2 starts before that end
  // runs, FGeneration is 2 and the stale end returns at once.
  const int generation = ++FGeneration;
  FindButton->setEnabled(false);
  CancelButton->setEnabled(true);
  Progress->setValue(0);
  FWorker = std::thread([this, work = std::move(work), done = std::move(done), generation] {
    QString error;
    try {
      // Any std::exception becomes the error text passed to done; an empty text means the work
      // succeeded.
      work();
    } catch (const std::exception& e) {
      error = QString::fromStdString(e.what());
    }
    FCalls.RunQueued([this, done, error, generation] {
      // A later Run has joined this worker and taken the widgets over.
      if (generation != FGeneration) return;
      FDone = true;
      // The worker queued this call as its last step, so the join only waits for the thread
      // function to return.
      Join();
      FindButton->setEnabled(true);
      CancelButton->setEnabled(false);
      done(error);
    });
  });
}

void TIxLongRecordPanel::PostProgress(int64_t bytes) {
  // Scales the bytes read to 0..1000. With FFolderBytes at 4,000,000 and 1,000,000 read, the value
  // is 250; an empty folder shows full. The widget is set in a queued call and clamped to 1000.
  const int value = FFolderBytes > 0 ? static_cast<int>(bytes * 1000 / FFolderBytes) : 1000;
  FCalls.RunQueued([this, value] { Progress->setValue(std::min(value, 1000)); });
}

void TIxLongRecordPanel::OpenFolder(const QString& dir) {
  Cancel();
  Join();
  Hits->clear();
  FHits.clear();
  FolderLabel->setText(dir);
  FindText->setFocus();
  try {
    FFolder = ListCaptureFolder(dir.toStdString());
  } catch (const std::exception& e) {
    FFolder = {};
    ShowFiles();
    StatusLabel->setText(QString::fromStdString(e.what()));
    return;
  }
  FFolderBytes = 0;
  for (const auto& f : FFolder.Files) FFolderBytes += f.Bytes;
  ShowFiles();
  StatusLabel->setText("Reading the time ranges...");
  // The worker reads a copy held by a shared pointer, so FFolder on the UI thread stays unchanged
  // while it runs.
  auto folder = std::make_shared<TIxCaptureFolder>(FFolder);
  Run(
      [this, folder] {
        ReadCaptureFolder(
            *folder, [this](size_t, int64_t, const uint16_t*, int32_t) { return !FCancel.load(); },
            [this](size_t, int64_t bytes) { PostProgress(bytes); });
      },
      [this, folder](const QString& error) {
        // A cancelled or failed pass keeps FFolder as ListCaptureFolder returned it; only a
        // complete pass copies the worker's folder back.
        if (!FCancel.load() && error.isEmpty()) FFolder = *folder;
        ShowFiles();
        QString text = error.isEmpty() ? QString("%1 files").arg(FFolder.Files.size()) : error;
        // Each folder note is appended on its own line below the file count or the error.
        for (const auto& note : FFolder.Notes) text += "\n" + QString::fromStdString(note);
        StatusLabel->setText(text);
      });
}

// Rebuilds the file list and the time bar from FFolder. A file joins the bar only when both of its
// stamps exist and both convert to seconds; otherwise it still gets a row but leaves a gap.
void TIxLongRecordPanel::ShowFiles() {
  Files->clear();
  std::vector<std::pair<int64_t, int64_t>> ranges;
  for (const auto& f : FFolder.Files) {
    auto* item = new QTreeWidgetItem(Files);
    item->setText(0, QString::fromStdString(f.Name));
    item->setText(1, StampText(f.FirstTimeStamp));
    item->setText(2, StampText(f.LastTimeStamp));
    item->setText(3, QLocale::c().toString(static_cast<qlonglong>(f.Bytes)));
    // Blank when the file ends on a whole word.
    item->setText(4, f.CleanEnd ? "" : "cut in a word");
    if (f.FirstTimeStamp && f.LastTimeStamp) {
      const auto a = TimeStampSeconds(*f.FirstTimeStamp), b = TimeStampSeconds(*f.LastTimeStamp);
      if (a && b) ranges.emplace_back(*a, *b);
    }
  }
  TimeBar->SetRanges(std::move(ranges));
}

void TIxLongRecordPanel::FindInFolder() {
  std::vector<uint8_t> pattern;
  try {
    // Index 1 of the kind box searches as hexadecimal, and any other index searches as text. A
    // conversion error shows in the status line, and no search starts.
    pattern = ConvertSearchBoxText(FindKind->currentIndex() == 1 ? kSearchSelectorHex : kSearchSelectorText,
                                   FindText->text().toStdString())
                  .Bytes();
  } catch (const std::exception& e) {
    StatusLabel->setText(QString::fromStdString(e.what()));
    return;
  }
  if (pattern.empty() || FFolder.Files.empty()) {
    StatusLabel->setText(pattern.empty() ? "Nothing to find" : "No long-record files in the folder");
    return;
  }
  Hits->clear();
  FHits.clear();
  StatusLabel->setText("Searching...");
  auto folder = std::make_shared<TIxCaptureFolder>(FFolder);
  // The hits and the count live in shared pointers so that both the worker lambda and the done
  // lambda reach them after this method returns. The worker fills them, and done reads them only
  // after the worker's queued end.
  auto found = std::make_shared<std::vector<TIxFolderHit>>();
  auto count = std::make_shared<int64_t>(0);
  Run(
      [this, folder, found, count, pattern] {
        FindInCaptureFolder(
            *folder, pattern, false,
            [&](const TIxFolderHit& h) {
              // Keeps at most kListedHits hits but counts them all, so 12,500 hits list 10000 and
              // report "hits: 12500 (the first 10000 listed)". Returning false stops the search
              // once cancelled.
              if (found->size() < kListedHits) found->push_back(h);
              ++*count;
              return !FCancel.load();
            },
            [this](size_t, int64_t bytes) { PostProgress(bytes); });
      },
      [this, found, count](const QString& error) {
        FHits = std::move(*found);
        for (const auto& h : FHits) {
          auto* item = new QTreeWidgetItem(Hits);
          item->setText(0, h.Micros ? QString::fromStdString(CaptureTimeText(*h.Micros)) : "-");
          // h.File is the hit's position in the folder's file list.
          item->setText(1, QString::fromStdString(FFolder.Files[h.File].Name));
          item->setText(2, QString::number(h.Index));
          item->setText(3, ContextText(h.Context));
        }
        QString text = QString("hits: %1").arg(*count);
        if (*count > static_cast<int64_t>(FHits.size()))
          text += QString(" (the first %1 listed)").arg(FHits.size());
        if (FCancel.load()) text += " (cancelled)";
        // An error replaces the whole status text, counts included.
        if (!error.isEmpty()) text = error;
        StatusLabel->setText(text);
      });
}

void TIxLongRecordPanel::OpenHit(int row) {
  // Ignores rows outside the hit list, and does nothing when no OnOpenStretch handler is set.
  if (row < 0 || row >= static_cast<int>(FHits.size()) || !OnOpenStretch) return;
  const TIxFolderHit& h = FHits[static_cast<size_t>(row)];
  // The hit in the middle of as much as the store holds.
  const int64_t first = std::max<int64_t>(0, h.Stream - StretchWords / 2);
  std::vector<uint16_t> words;
  try {
    words = ReadCaptureFolderSlice(FFolder, first, StretchWords);
  } catch (const std::exception& e) {
    StatusLabel->setText(QString::fromStdString(e.what()));
    return;
  }
  // Positions are passed relative to the slice. With StretchWords at 1000, a hit at stream word
  // 300 gives first 0 (clamped) and starts at index 300. A hit at stream word 5000 gives first
  // 4500 and starts at index 500.
  OnOpenStretch(std::move(words), h.Stream - first, h.Last - first);
}

}  // namespace ix
