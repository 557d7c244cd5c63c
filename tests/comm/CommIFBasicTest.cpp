/*
 * Tests the command layer that frames requests into packets, reads the replies and turns them into
 * values or result codes. It runs against a scripted device that records written bytes and hands
 * back queued replies or faults. Commands can also be batched: between AsyncStart and AsyncExecute
 * they are only queued, then written in one go and their replies read together.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "base/IxError.h"
#include "comm/IxCommIFBasic.h"
#include "support/CommTestSupport.h"

using ix::TIxCommIFBasic;
using ixtest::Bytes;
using ixtest::TScriptedDevice;

namespace {

class CommIFBasic : public ::testing::Test {
 protected:
  // The fixture keeps a raw pointer to the device after handing ownership to comm, so tests can
  // script replies and inspect writes.
  CommIFBasic() {
    auto d = std::make_unique<TScriptedDevice>();
    dev = d.get();
    comm.SetCommDevice(std::move(d));
  }
  TIxCommIFBasic comm;
  TScriptedDevice* dev;
};

}  // namespace

TEST_F(CommIFBasic, PacketsAreFramedWithTheParameterChecksum) {
  ASSERT_EQ(comm.exec_cmd_noreply(0x11), 0);
  // A packet is STX, the command, a two-byte parameter count, the parameters, a two-byte checksum,
  // and ETX; with no parameters both the count and the checksum are zero.
  EXPECT_EQ(dev->Written, Bytes({0x02, 0x11, 0x00, 0x00, 0x00, 0x00, 0x03}));

  dev->Written.clear();
  dev->Reply("\x2A");
  uint8_t dat = 0;
  ASSERT_EQ(comm.exec_cmd_io_rd(0x00FFFF44, dat), 0);
  // The parameters 00 44 FF FF sum to 0x242, and the checksum field holds 0x0042.
  EXPECT_EQ(dev->Written, Bytes({0x02, 0xF5, 0x00, 0x04, 0x00, 0x44, 0xFF, 0xFF, 0x00, 0x42, 0x03}));
  EXPECT_EQ(dat, 0x2A);
}

TEST_F(CommIFBasic, ReplyInThreePiecesIsAssembledInOrder) {
  dev->Reply("SENT");
  dev->Reply("ROVA-B");
  dev->Reply(std::string("OX\0\0\0\0", 6));
  EXPECT_EQ(comm.exec_cmd_get_hwt(), "SENTROVA-BOX");
  // The reply arrives in reads of 4, 6 and 6 bytes, 16 in all, and the receive buffer holds all of
  // them in order.
  EXPECT_EQ(comm.RxPacketBuffer().GetIndexWr(), 16);
  EXPECT_EQ(dev->ReadCalls, 3);
}

TEST_F(CommIFBasic, MissingReplyRaisesTheTimeoutAfterTheLimit) {
  // The default time-out is 1000 ms; the upper bound of 1500 leaves room for scheduling.
  EXPECT_EQ(comm.Timeouts(), 1000);
  const auto start = std::chrono::steady_clock::now();
  uint16_t ver = 7;
  try {
    comm.exec_cmd_get_ver(ver);
    FAIL() << "no time-out";
  } catch (const ix::TIxError& e) {
    EXPECT_STREQ(e.what(), "IxCommIFBasic read timeout");
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(ms, 1000);
  EXPECT_LT(ms, 1500);
  // After a time-out the output keeps its earlier value.
  EXPECT_EQ(ver, 7);
}

TEST_F(CommIFBasic, ResultCodesForWrongAnswersAndDeviceErrors) {
  dev->Reply("NG");
  // Only the two bytes OK count as success; NG, or O followed by a zero byte, gives kResultNotOk.
  EXPECT_EQ(comm.exec_cmd_tick_clr(), TIxCommIFBasic::kResultNotOk);
  dev->Reply(std::string("O\0", 2));
  EXPECT_EQ(comm.exec_cmd_wait_msec(5), TIxCommIFBasic::kResultNotOk);
  dev->Reply("OK");
  EXPECT_EQ(comm.exec_cmd_jump(0x1000, 64), 0);

  dev->Fault(2003);
  uint16_t tick = 99;
  // A device fault code comes back as the result and the output is left alone; the text command
  // returns empty text instead.
  EXPECT_EQ(comm.exec_cmd_tick_get(tick), 2003);
  EXPECT_EQ(tick, 99);
  dev->Fault(2003);
  EXPECT_EQ(comm.exec_cmd_get_hwt(), "");

  dev->WriteCode = 666;
  EXPECT_EQ(comm.exec_cmd_io_wr(0x10, 1), 666);
  EXPECT_EQ(dev->ReadCalls, 5);  // a failed write does not wait for a reply
}

TEST_F(CommIFBasic, RegisterHelpersUseConsecutiveAddressesLowByteFirst) {
  for (int b : {0x78, 0x56, 0x34, 0x12}) dev->Reply(std::string(1, static_cast<char>(b)));
  uint32_t v = 0;
  // Four one-byte reads at 0x100..0x103 are joined low byte first, so 78 56 34 12 gives
  // 0x12345678.
  ASSERT_EQ(comm.io_reg_rd_long(0x100, v), 0);
  EXPECT_EQ(v, 0x12345678u);
  // Each read packet is 11 bytes, and byte 5 is the low address byte, 0 to 3.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(static_cast<uint8_t>(dev->Written[static_cast<size_t>(11 * i + 5)]), 0x00 + i);

  dev->Written.clear();
  dev->Reply("\x01");
  dev->Fault(2003);
  uint16_t w = 0xBEEF;
  // A fault on the second byte read ends the word read with that code and leaves the output
  // unchanged.
  EXPECT_EQ(comm.io_reg_rd_word(0x200, w), 2003);
  EXPECT_EQ(w, 0xBEEF);

  dev->Written.clear();
  dev->Reply("OKOKOK");
  ASSERT_EQ(comm.io_reg_wr_24(0x300, 0xAABBCC), 0);
  // Three write packets of 12 bytes each, one parameter byte more than a read; byte 9 carries the
  // data, low byte first.
  ASSERT_EQ(dev->Written.size(), 36u);
  const std::string expected_data = Bytes({0xCC, 0xBB, 0xAA});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dev->Written[static_cast<size_t>(12 * i + 5)], static_cast<char>(i));  // address 0x300 + i
    EXPECT_EQ(dev->Written[static_cast<size_t>(12 * i + 9)], expected_data[static_cast<size_t>(i)]);
  }
}

TEST_F(CommIFBasic, MemoryReadCopiesTheReplyAndRefusesWhatTheBufferCannotHold) {
  dev->Reply("abcd");
  uint8_t data[4] = {};
  ASSERT_EQ(comm.exec_cmd_mem_rd(0x8000, 4, data), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 4), "abcd");
  dev->Written.clear();
  std::vector<uint8_t> big(5000);
  // 5000 bytes exceed what the receive buffer holds, so the call throws before any packet is
  // written.
  EXPECT_THROW(comm.exec_cmd_mem_rd(0, 5000, big.data()), ix::TIxError);
  EXPECT_TRUE(dev->Written.empty());
}

TEST_F(CommIFBasic, BatchReadsAllRepliesInOneGoAndUnpacksThem) {
  ixtest::TScratchDir dir("batch");
  comm.AsyncStart();
  EXPECT_EQ(comm.exec_cmd_tick_clr(), 0);
  uint16_t ver = 5;
  EXPECT_EQ(comm.exec_cmd_get_ver(ver), 0);
  EXPECT_EQ(ver, 0);
  // While batching, commands only queue: they return 0, write nothing, and leave outputs at zero
  // until AsyncExecute.
  EXPECT_TRUE(dev->Written.empty());
  dev->Reply("OK");
  dev->Reply("\x34\x12");
  ASSERT_EQ(comm.AsyncExecute(), 0);
  // Both queued packets, 7 bytes each, go out in a single 14-byte write.
  EXPECT_EQ(dev->WriteSizes, std::vector<uint32_t>{14});
  EXPECT_EQ(comm.RxPacketBuffer().GetIndexWr(), 2);
  // The two-byte version reply 34 12 reads as 0x1234.
  EXPECT_EQ(comm.RxPacketBuffer().GetWord(), 0x1234);
  // The log traces the bytes still expected and the bytes loaded: 4 expected at the start, 2 per
  // reply.
  EXPECT_EQ(
      ixtest::ReadFile("tmp_async_log.txt"),
      "remain start=4\r\nremain=2\r\nloaded=2\r\nremain=0\r\nloaded=2\r\nremain end=0\r\nloaded end=2\r\n");
  comm.AsyncEnd();
  EXPECT_FALSE(comm.Batching());
  EXPECT_EQ(comm.TxPacketBuffer().GetIndexWr(), 0);
}

TEST_F(CommIFBasic, BatchFailuresRaiseTheirTexts) {
  ixtest::TScratchDir dir("batchfail");
  comm.AsyncStart();
  comm.exec_cmd_tick_clr();
  dev->Reply("NG");
  try {
    comm.AsyncExecute();
    FAIL();
  } catch (const ix::TIxError& e) {
    EXPECT_STREQ(e.what(), "Error return not OK -> NG");
  }

  comm.AsyncStart();
  comm.exec_cmd_tick_clr();
  comm.exec_cmd_tick_clr();
  dev->WriteCap = 7;
  try {
    comm.AsyncExecute();
    FAIL();
  } catch (const ix::TIxError& e) {
    // A write cap of 7 lets out only half of the 14 bytes, which raises the short-write text.
    EXPECT_STREQ(e.what(), "■error! ASYNC WR num_write=14 num_written=7");
  }

  dev->WriteCap = UINT32_MAX;
  // With a 50 ms time-out, the missing one-byte reply fails the batch, and the log still records
  // its start and end counts.
  comm.SetTimeouts(50);
  comm.AsyncStart();
  uint8_t b = 0;
  comm.exec_cmd_io_rd(1, b);
  EXPECT_THROW(comm.AsyncExecute(), ix::TIxError);
  const std::string log = ixtest::ReadFile("tmp_async_log.txt");
  EXPECT_EQ(log.rfind("remain start=1\r\n", 0), 0u);
  EXPECT_NE(log.find("remain end=1\r\nloaded end=0\r\n"), std::string::npos);

  comm.AsyncEnd();
  // With batching turned off, AsyncStart has no effect and commands are sent at once.
  comm.SetUseAsync(false);
  comm.AsyncStart();
  EXPECT_FALSE(comm.Batching());
  dev->Reply("OK");
  EXPECT_EQ(comm.exec_cmd_tick_clr(), 0);  // sent at once
}
