/*
 * Tests the byte buffer: little-endian values and fixed-width code-page 932 strings written and
 * read back, bounds checks that leave both indexes unchanged, and hex dumps from the read index.
 * It also tests the variant that records reserved item types and sizes, consumes them as fetches
 * run, and can describe them without moving the read index.
 */
#include <gtest/gtest.h>

#include "base/IxError.h"
#include "comm/IxSimpleBuffer.h"
#include "support/CommTestSupport.h"

using ix::IxSimpleBufferWithInfo;
using ix::TIxSimpleBuffer;
using ixtest::Bytes;

namespace {
// Returns the bytes from the start up to the write index, whatever the read index is.
std::string Written(const TIxSimpleBuffer& b) {
  return std::string(reinterpret_cast<const char*>(b.Data()), static_cast<size_t>(b.GetIndexWr()));
}
}  // namespace

TEST(SimpleBuffer, ValuesAreLittleEndianAndReadBackInOrder) {
  TIxSimpleBuffer b;
  EXPECT_EQ(b.Capacity(), 4096);
  b.AddWord(0x1234);
  b.AddLong(0x00FF2000);
  b.AddByte(0xAB);
  b.AddSingle(1.5f);
  // 1.5f is the IEEE single 0x3FC00000, stored low byte first as 00 00 C0 3F.
  EXPECT_EQ(Written(b), Bytes({0x34, 0x12, 0x00, 0x20, 0xFF, 0x00, 0xAB, 0x00, 0x00, 0xC0, 0x3F}));
  // 2 + 4 + 1 + 4 = 11 bytes used.
  EXPECT_EQ(b.RemainWr(), 4096 - 11);
  EXPECT_EQ(b.GetWord(), 0x1234);
  EXPECT_EQ(b.GetLong(), 0x00FF2000u);
  EXPECT_EQ(b.GetByte(), 0xAB);
  EXPECT_EQ(b.GetSingle(), 1.5f);
  EXPECT_EQ(b.RemainRd(), 0);
}

TEST(SimpleBuffer, StringsAreFixedWidthCodePage932Fields) {
  struct Case {
    std::string text;
    int num;
    std::string bytes;
  };
  // Short text is padded with zeros, long text is cut at num bytes, and a character outside the
  // code page becomes '?'.
  const Case cases[] = {
      {"ABC", 5, Bytes({0x41, 0x42, 0x43, 0, 0})},
      {"ABCDEF", 4, Bytes({0x41, 0x42, 0x43, 0x44})},
      {"あ", 3, Bytes({0x82, 0xA0, 0})},
      {"€", 2, Bytes({'?', 0})},  // not in the code page
  };
  for (const Case& c : cases) {
    TIxSimpleBuffer b;
    b.AddString(c.text, c.num);
    EXPECT_EQ(Written(b), c.bytes) << c.text;
  }
  TIxSimpleBuffer b;
  b.AddBytes(reinterpret_cast<const uint8_t*>("OK\0X\x82\xA0\0\0"), 8);
  // The string ends at the first zero, but the full 4-byte field is consumed, so the read index
  // moves to 4.
  EXPECT_EQ(b.GetString(4), "OK");
  EXPECT_EQ(b.GetIndexRd(), 4);
  EXPECT_EQ(b.GetString(4), "あ");
}

TEST(SimpleBuffer, WritingBeyondCapacityOrReadingBeyondDataRaisesAndChangesNothing) {
  TIxSimpleBuffer b;
  // Capacity 5: after a 4-byte long, a word or a 2-byte string would need 6 bytes and must throw.
  // The write index must stay at 4, so one byte still fits.
  b.Init(5);
  b.AddLong(1);
  EXPECT_THROW(b.AddWord(2), ix::TIxError);
  EXPECT_THROW(b.AddString("xy", 2), ix::TIxError);
  EXPECT_EQ(b.GetIndexWr(), 4);
  b.AddByte(9);
  EXPECT_THROW(b.AddByte(1), ix::TIxError);
  EXPECT_EQ(b.GetLong(), 1u);
  // Only 1 byte is left to read, so a 2-byte read throws and leaves the read index at 4.
  EXPECT_THROW(b.GetWord(), ix::TIxError);
  EXPECT_THROW(b.GetString(2), ix::TIxError);
  EXPECT_EQ(b.GetIndexRd(), 4);
  EXPECT_EQ(b.GetByte(), 9);
  EXPECT_THROW(b.SetIndexWr(6), ix::TIxError);
}

