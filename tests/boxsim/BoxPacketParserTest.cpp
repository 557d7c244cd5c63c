/*
 * Feeds the box packet parser one byte at a time and checks three things: it finds well-formed
 * packets in a noisy stream, it drops broken ones and counts them in Rejected, and it starts over
 * on the byte that broke a packet. The packets here are 02, the code, 00, a little-endian
 * parameter count, the parameters, a checksum and 03.
 */
#include <gtest/gtest.h>

#include "boxsim/protocol/IxBoxPacketParser.h"
#include "support/CommTestSupport.h"

using ix::TIxBoxPacketParser;
using ixtest::Bytes;

namespace {

// Feeds bytes; returns the packets found as "code:params".
std::vector<std::string> FeedAll(TIxBoxPacketParser& p, const std::string& bytes) {
  // Packet() is read as soon as Feed reports a finished packet, before the next byte goes in. The
  // code prints in decimal, so F1 shows as 241.
  std::vector<std::string> found;
  for (char c : bytes)
    if (p.Feed(static_cast<uint8_t>(c)))
      found.push_back(std::to_string(p.Packet().Cmd) + ":" +
                      std::string(p.Packet().Params.begin(), p.Packet().Params.end()));
  return found;
}

const std::string kGetVer = Bytes({0x02, 0xF1, 0x00, 0x00, 0x00, 0x00, 0x03});
const std::string kIoRd = Bytes({0x02, 0xF5, 0x00, 0x04, 0x00, 0x44, 0xFF, 0xFF, 0x00, 0x42, 0x03});

}  // namespace

TEST(BoxPacketParser, FindsPacketsAmidNoise) {
  TIxBoxPacketParser p;
  const auto found = FeedAll(p, "noise" + kGetVer + "\x03\x00" + kIoRd);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], "241:");
  EXPECT_EQ(found[1], "245:" + Bytes({0x44, 0xFF, 0xFF, 0x00}));
  EXPECT_EQ(p.Rejected(), 0u);
}

TEST(BoxPacketParser, BrokenPacketsAreDroppedAndTheNextOneIsFound) {
  // clang-format off
  const std::string cases[] = {
      Bytes({0x02, 0xF1, 0x01, 0x00, 0x00, 0x00, 0x03}),              // third byte not 00
      Bytes({0x02, 0xF5, 0x00, 0x04, 0x00, 0x44, 0xFF, 0xFF, 0x00, 0x43, 0x03}),  // checksum
      Bytes({0x02, 0xF1, 0x00, 0x00, 0x00, 0x00, 0x04}),              // no 03 at the end
      Bytes({0x02, 0xF4, 0x00, 0xFA, 0x0F}),                          // 4090 parameters: too many
  };
  // clang-format on
  for (const std::string& bad : cases) {
    // A fresh parser for each case means Rejected counts only that case's broken packet, and the
    // kGetVer after it must still be found.
    TIxBoxPacketParser p;
    const auto found = FeedAll(p, bad + kGetVer);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], "241:");
    EXPECT_EQ(p.Rejected(), 1u);
  }
  // The byte that breaks a packet may start the next one.
  TIxBoxPacketParser p;
  // With a zero count the next byte is the checksum. Here that byte is the 02 that opens kGetVer,
  // so it breaks the short packet and must still start the next one.
  EXPECT_EQ(FeedAll(p, Bytes({0x02, 0xF1, 0x00, 0x00, 0x00}) + kGetVer).size(), 1u);
  // So does a stray start byte right before a packet.
  TIxBoxPacketParser q;
  EXPECT_EQ(FeedAll(q, "\x02" + kIoRd), (std::vector<std::string>{"245:" + Bytes({0x44, 0xFF, 0xFF, 0x00})}));
}

TEST(BoxPacketParser, LargestPacketTheHostCanSendIsAccepted) {
  std::string params(TIxBoxPacketParser::kMaxParams, '\x01');
  std::string packet = Bytes({0x02, 0xF4, 0x00, 0xF9, 0x0F}) + params;
  // The checksum is the low byte of the parameter sum. For example, 4089 bytes of 01 add up to
  // 4089, whose low byte is kMaxParams & 0xFF.
  packet.push_back(static_cast<char>(TIxBoxPacketParser::kMaxParams & 0xFF));
  packet.push_back(0x03);
  TIxBoxPacketParser p;
  ASSERT_EQ(FeedAll(p, packet).size(), 1u);
  EXPECT_EQ(p.Packet().Params.size(), 4089u);
}
