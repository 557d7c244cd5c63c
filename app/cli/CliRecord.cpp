// record: a recording from a box with the real data and USB threads, saved at the end.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CliCommands.h"
#include "base/IxError.h"
#include "base/IxRequestId.h"
#include "base/app_const.h"
#include "capture/IxDSVDataDecoder.h"
#include "storage/IxOption.h"
#include "threads/IxDataThread.h"
#include "threads/IxUiBridge.h"
#include "view/IxViewManager.h"
#include "wiring/IxCommDeviceFactory.h"

namespace ix::cli {
namespace {

// Flags stay strings as typed on the command line; RunRecord parses and range-checks them, so that
// each error names the flag it came from.
struct RecordFlags {
  std::string box = "sim";
  std::string seconds = "10";
  std::string long_dir;
  std::string output;
  std::string ch1, ch2;
  std::string interval = "60";
};

// Set only by the SIGINT and SIGTERM handlers installed in RunRecord, and polled by its wait
// loops; it is atomic because a handler may run at any point in the main thread.
std::atomic<bool> g_interrupted{false};

// Channel settings as the box's text form shows them: "115200-8-N-1".
void ParseChannel(const std::string& flag, const std::string& text, TIxCommOption& opt) {
  // Splits on every '-', keeping empty pieces: "115200-8-N-1" gives four parts, while
  // "115200-8-N-" gives four with an empty last one and "" gives one.
  const auto parts = [&] {
    std::vector<std::string> p;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
      if (i == text.size() || text[i] == '-') p.push_back(text.substr(start, i - start)), start = i + 1;
    return p;
  }();
  if (parts.size() != 4)
    throw UsageError{flag + ": expected SPEED-DATA-PARITY-STOP (115200-8-N-1), got '" + text + "'"};
  const int32_t speed = ParseDecimal(flag, parts[0]);
  const int32_t data = ParseDecimal(flag, parts[1]);
  const int32_t stop = ParseDecimal(flag, parts[3]);
  // Lowered so that "N", "o" and "E" are all taken; the numeric parts go through ParseDecimal,
  // which reports its own errors under the same flag.
  const std::string parity = Lower(parts[2]);
  if (speed < 1 || speed > 0x3FFFFF || (data != 7 && data != 8) || (stop != 1 && stop != 2) ||
      (parity != "n" && parity != "o" && parity != "e"))
    throw UsageError{flag + ": not a channel setting the box takes: '" + text +
                     "' (speed 1..4194303, data bits 7 or 8, parity N, O or E, stop bits 1 or 2)"};
  // Only reached when every part is valid, so `opt` is left untouched on any rejected setting.
  opt.SetSpeed(speed);
  opt.SetDataLength(static_cast<uint8_t>(data));
  opt.SetParity(parity == "n" ? TCommParity::cptNone
                              : (parity == "o" ? TCommParity::cptOdd : TCommParity::cptEven));
  opt.SetStopBit(static_cast<uint8_t>(stop));
}

// Fails at once, before anything is recorded, when `path` cannot be written: a new file must
// be creatable in its folder (which also covers a save that writes beside the old file and
// renames it), and an existing one must be a writable regular file. Nothing is left behind.
void CheckCanCreate(const std::string& path) {
  namespace fs = std::filesystem;
  // Every failure is a TIxFileError, which main reports as a failed run rather than a usage error.
  const auto fail = [&](const std::string& why) {
    throw TIxFileError("cannot write capture file '" + path + "': " + why);
  };
  std::error_code ec;
  // The error code is ignored: a path whose status cannot be read counts as absent, and the probe
  // below then decides.
  const fs::file_status st = fs::status(path, ec);
  if (fs::exists(st)) {
    if (!fs::is_regular_file(st)) fail("not a regular file");
    if (::access(path.c_str(), W_OK) != 0) fail(std::strerror(errno));
  }
  const fs::path p(path);
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  // A hidden, uniquely named probe beside the target: for "out/cap.dat" mkstemp creates and opens
  // something like "out/.cap.dat.probe-a1B2c3", which proves a new file can be created in that
  // folder.
  std::string probe = (folder / ("." + p.filename().string() + ".probe-XXXXXX")).string();
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) fail(std::strerror(errno));
  ::close(fd);
  ::unlink(probe.c_str());
}

// The regular files in `folder` with their sizes; empty when it does not exist.
std::map<std::string, int64_t> FolderFiles(const std::string& folder) {
  std::map<std::string, int64_t> files;
  std::error_code ec;
  // On an error such as a missing folder, the iterator compares equal to the end iterator and the
  // map comes back empty; entries whose size cannot be read are skipped.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    std::error_code size_ec;
    if (!e.is_regular_file(size_ec)) continue;
    const auto size = e.file_size(size_ec);
    if (!size_ec) files[e.path().filename().string()] = static_cast<int64_t>(size);
  }
  return files;
}

