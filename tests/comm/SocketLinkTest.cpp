/*
 * Tests framing over a byte stream. Frames appended to one string must decode back to the same
 * types and payloads however the stream is cut when fed, including an empty payload and a sequence
 * payload. Host:port text must split at the last colon, which allows bracketed IPv6.
 */
#include <gtest/gtest.h>

#include "comm/IxSocketLink.h"

namespace socklink = ix::socklink;

TEST(SocketLink, FramesSurviveArbitrarySplitting) {
  std::string stream;
  // 70000 % 65536 = 4464 bytes.
  const std::string big(70000 % 65536, 'q');
  socklink::AppendFrame(stream, socklink::kHello, "hi", 2);
  socklink::AppendFrame(stream, socklink::kData, big.data(), big.size());
  const std::string seq = socklink::SeqPayload(0x01020304);
  socklink::AppendFrame(stream, socklink::kPurged, seq.data(), seq.size());
  socklink::AppendFrame(stream, socklink::kData, "", 0);
  // 100000 is longer than the whole stream, so that pass feeds it in one piece, while 1 feeds a
  // byte at a time.
  for (size_t piece : {1u, 3u, 1000u, 100000u}) {
    socklink::TIxFrameDecoder d;
    std::vector<std::pair<uint8_t, std::string>> frames;
    for (size_t pos = 0; pos < stream.size(); pos += piece) {
      d.Feed(reinterpret_cast<const uint8_t*>(stream.data()) + pos, std::min(piece, stream.size() - pos));
      uint8_t type;
      std::string payload;
      while (d.Next(type, payload)) frames.emplace_back(type, payload);
    }
    ASSERT_EQ(frames.size(), 4u) << piece;
    EXPECT_EQ(frames[0].second, "hi");
    EXPECT_EQ(frames[1].second, big);
    EXPECT_EQ(socklink::PayloadSeq(frames[2].second), 0x01020304u);
    EXPECT_EQ(frames[3].first, socklink::kData);
    EXPECT_TRUE(frames[3].second.empty());
  }
}

TEST(SocketLink, HostPortSplitsAtTheLastColon) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    const char* port;
  };
  // An empty host or port, or a port that is not all digits, must fail. Brackets are removed from
  // the host.
  const Case cases[] = {{"127.0.0.1:4000", true, "127.0.0.1", "4000"},
                        {"[::1]:80", true, "::1", "80"},
                        {"localhost:", false, "", ""},
                        {":80", false, "", ""},
                        {"host:8x", false, "", ""},
                        {"nohost", false, "", ""}};
  for (const Case& c : cases) {
    std::string host, port;
    EXPECT_EQ(socklink::SplitHostPort(c.text, host, port), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
}
