/*
 * Tests the box protocol class against a scripted device: commands, the firmware write and the
 * stop flag. Each fixture owns one protocol object whose device is a TScriptedDevice. Replies
 * queued on that device answer the next reads. Written bytes, write sizes and the texts recorded
 * by the notifier are then compared with the expected traffic. Firmware tests create "image.bin"
 * and read "firm_write.log" by relative name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "base/IxError.h"
#include "comm/IxCommIFDsvbox.h"
#include "comm/IxCommOption.h"
#include "support/CommTestSupport.h"

using ix::TIxCommIFDsvbox;
using ixtest::Bytes;
using ixtest::TScriptedDevice;
using Texts = std::vector<std::string>;

namespace {

class CommIFDsvbox : public ::testing::Test {
 protected:
  // Members are built in declaration order, so dir exists before comm. The raw dev pointer is
  // taken before ownership of the device moves into comm, and it stays usable only while comm
  // lives.
  CommIFDsvbox() : dir("dsvbox") {
    auto d = std::make_unique<TScriptedDevice>();
    dev = d.get();
    comm.SetCommDevice(std::move(d));
    comm.SetNotify(&notify);
  }
  // Writes an n-byte image to "image.bin" and returns its bytes. The i/256 term shifts the pattern
  // in each 256-byte period, so a block sent at the wrong offset would not match: i=0 gives 0, but
  // i=256 gives (1792+1)&0xFF = 1.
  std::string Image(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    ixtest::WriteFile("image.bin", s);
    return s;
  }
  ixtest::TScratchDir dir;
  TIxCommIFDsvbox comm;
  TScriptedDevice* dev;
  ixtest::TRecordingNotify notify;
};

}  // namespace

TEST_F(CommIFDsvbox, ChannelSettingCarriesTheOptionValues) {
  ix::TIxCommOption defaults;
  dev->Reply("OK");
  ASSERT_EQ(comm.exec_comm_setting(1, defaults), 0);
  EXPECT_EQ(dev->Written, Bytes({0x02, 0x12, 0x00, 0x08, 0x00, 0x01, 0x80, 0x25, 0x00, 0x00, 0x08, 0x00, 0x01,
                                 0xAF, 0x03}));
}

// Only three replies are queued, and the second is NG. All four commands must still be written,
// and the call must report NotOk.
TEST_F(CommIFDsvbox, CaptureStartSendsAllFourCommandsAndReportsTheFirstFailure) {
  ix::TIxCommOption ch1, ch2;
  ch2.SetSpeed(115200);
  dev->Reply("OK");
  dev->Reply("NG");
  dev->Reply("OK");
  EXPECT_EQ(comm.capture_start(ch1, ch2), TIxCommIFDsvbox::kResultNotOk);
  // The write sizes give each command's start offset: 0, 7, 7+15=22 and 22+15=37. The checks below
  // index by those offsets.
  ASSERT_EQ(dev->WriteSizes, (std::vector<uint32_t>{7, 15, 15, 7}));
  EXPECT_EQ(dev->Written[1], 0x11);
  EXPECT_EQ(dev->Written[7 + 5], 0x00);
  EXPECT_EQ(dev->Written[22 + 5], 0x01);
  EXPECT_EQ(dev->Written[37 + 1], 0x10);
}

TEST_F(CommIFDsvbox, LineStatusKeepsTheSecondReadingOfEachRegister) {
  // Four one-byte replies for four reads that alternate between the two registers. The first pair
  // (0x01, 0x02) is discarded, and the second pair becomes ch1 and ch2.
  for (int b : {0x01, 0x02, 0x22, 0x2E}) dev->Reply(std::string(1, static_cast<char>(b)));
  uint8_t ch1 = 0, ch2 = 0;
  ASSERT_EQ(comm.read_line_status(ch1, ch2), 0);
  EXPECT_EQ(ch1, 0x22);
  EXPECT_EQ(ch2, 0x2E);
  const int expected_low[] = {0x44, 0x4D, 0x44, 0x4D};
  // Each query is 11 bytes long, so byte 5 of query i is at 11*i+5. The values alternate, which
  // shows the same two registers are read twice.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(static_cast<uint8_t>(dev->Written[static_cast<size_t>(11 * i + 5)]), expected_low[i]);
}

TEST_F(CommIFDsvbox, FirmwareOfTenThousandBytesGoesOutAsHeaderAndThreeRawBlocks) {
  const std::string image = Image(10000);
  dev->Reply("OK");
  // One text line and then the ACK byte. The line is notified with a "> " prefix, and the raw
  // answer, line end included, goes to the log.
  dev->Reply("ABCDEFG\r\n\x06");
  EXPECT_TRUE(comm.firm_write("image.bin"));
  // 10000 bytes after the 19-byte header go out as raw blocks of at most 4096 bytes: 4096 + 4096 +
  // 1808 = 10000.
  ASSERT_EQ(dev->WriteSizes, (std::vector<uint32_t>{19, 4096, 4096, 1808}));
  EXPECT_EQ(dev->Written.substr(0, 19), Bytes({0x02, 0x20, 0x00, 0x0C, 0x00, 0x00, 0x20, 0xFF, 0x00, 0x10,
                                               0x27, 0x00, 0x28, 0xFF, 0x00, 0x10, 0x1F, 0xAC, 0x03}));
  EXPECT_EQ(dev->Written.substr(19), image);
  EXPECT_EQ(dev->ReadTimeOut, 100u);
  EXPECT_EQ(notify.Texts, (Texts{"> ABCDEFG", "Receive ACK.", "FIRMWRITE:PASS"}));
  EXPECT_EQ(ixtest::ReadFile("firm_write.log"), "ABCDEFG\r\n\x06");
}

// Each case scripts the firmware answer as read steps of (bytes, return code). In the second case,
// the 932 code-page bytes are shown as text, and what follows the ACK is dropped from the log.
// "half" never ends a line, so it is logged but not notified before the time-out. A read error
// leaves no log file at all, even though a line had arrived.
TEST_F(CommIFDsvbox, FirmwareAnswersEndTheWriteWithTheirNotifications) {
  struct Case {
    std::vector<TScriptedDevice::Step> answer;
    bool result;
    Texts texts;
    std::string log;  // "-" for no log file
  };
  // clang-format off
  const Case cases[] = {
      {{{"L1\r\nL2\r\n\x15", 0}}, false, {"> L1", "> L2", "Receive NAK.", "FIRMWRITE:FAIL"}, "L1\r\nL2\r\n\x15"},
      {{{"\x82\xA0\r\n", 0}, {"\x06 trailing", 0}}, true, {"> あ", "Receive ACK.", "FIRMWRITE:PASS"}, "\x82\xA0\r\n\x06"},
      {{{"half", 0}}, false, {"Receive Timeout.", "FIRMWRITE:FAIL"}, "half"},
      {{{"X\r\n", 0}, {"", 2003}},
       false,
       {"> X", "USB read error while waiting for the firmware answer. ret=2003", "FIRMWRITE:FAIL"},
       "-"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Removes the previous case's log and its leftover texts and reads, so nothing from an earlier
    // case can satisfy this one.
    std::filesystem::remove("firm_write.log");
    notify.Texts.clear();
    Image(3000);
    dev->Reads.clear();
    dev->Reply("OK");
    for (const auto& s : c.answer) dev->Reads.push_back(s);
    // 200 ms keeps the time-out case short.
    comm.SetFirmAnswerTimeout(200);
    EXPECT_EQ(comm.firm_write("image.bin"), c.result);
    EXPECT_EQ(notify.Texts, c.texts);
    if (c.log == "-")
      EXPECT_FALSE(std::filesystem::exists("firm_write.log"));
    else
      EXPECT_EQ(ixtest::ReadFile("firm_write.log"), c.log);
  }
}

// A 5000-byte line and a 40000-byte line are each notified cut to 4096 characters. The log stops
// at 32768 bytes, less than the 5002 + 40000 bytes received. The call still sees the ACK and
// passes.
TEST_F(CommIFDsvbox, LongAnswersAreCappedNotOverrun) {
  Image(2048);
  dev->Reply("OK");
  dev->Reply(std::string(5000, 'x') + "\r\n");
  dev->Reply(std::string(40000, 'y'));
  dev->Reply("\r\n\x06");
  EXPECT_TRUE(comm.firm_write("image.bin"));
  ASSERT_EQ(notify.Texts.size(), 4u);
  EXPECT_EQ(notify.Texts[0], "> " + std::string(4096, 'x'));
  EXPECT_EQ(notify.Texts[1], "> " + std::string(4096, 'y'));
  const std::string log = ixtest::ReadFile("firm_write.log");
  EXPECT_EQ(log.size(), 32768u);
  EXPECT_EQ(log.substr(0, 5002), std::string(5000, 'x') + "\r\n");
}

TEST_F(CommIFDsvbox, UnusableFirmwareFilesAreRefusedBeforeAnythingIsSent) {
  EXPECT_THROW(comm.firm_write("missing.bin"), ix::TIxFileError);
  // 65536 bytes is one more than the 16-bit length in the header can hold, so it must be refused
  // before any byte is written or any text is notified.
  Image(65536);
  try {
    comm.firm_write("image.bin");
    FAIL();
  } catch (const ix::TIxError& e) {
    EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos);
  }
  EXPECT_TRUE(dev->Written.empty());
  EXPECT_TRUE(notify.Texts.empty());

  Image(65535);
  dev->Reply("OK");
  dev->Reply("\x06");
  EXPECT_TRUE(comm.firm_write("image.bin"));
  EXPECT_EQ(dev->Written.substr(9, 2), Bytes({0xFF, 0xFF}));  // the largest length the header carries
}

TEST_F(CommIFDsvbox, TransferErrorsRaiseTheirTexts) {
  Image(5000);
  dev->Reply("OK");
  // The device accepts only 1000 bytes of a larger write, which must raise the byte-count mismatch
  // text.
  dev->WriteCap = 1000;
  try {
    comm.firm_write("image.bin");
    FAIL();
  } catch (const ix::TIxError& e) {
    EXPECT_STREQ(e.what(), "書き込みバイト数不一致");
  }
  // Restores full writes and makes every write fail with code 2003, which must raise the USB write
  // error text. Neither failure may reach the notifier.
  dev->WriteCap = UINT32_MAX;
  dev->WriteCode = 2003;
  try {
    comm.firm_write("image.bin");
    FAIL();
  } catch (const ix::TIxError& e) {
    EXPECT_STREQ(e.what(), "USB書き込みエラー");
  }
  EXPECT_TRUE(notify.Texts.empty());
}

namespace {

// A box that never ends its firmware report: once the scripted answer is used up, each read
// brings another text line after a few milliseconds. As a guard for a wait that does not
// end, it gives up with NAK after 2000 lines.
class TChatteringDevice : public TScriptedDevice {
 public:
  // Called before the line is returned, so a stop flag raised here is seen only after that read.
  std::function<void(int)> OnLine;  // called with the number of each chattered line
  int32_t Read(uint8_t* buf, uint32_t n, uint32_t& got) override {
    // Queued replies, such as the "OK" to the header, are served first; chattering starts once
    // they run out.
    if (!Reads.empty()) return TScriptedDevice::Read(buf, n, got);
    // The 2 ms pause lets wall time pass, so a time limit can end the wait: 300 ms allows about
    // 150 lines, well under the 2000-line guard.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++FLines;
    if (OnLine) OnLine(FLines);
    const std::string line = FLines > 2000 ? std::string("\x15") : "BUSY\r\n";
    // Copies at most n bytes, so a smaller buffer gets a cut line.
    got = static_cast<uint32_t>(std::min<size_t>(n, line.size()));
    std::copy_n(line.begin(), got, buf);
    return 0;
  }

 private:
  // Counts chattered reads only; scripted replies do not advance it.
  int FLines = 0;
};

}  // namespace

// The first case raises the flag after the 5th line under the default limit and must end as
// interrupted. The second case never raises it, and its 300 ms limit must end the wait as a
// time-out long before the device's NAK guard.
TEST_F(CommIFDsvbox, AFirmwareAnswerWithoutEndIsCutByTheStopFlagOrTheAnswerLimit) {
  // Each case: when the stop flag is raised (after that many chattered lines; 0 = never) and
  // the answer limit; the wait must end with the notifications given, within one read.
  struct Case {
    int stop_after;
    int32_t limit_ms;
    const char* last;
  };
  const Case cases[] = {
      {5, TIxCommIFDsvbox::kFirmAnswerLimitMs, "Firmware update interrupted."},
      {0, 300, "Receive Timeout."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    std::atomic<bool> stop{false};
    auto d = std::make_unique<TChatteringDevice>();
    TChatteringDevice* chatter = d.get();
    // The lambda captures c and stop by reference; both outlive the box, which is created later in
    // the same iteration.
    chatter->OnLine = [&](int line) {
      if (line == c.stop_after) stop = true;
    };
    TIxCommIFDsvbox box;
    ixtest::TRecordingNotify texts;
    box.SetCommDevice(std::move(d));
    box.SetNotify(&texts);
    box.SetStopFlag(&stop);
    box.SetFirmAnswerLimit(c.limit_ms);
    Image(3000);
    chatter->Reply("OK");
    EXPECT_FALSE(box.firm_write("image.bin"));
    ASSERT_GE(texts.Texts.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(texts.Texts.end() - 2, texts.Texts.end()),
              (Texts{c.last, "FIRMWRITE:FAIL"}));
    const auto lines = std::count(texts.Texts.begin(), texts.Texts.end(), "> BUSY");
    // Every text except the last two is a chattered "BUSY" line.
    EXPECT_EQ(lines + 2, std::ssize(texts.Texts));  // nothing but the box's lines before
    if (c.stop_after > 0) {
      EXPECT_EQ(lines, c.stop_after);  // the flag is looked at after each read
    }
    EXPECT_EQ(ixtest::ReadFile("firm_write.log").substr(0, 6), "BUSY\r\n");
  }
}

TEST_F(CommIFDsvbox, TheStopFlagEndsTheWaitForACommandReply) {
  // A box that does not answer keeps a command waiting for the whole reply time-out, unless
  // the stop flag is up.
  std::atomic<bool> stop{true};
  // The flag is already up, and a reply time-out of 60000 ms would otherwise keep the call
  // waiting; finishing in under 30 s shows the flag cut the wait.
  comm.SetStopFlag(&stop);
  comm.SetTimeouts(60000);
  const auto start = std::chrono::steady_clock::now();
  uint16_t version = 0;
  try {
    comm.exec_cmd_get_ver(version);
    FAIL() << "no error";
  } catch (const ix::TIxError& e) {
    EXPECT_STREQ(e.what(), TIxCommIFDsvbox::kInterruptedText);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  // A reply that is there is still taken.
  dev->Reply(Bytes({0x78, 0x00}));
  EXPECT_EQ(comm.exec_cmd_get_ver(version), 0);
  EXPECT_EQ(version, 0x78);
}
