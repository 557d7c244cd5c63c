// Opening a full capture file in the window against `sentrova-cli info` on the same file, in
// the same run. The window (offscreen, real threads) counts from the open request to the first
// paint of the new view: the busy state has come and gone, the scroll bar holds the file's
// lines and the view has been painted after that. The command-line program counts from its
// start to its exit; it reads the same file through the same view manager and builds the same
// lines. Both are timed on the wall clock and in CPU seconds (the window's own process, all
// threads; the child process for the command line).
//
// The file: SENTROVA_OPEN_FILE, or a full store of mixed traffic written to a temporary file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchTraffic.h"
#include "base/IxRequestId.h"
#include "capture/IxCaptureFile.h"
#include "capture/IxRawData.h"
#include "threads/IxDataThread.h"
#include "threads/IxMessage.h"
#include "ui/IxMainWindow.h"
#include "view/IxViewManager.h"

namespace {

namespace fs = std::filesystem;

std::string ProgramDir;

const std::string& CaptureFile() {
  static const std::string path = [] {
    if (const char* given = std::getenv("SENTROVA_OPEN_FILE"); given && *given) return std::string(given);
    const fs::path p =
        fs::temp_directory_path() / ("sentrova-bench-open-" + std::to_string(getpid()) + ".svdat");
    ix::WriteCaptureFile(p.string(), bench::FullStoreTraffic().data(), ix::TIxRawData::kLargestCount);
    return p.string();
  }();
  return path;
}

double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// Counts the busy indicator's hides and the view's paints.
class Watch : public QObject {
 public:
  int Hides = 0;
  int PaintsAfterHide = 0;
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched->objectName() == "AniIndicator1" && e->type() == QEvent::Hide) {
      ++Hides;
      PaintsAfterHide = 0;
    }
    if (watched->objectName() == "PaintBox1" && e->type() == QEvent::Paint) ++PaintsAfterHide;
    return false;
  }
};

void BM_CliInfo(benchmark::State& state) {
  const std::string cli = ProgramDir + "/sentrova-cli";
  const std::string& file = CaptureFile();
  for (auto _ : state) {
    const double cpu0 = CpuSeconds(RUSAGE_CHILDREN);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      if (!std::freopen("/dev/null", "w", stdout)) _exit(126);
      execl(cli.c_str(), cli.c_str(), "info", file.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto t1 = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("sentrova-cli info failed");
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    state.counters["cpu_s"] += CpuSeconds(RUSAGE_CHILDREN) - cpu0;
  }
  state.counters["cpu_s"] /= static_cast<double>(state.iterations());
}

void BM_WindowOpen(benchmark::State& state) {
  QTemporaryDir dir;
  ix::TIxMainWindowSetup setup;
  setup.SettingsFile = dir.filePath("Sentrova.ini").toStdString();
  setup.ProgramFolder = dir.path();
  ix::TForm1 form(setup);
  form.resize(1024, 768);
  form.show();
  QElapsedTimer started;
  started.start();
  while (!form.WindowReady() && started.elapsed() < 10000)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  Watch watch;
  auto* busy = form.findChild<QWidget*>("AniIndicator1");
  auto* view = form.findChild<QWidget*>("PaintBox1");
  auto* scroll = form.findChild<QScrollBar*>("ScrollBarVert");
  busy->installEventFilter(&watch);
  view->installEventFilter(&watch);
  for (auto _ : state) {
    // An empty view first, so every open starts from the same state and changes the scroll bar.
    ix::PostDataRequest(ix::NewMessage(ix::rqClear));
    ix::PostDataRequest(ix::NewMessage(ix::rqUpdateScrollBars));
    while (scroll->maximum() > 0) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const int hides = watch.Hides;
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    const auto t0 = std::chrono::steady_clock::now();
    ix::PostDataRequest(ix::NewMessage(ix::rqLoadFile, CaptureFile()));
    bool scrolled = false;
    while (!(watch.Hides > hides && scrolled && watch.PaintsAfterHide > 0)) {
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
      if (!scrolled && watch.Hides > hides && scroll->maximum() > 0) {
        scrolled = true;
        watch.PaintsAfterHide = 0;
      }
    }
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    state.counters["cpu_s"] += CpuSeconds(RUSAGE_SELF) - cpu0;
  }
  state.counters["cpu_s"] /= static_cast<double>(state.iterations());
  state.counters["lines"] = form.DataThread().ViewManager().LinesCount();
}

}  // namespace

// One open per repetition; --benchmark_enable_random_interleaving=true mixes the two kinds, so
// that both see the same load on a shared machine.
BENCHMARK(BM_CliInfo)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowOpen)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ProgramDir = fs::absolute(fs::path(argv[0])).parent_path().string();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!std::getenv("SENTROVA_OPEN_FILE")) fs::remove(CaptureFile());
  return 0;
}
