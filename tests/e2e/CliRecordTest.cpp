// `sentrova-cli record` against the emulated box in this process: it refuses an output file it
// cannot write before it records, ends on a full store and on a failed long recording, and its
// summary accounts for every word.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "capture/IxRawData.h"
#include "support/RunProgram.h"

namespace ix {
namespace {

namespace fs = std::filesystem;
using ix::testing::ProgramResult;
using ix::testing::RunningProgram;
using ix::testing::RunProgram;

// The numbers of the summary line.
struct Summary {
  bool found = false;
  int64_t received = 0, seconds = 0, rate = 0, in_capture = 0, lines = 0, long_words = 0, dropped = 0;
};

Summary ParseSummary(const std::string& err) {
  static const std::regex line(
      R"(recorded: (\d+) words received in (\d+) s \((\d+) bytes/s\), (\d+) in the capture \((\d+) lines\), )"
      R"((\d+) written to long-record files, (\d+) dropped)");
  std::smatch m;
  Summary s;
  if (!std::regex_search(err, m, line)) return s;
  s.found = true;
  int64_t* fields[] = {&s.received, &s.seconds, &s.rate, &s.in_capture, &s.lines, &s.long_words, &s.dropped};
  for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = std::stoll(m[i + 1].str());
  return s;
}

int64_t FolderBytes(const fs::path& folder) {
  int64_t bytes = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file()) bytes += static_cast<int64_t>(e.file_size());
  return bytes;
}

class CliRecordRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ixclirecXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
    fs::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
  std::string mounted_;
};

TEST_F(CliRecordRun, AnOutputThatCannotBeWrittenFailsBeforeRecordingAndLeavesNothing) {
  fs::create_directory(dir_ / "a-folder");
  const struct {
    std::string output;
    const char* reason;
  } cases[] = {
      {Path("no-such-folder/x.svdat"), "No such file or directory"},
      {Path("a-folder"), "not a regular file"},
      {Path("plain/x.svdat"), "Not a directory"},
  };
  std::ofstream(Path("plain")) << "x";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    // Long enough that a recording started anyway could not pass for a refusal.
    const ProgramResult r =
        RunProgram("sentrova-cli", {"record", "--box", "sim:flood,fast", "--seconds", "60", "-o", c.output});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "sentrova-cli: cannot write capture file '" + c.output + "': " + c.reason + "\n");
  }
  // Only what the test made is in the folder: no probe or partial file is left.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a-folder", "plain"}));
  EXPECT_TRUE(fs::is_empty(dir_ / "a-folder"));
}