// Records from a box with the real data and USB threads, as the window's record command does:
// it ends after --seconds, on Ctrl+C, when the store is full (the window stops there too) or
// when long recording fails (the user asked for the files; the capture so far is kept).
int RunRecord(const RecordFlags& rf) {
  // 31 days in seconds, 2678400, is the upper bound the --seconds help gives.
  const int32_t seconds = ParseDecimal("--seconds", rf.seconds, 1, 31 * 24 * 3600);
  const int32_t interval = ParseDecimal("--interval", rf.interval);
  if (interval != 1 && interval != 60) throw UsageError{"--interval: 1 or 60, not '" + rf.interval + "'"};
  TIxCommOption ch[2];
  if (!rf.ch1.empty()) ParseChannel("--ch1", rf.ch1, ch[0]);
  if (!rf.ch2.empty()) ParseChannel("--ch2", rf.ch2, ch[1]);
  try {
    // Resolving the box name, and building a throwaway device for the sim, tap and proxy kinds,
    // makes a bad name fail as a usage error before anything starts; file errors pass through
    // unchanged so that main reports them as failed work.
    BoxDeviceKind(rf.box);
    const TBoxDeviceKind kind = BoxDeviceKind(rf.box);
    if (kind == TBoxDeviceKind::bdkSim || kind == TBoxDeviceKind::bdkTap || kind == TBoxDeviceKind::bdkProxy)
      NewCommDevice(rf.box);
  } catch (const TIxFileError&) {
    throw;
  } catch (const TIxError& e) {
    throw UsageError{std::string("--box: ") + e.what()};
  }
  // An emulated box made for particular line settings records with them unless told otherwise.
  if (rf.ch1.empty()) BoxLineSettings(rf.box, ch[0]);
  // Runs only for a channel left unset on the command line, so --ch1 and --ch2 always win.
  if (rf.ch2.empty()) BoxLineSettings(rf.box, ch[1]);
  if (!rf.output.empty()) CheckCanCreate(rf.output);
  // Snapshot of the long-record folder before recording; at the end only file names absent here
  // are counted, so a file that was already there is not counted even if it grew.
  const std::map<std::string, int64_t> long_before =
      rf.long_dir.empty() ? std::map<std::string, int64_t>{} : FolderFiles(rf.long_dir);

  app_const::SetBoxSerial(rf.box);
  TIxPlainUiBridge ui;
  TIxDSVDataDecoder decoder;
  TIxEvent end_event;
  TIxDataThread::TSetup setup;
  setup.DeviceFactory = NewCommDevice;
  TIxDataThread thread(ui, decoder, end_event, setup);
  TIxOption& opt = thread.Option();
  opt.CommOptions(0).Assign(ch[0]);
  opt.CommOptions(1).Assign(ch[1]);
  opt.RecordOption().SetTimeStampInterval(interval);
  if (!rf.long_dir.empty()) opt.LongRecordOption().SetPath(rf.long_dir);
  // Captureless lambdas convert to plain signal handlers; they only set the flag, so Ctrl+C ends
  // the loops below instead of killing the process before the save.
  std::signal(SIGINT, [](int) { g_interrupted = true; });
  std::signal(SIGTERM, [](int) { g_interrupted = true; });
  thread.Start();

  // The argument is 1 when a long recording is asked for, 0 otherwise.
  PostDataRequest(NewMessage(rqBoxStart, rf.long_dir.empty() ? 0 : 1));
  // Waits for the data thread's start marker, a start failure the UI bridge reports, or an
  // interrupt; Ctrl+C while connecting therefore also ends in the failure path below.
  while (thread.StartMarkers() == 0 && !ui.RecordNews().StartFailed && !g_interrupted)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (thread.StartMarkers() == 0) {
    std::string reason = "the box did not start";
    // Scans all memos, so the last matching one is the reason printed.
    for (const auto& m : ui.Memos())
      if (m.find("Failed") != std::string::npos || m.rfind("Connect failed", 0) == 0 ||
          m.rfind("HardwareType", 0) == 0 || m.rfind("FirmwareVersion", 0) == 0)
        reason = m;
    std::cerr << "sentrova-cli: cannot connect to the box " << rf.box << ": " << reason << '\n';
    return kWorkFailed;
  }

  TIxViewManager& vm = thread.ViewManager();
  const auto start = std::chrono::steady_clock::now();
  int64_t last_words = 0;
  auto last_report = start;
  bool lost = false;
  // Store full and long-record failure both end the recording as they do in the window.
  const auto told_to_stop = [&ui] {
    const TIxPlainUiBridge::TRecordNews news = ui.RecordNews();
    return news.StoreFull || news.LongRecordFailed;
  };
  while (!g_interrupted && !told_to_stop() &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A stop marker before any stop request is taken as the box being lost; the stop request is
    // then skipped.
    if (thread.StopMarkers() > 0) {
      lost = true;  // the box went away
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    // At most one progress line a second; the rate counts two bytes a word, so 3000 more words in
    // 1.0 s print 6000 bytes/s.
    if (now - last_report >= std::chrono::seconds(1)) {
      // Received words only grow; the store's count drops when long recording empties it.
      int64_t words = 0, kept = 0, lines = 0;
      {
        // The line list is the data thread's: read under the view manager's lock.
        std::lock_guard lock(vm.ViewManagerLock());
        words = vm.WordsReceived();
        kept = vm.AllRawData().Count();
        lines = vm.LinesCount();
      }
      const double dt = std::chrono::duration<double>(now - last_report).count();
      std::cerr << "recording: " << words << " words, " << static_cast<int64_t>((words - last_words) * 2 / dt)
                << " bytes/s, " << kept << " in the capture, " << lines << " lines\n";
      last_words = words;
      last_report = now;
    }
  }
  // Waits up to 10 s for the thread to confirm the stop; the counts below are read whether or not
  // it did.
  if (!lost) {
    PostDataRequest(NewMessage(rqBoxStop));
    const auto stop_asked = std::chrono::steady_clock::now();
    while (thread.StopMarkers() == 0 &&
           std::chrono::steady_clock::now() - stop_asked < std::chrono::seconds(10))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Final counts are read under the same lock as the progress counts, since the data thread may
  // still be writing them.
  int64_t received = 0, dropped = 0, in_capture = 0, lines = 0;
  {
    std::lock_guard lock(vm.ViewManagerLock());
    received = vm.WordsReceived();
    dropped = vm.WordsDropped();
    in_capture = vm.AllRawData().Count();
    lines = vm.LinesCount();
  }
  int64_t long_bytes = 0;
  // Bytes in new long-record files; the summary halves this to words.
  if (!rf.long_dir.empty())
    for (const auto& [name, size] : FolderFiles(rf.long_dir)) {
      const auto before = long_before.find(name);
      if (before == long_before.end()) long_bytes += size;
    }

  const TIxPlainUiBridge::TRecordNews news = ui.RecordNews();
  if (news.StoreFull)
    std::cerr << "sentrova-cli: the store is full (" << in_capture << " words): recording stopped\n";
  if (news.LongRecordFailed)
    std::cerr << "sentrova-cli: long recording failed: " << news.LongRecordError << "; recording stopped\n";
  std::string saved;
  // Both conditions are or-ed before the choice: a lost box or a failed long recording gives
  // kWorkFailed, and a failed save below sets it as well.
  int status = lost || news.LongRecordFailed ? kWorkFailed : 0;
  // The capture is saved even after a lost box or a long-record failure, so the words recorded so
  // far are kept.
  if (!rf.output.empty()) {
    try {
      vm.SaveToFile(rf.output);
      saved = ", saved to " + rf.output;
    } catch (const TIxFileError& e) {
      std::cerr << "sentrova-cli: " << e.what() << '\n';
      status = kWorkFailed;
    }
  }
  std::cerr << (lost ? "box lost: " : "recorded: ") << received << " words received in "
            << static_cast<int64_t>(elapsed) << " s ("
            << static_cast<int64_t>(received * 2 / std::max(elapsed, 0.001)) << " bytes/s), " << in_capture
            << " in the capture (" << lines << " lines), " << long_bytes / 2
            << " written to long-record files, " << dropped << " dropped" << saved << '\n';
  return status;
}

}  // namespace

// The flags live in a shared_ptr because CLI11 writes into them during parsing and the run lambda
// reads them after this function has returned.
void AddRecordCommand(CLI::App& app, TCliCommands& commands) {
  auto f = std::make_shared<RecordFlags>();
  CLI::App* cmd =
      app.add_subcommand("record", "Record from a box with the real threads, then save the capture");
  cmd->add_option("--box", f->box,
                  "Box: an FTDI box name, sim[:SCENARIO,OPTION...], tcp:HOST:PORT, "
                  "tap:TX1=PORT[,RX1=PORT][,TX2=PORT][,RX2=PORT] or proxy:PORT,link=PATH")
      ->capture_default_str();
  cmd->add_option("--seconds", f->seconds,
                  "How long to record, 1..2678400 (Ctrl+C stops earlier; so does a full store unless "
                  "--long is given)")
      ->capture_default_str();
  cmd->add_option("--long", f->long_dir,
                  "Long recording into this folder (created if missing); a failure of it ends the recording "
                  "with status 1");
  cmd->add_option("-o,--output", f->output,
                  "Capture file to save at the end; checked before recording starts");
  cmd->add_option("--ch1", f->ch1, "CH1 settings, e.g. 115200-8-N-1");
  cmd->add_option("--ch2", f->ch2, "CH2 settings, e.g. 9600-7-E-2");
  cmd->add_option("--interval", f->interval, "Time stamp every 1 or 60 seconds")->capture_default_str();
  // The trailing true asks main to run this command inside a GUI application object.
  commands.push_back({cmd, [f] { return RunRecord(*f); }, true});
}

}  // namespace ix::cli