TEST(SimpleBuffer, DumpWritesSixteenBytesALineAndEndsWithTheCurrentLine) {
  ixtest::TScratchDir dir("dump");
  TIxSimpleBuffer b;
  // i*17 gives 00, 11, 22 … FF.
  for (int i = 0; i < 16; ++i) b.AddByte(static_cast<uint8_t>(i * 17));
  b.DumpToFile("d16.txt");
  // A full line of 16 is followed by the line break of the empty current line.
  EXPECT_EQ(ixtest::ReadFile("d16.txt"), "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF \r\n\r\n");
  b.GetByte();
  b.DumpToFile("d15.txt");
  // The dump starts at the read index, so only 15 bytes remain and they form one partial line.
  EXPECT_EQ(ixtest::ReadFile("d15.txt"), "11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF \r\n");
  b.SaveToFile("raw.bin");
  // Saving writes all 16 bytes, ignoring the read index.
  EXPECT_EQ(ixtest::ReadFile("raw.bin").size(), 16u);
}

TEST(SimpleBufferWithInfo, ReservationsCountBytesAndFetchesConsumeItems) {
  IxSimpleBufferWithInfo b;
  b.ReservationAddOk();
  b.ReservationAddWord();
  b.ReservationAddString(16);
  // OK 2 + word 2 + string 16 = 20 reserved bytes.
  EXPECT_EQ(b.RxReserveCount(), 20);
  EXPECT_TRUE(b.ExistsInfoData());
  b.AddBytes(reinterpret_cast<const uint8_t*>("OK\x34\x12HWTYPE\0\0\0\0\0\0\0\0\0\0"), 20);
  EXPECT_EQ(b.GetString(2), "OK");
  EXPECT_EQ(b.GetWord(), 0x1234);
  EXPECT_TRUE(b.ExistsInfoData());
  EXPECT_EQ(b.GetString(16), "HWTYPE");
  EXPECT_FALSE(b.ExistsInfoData());

  // InfoClear drops the items but keeps the reserved count; Clear resets items, count and write
  // index.
  b.InfoClear();
  EXPECT_EQ(b.InfoCount(), 0);
  EXPECT_EQ(b.RxReserveCount(), 20);
  b.ReservationAddByte();
  b.Clear();
  EXPECT_EQ(b.InfoCount(), 0);
  EXPECT_EQ(b.RxReserveCount(), 0);
  EXPECT_EQ(b.GetIndexWr(), 0);
}

TEST(SimpleBufferWithInfo, DebugSaveDescribesItemsWithoutConsumingThem) {
  ixtest::TScratchDir dir("debugsave");
  IxSimpleBufferWithInfo b;
  b.ReservationAddByte();
  b.ReservationAddWord();
  b.ReservationAddLong();
  b.ReservationAddArray(2);
  b.ReservationAddString(4);
  b.ReservationAddOk();
  // byte 1 + word 2 + long 4 + array 2 + string 4 + OK 2 = 15 bytes. The array item is described
  // as an unsupported type, yet its 2 bytes are skipped and the items after it are still
  // described.
  b.AddBytes(reinterpret_cast<const uint8_t*>("\x0A\x34\x12\x78\x56\x34\x12\xEE\xEE"
                                              "AB\0\0OK"),
             15);
  b.DebugSave("items.log");
  EXPECT_EQ(ixtest::ReadFile("items.log"),
            "stByte -> 0A\r\nstWord -> 1234\r\nstLong -> 12345678\r\n"
            "Error IxBasicCommIF.AsyncExecute 非対応のDataType\r\nstString -> AB\r\nstOk -> OK\r\n");
  EXPECT_EQ(b.GetIndexRd(), 0);
  EXPECT_EQ(b.GetByte(), 0x0A);  // still the first item

  IxSimpleBufferWithInfo short_data;
  short_data.ReservationAddLong();
  short_data.AddByte(1);
  // A long item with only one byte of data must throw, and must leave both the read index and the
  // items in place.
  EXPECT_THROW(short_data.DebugSave("short.log"), ix::TIxError);
  EXPECT_EQ(short_data.GetIndexRd(), 0);
  EXPECT_TRUE(short_data.ExistsInfoData());
}
