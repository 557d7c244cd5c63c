// `sentrova-cli record` on real serial ports, with pseudo-terminal pairs standing in for them:
// the first characters written on a quiet line after the start are in the saved capture; a
// port that goes away ends the recording as a lost box with what came before saved; a port
// that does not exist fails naming it; Ctrl+C on a proxy removes its link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "capture/IxCaptureFile.h"
#include "capture/IxDSVDataDecoder.h"
#include "support/RunProgram.h"

namespace ix {
namespace {

namespace fs = std::filesystem;
using ix::testing::RunningProgram;
using ix::testing::RunProgram;

struct Pty {
  int master = -1;
  std::string slave;
  Pty() {
    int s = -1;
    char name[128] = {};
    if (openpty(&master, &s, name, nullptr, nullptr) == 0) {
      slave = name;
      close(s);
      fcntl(master, F_SETFD, FD_CLOEXEC);  // the program under test must not hold the other end
    }
  }
  ~Pty() { Hangup(); }
  void Write(const std::string& text) const {
    ASSERT_EQ(write(master, text.data(), text.size()), ssize_t(text.size()));
  }
  void Hangup() {
    if (master >= 0) close(master);
    master = -1;
  }
};

template <typename Pred>
bool WaitFor(Pred pred) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!pred())
    if (std::chrono::steady_clock::now() > limit)
      return false;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return true;
}

// The data bytes of one line in a capture file.
std::string LineData(const std::string& file, int line) {
  std::string out;
  ReadCaptureFile(file, [&](const uint16_t* w, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
      if (TIxDSVDataDecoder::GetDataType(w[i]) == dsv::kData && TIxDSVDataDecoder::GetLineNo(w[i]) == line)
        out.push_back(static_cast<char>(w[i] & 0xFF));
  });
  return out;
}

// Words received by the last progress line of `record`, -1 before the first.
int64_t WordsSoFar(const std::string& err) {
  const size_t at = err.rfind("recording: ");
  return at == std::string::npos ? -1 : std::stoll(err.substr(at + 11));
}

std::string TempPath(const std::string& name) {
  return (fs::temp_directory_path() / ("sentrova-tap-" + std::to_string(getpid()) + "-" + name)).string();
}

}  // namespace

TEST(CliTap, QuietLinesFirstCharactersAreRecordedAndALostPortEndsTheRecording) {
  Pty tx, rx;
  const std::string file = TempPath("a.svdat");
  RunningProgram rec("sentrova-cli", {"record", "--box", "tap:TX1=" + tx.slave + ",RX1=" + rx.slave,
                                      "--seconds", "60", "-o", file});
  ASSERT_TRUE(rec.Started());
  // The first progress line comes a second after the start: the lines have been quiet since.
  ASSERT_TRUE(
      WaitFor([&] { return rec.ErrSoFar().find("recording:") != std::string::npos || !rec.Running(); }));
  tx.Write("HELLO\r\n");
  rx.Write("OK\r\n");
  const int64_t before = WordsSoFar(rec.ErrSoFar());
  ASSERT_TRUE(WaitFor([&] { return WordsSoFar(rec.ErrSoFar()) >= before + 11 || !rec.Running(); }))
      << rec.ErrSoFar();
  rx.Hangup();
  const auto& r = rec.Wait();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("box lost: "), std::string::npos) << r.err;
  EXPECT_EQ(LineData(file, 0), "HELLO\r\n");
  EXPECT_EQ(LineData(file, 1), "OK\r\n");
  fs::remove(file);
}

TEST(CliTap, APortThatDoesNotExistFailsNamingIt) {
  const auto r =
      RunProgram("sentrova-cli", {"record", "--box", "tap:RX2=/nonexistent/ttyUSB4", "--seconds", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot open RX2 port /nonexistent/ttyUSB4: No such file or directory"),
            std::string::npos)
      << r.err;
}

TEST(CliTap, CtrlCOnAProxyRemovesItsLink) {
  Pty device;
  const std::string link = TempPath("link");
  RunningProgram rec("sentrova-cli",
                     {"record", "--box", "proxy:" + device.slave + ",link=" + link, "--seconds", "60"});
  ASSERT_TRUE(WaitFor([&] { return fs::is_symlink(fs::symlink_status(link)) || !rec.Running(); }));
  ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link))) << rec.ErrSoFar();
  ASSERT_TRUE(
      WaitFor([&] { return rec.ErrSoFar().find("recording:") != std::string::npos || !rec.Running(); }));
  rec.Signal(SIGINT);
  const auto& r = rec.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

// Remote capture: sentrova-boxsim serves the tap, sentrova-cli records it over the socket; the
// port going away ends the recording as a lost box, with what came before it saved.
TEST(CliTap, TheBoxServerServesATapToAnotherProgram) {
  Pty tx;
  RunningProgram server("sentrova-boxsim", {"--box", "tap:TX1=" + tx.slave, "--port", "0", "--once"});
  std::string box;
  ASSERT_TRUE(WaitFor([&] {
    const std::string out = server.OutSoFar();
    const size_t at = out.find("listening on ");
    if (at == std::string::npos || out.find('\n', at) == std::string::npos) return !server.Running();
    box = out.substr(at + 13, out.find('\n', at) - at - 13);
    return true;
  }));
  ASSERT_EQ(box.rfind("tcp:", 0), 0u) << server.OutSoFar() << server.ErrSoFar();
  const std::string file = TempPath("remote.svdat");
  RunningProgram rec("sentrova-cli", {"record", "--box", box, "--seconds", "60", "-o", file});
  ASSERT_TRUE(
      WaitFor([&] { return rec.ErrSoFar().find("recording:") != std::string::npos || !rec.Running(); }));
  const int64_t before = WordsSoFar(rec.ErrSoFar());
  tx.Write("HELLO\r\n");
  ASSERT_TRUE(WaitFor([&] { return WordsSoFar(rec.ErrSoFar()) >= before + 7 || !rec.Running(); }))
      << rec.ErrSoFar();
  tx.Hangup();
  const auto& r = rec.Wait();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("box lost: "), std::string::npos) << r.err;
  EXPECT_EQ(LineData(file, 0), "HELLO\r\n");
  fs::remove(file);
}

}  // namespace ix