TEST_F(CliRecordRun, AFullStoreEndsTheRecordingAndEveryWordIsCounted) {
  const std::string out = Path("full.svdat");
  const ProgramResult r =
      RunProgram("sentrova-cli", {"record", "--box", "sim:flood,fast", "--seconds", "250", "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("the store is full ("), std::string::npos) << r.err;
  const Summary s = ParseSummary(r.err);
  ASSERT_TRUE(s.found) << r.err;
  EXPECT_LT(s.seconds, 250);
  EXPECT_GE(s.in_capture, TIxRawData::kFullThreshold);
  EXPECT_EQ(s.received, s.in_capture + s.dropped);
  EXPECT_EQ(s.long_words, 0);
  EXPECT_EQ(static_cast<int64_t>(fs::file_size(out)), 2 * s.in_capture);
}

// Words that long recording wrote count as kept when the full store is emptied, and the rate
// stays positive across that.
TEST_F(CliRecordRun, LongRecordingPastAFullStoreCountsTheWordsInItsFiles) {
  const fs::path folder = dir_ / "long";
  RunningProgram p("sentrova-cli",
                   {"record", "--box", "sim:flood,fast", "--seconds", "250", "--long", folder.string()});
  ASSERT_TRUE(p.Started());
  // Waits until the files hold more than the store can (it has been emptied once) and one
  // more progress report has come, then stops the recording as Ctrl+C does.
  const int64_t past_store = 2 * int64_t{TIxRawData::kArrayLength} + (1 << 20);
  const auto lines_so_far = [&p] {
    const std::string err = p.ErrSoFar();
    return std::count(err.begin(), err.end(), '\n');
  };
  while (p.Running() && FolderBytes(folder) < past_store)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto lines_then = lines_so_far();
  while (p.Running() && lines_so_far() == lines_then)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  p.Signal(SIGINT);
  const ProgramResult& r = p.Wait();
  ASSERT_EQ(r.status, 0) << r.err;
  const Summary s = ParseSummary(r.err);
  ASSERT_TRUE(s.found) << r.err;
  EXPECT_EQ(s.dropped, 0);
  EXPECT_EQ(s.long_words, FolderBytes(folder) / 2);
  EXPECT_EQ(s.received, s.long_words);
  EXPECT_LT(s.in_capture, s.received);
  EXPECT_EQ(r.err.find("the store is full"), std::string::npos) << r.err;
  static const std::regex progress(R"(recording: \d+ words, (-?\d+) bytes/s)");
  int reports = 0;
  for (std::sregex_iterator it(r.err.begin(), r.err.end(), progress), end; it != end; ++it, ++reports)
    EXPECT_GE(std::stoll((*it)[1].str()), 0) << it->str();
  EXPECT_GT(reports, 0) << r.err;
}

TEST_F(CliRecordRun, AFailedLongRecordingEndsWithStatus1AndItsReasonKeepingWhatWasWritten) {
  std::ofstream(Path("plain")) << "x";
  const struct {
    const char* name;
    std::string folder;
    std::string shell_prefix;  // a file-size limit makes the writes fail as a full disk does
    const char* reason;
    bool long_written;
  } cases[] = {
      {"folder not creatable", Path("plain/long"), "", "Not a directory", false},
      {"write refused", Path("limited"), "trap '' XFSZ; ulimit -f 2048; exec ", "File too large", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Path(std::string(c.name) + ".svdat");
    std::vector<std::string> args = {"record", "--box",  "sim:flood,fast", "--seconds",
                                     "60",     "--long", c.folder};
    // The output file is limited as well; it is saved where no limit applies.
    if (c.shell_prefix.empty()) args.insert(args.end(), {"-o", out});
    const ProgramResult r = RunProgram("sentrova-cli", args, c.shell_prefix);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("sentrova-cli: long recording failed: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    const Summary s = ParseSummary(r.err);
    ASSERT_TRUE(s.found) << r.err;
    EXPECT_LT(s.seconds, 60);
    EXPECT_EQ(s.long_words, FolderBytes(c.folder) / 2);
    EXPECT_EQ(s.long_words > 0, c.long_written);
    EXPECT_EQ(s.received, s.in_capture + s.dropped);
    if (c.shell_prefix.empty()) {
      EXPECT_EQ(static_cast<int64_t>(fs::file_size(out)), 2 * s.in_capture);
    }
  }
}

// A real full disk: a small tmpfs, which only root can mount.
TEST_F(CliRecordRun, AFullDiskEndsLongRecordingWithStatus1) {
  const fs::path small = dir_ / "small";
  fs::create_directory(small);
  if (::geteuid() != 0 || ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP()
        << "mounting a small tmpfs needs root; the write failure is covered by the file-size limit case";
  mounted_ = small.string();
  const ProgramResult r = RunProgram(
      "sentrova-cli", {"record", "--box", "sim:flood,fast", "--seconds", "60", "--long", small.string()});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  const Summary s = ParseSummary(r.err);
  ASSERT_TRUE(s.found) << r.err;
  EXPECT_GT(s.long_words, 0);
  EXPECT_EQ(s.long_words, FolderBytes(small) / 2);
}

}  // namespace
}  // namespace ix
