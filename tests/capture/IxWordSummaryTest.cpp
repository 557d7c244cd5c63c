/*
 * Tests SummarizeWords, which counts a run of capture words by kind into a TIxWordSummary. It
 * pairs idle halves and assembles whole six-word time stamps, keeping the first and last. Results
 * are compared as whole structures, so every field a case does not name must stay zero or empty.
 */
#include "capture/IxWordSummary.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace ix {

// Failures name every count, so that a word counted in the wrong kind shows where it went.
void PrintTo(const TIxWordSummary& s, std::ostream* os) {
  // Prints the six stamp values, or none when no whole stamp was seen.
  const auto stamp = [os](const std::optional<TIxTimeStampValues>& v) {
    if (!v) {
      *os << "none";
      return;
    }
    for (uint8_t x : *v) *os << int{x} << ' ';
  };
  *os << "words " << s.Words << ", data";
  for (int64_t d : s.Data) *os << ' ' << d;
  *os << ", flagged " << s.FlaggedData << ", idle pairs " << s.IdlePairs << ", lone idle " << s.LoneIdle
      << ", line status " << s.LineStatus << ", chinfo " << s.ChannelInfo << ", stamp words "
      << s.TimeStampWords << ", break on " << s.BreakOn << " off " << s.BreakOff << ", overflow "
      << s.Overflow << ", undefined " << s.Undefined << ", first ";
  stamp(s.FirstTimeStamp);
  *os << ", last ";
  stamp(s.LastTimeStamp);
}

namespace {

// Year to second of 24/12/31 23:59:58 and of the second after it.
#define STAMP_A 0xE318, 0xE40C, 0xE51F, 0xE617, 0xE73B, 0xE83A
#define STAMP_B 0xE318, 0xE40C, 0xE51F, 0xE617, 0xE73B, 0xE83B
// These are the low bytes of STAMP_A's and STAMP_B's six words, in year-to-second order.
constexpr TIxTimeStampValues kA{24, 12, 31, 23, 59, 58};
constexpr TIxTimeStampValues kB{24, 12, 31, 23, 59, 59};

TEST(WordSummary, CountsEachKindOfWordAndTheWholeTimeStamps) {
  const struct {
    const char* name;
    std::vector<uint16_t> words;
    TIxWordSummary expected;
    // clang-format off
  } cases[] = {
      {"empty", {}, {}},
      // Line number = bits 10..8 with bit 8 flipped: 1 TX1, 0 RX1, 3 TX2, 2 RX2, the rest other.
      {"data of each line",
       {0x0141, 0x0041, 0x0041, 0x0341, 0x0241, 0x0441, 0x0541},
       {.Words = 7, .Data = {1, 2, 1, 1, 2}}},
      {"parity and framing errors are flagged data",
       {0x1041, 0x0841, 0x1841, 0x0041},
       {.Words = 4, .Data = {0, 4, 0, 0, 0}, .FlaggedData = 3}},
      {"an idle pair of one channel", {0x2000, 0x4000, 0x2801, 0x4802}, {.Words = 4, .IdlePairs = 2}},
      {"idle halves of different channels are lone", {0x2800, 0x4000}, {.Words = 2, .LoneIdle = 2}},
      {"low half first, high half last", {0x4000, 0x2000}, {.Words = 2, .LoneIdle = 2}},
      {"high half before data", {0x2000, 0x0041}, {.Words = 2, .Data = {0, 1, 0, 0, 0}, .LoneIdle = 1}},
      {"status, channel information and the E words",
       {0x6003, 0x6825, 0x8000, 0xA000, 0xC000, 0xE000, 0xE100, 0xE101, 0xE200, 0xE900, 0xFF00},
       {.Words = 11, .LineStatus = 2, .ChannelInfo = 3, .BreakOn = 2, .BreakOff = 1, .Overflow = 1,
        .Undefined = 2}},
      {"one whole stamp", {STAMP_A}, {.Words = 6, .TimeStampWords = 6, .FirstTimeStamp = kA, .LastTimeStamp = kA}},
      {"first and last of three stamps",
       {STAMP_A, 0x0041, STAMP_A, STAMP_B},
       {.Words = 19, .Data = {0, 1, 0, 0, 0}, .TimeStampWords = 18, .FirstTimeStamp = kA, .LastTimeStamp = kB}},
      {"a stamp cut short is only words", {0xE318, 0xE40C, 0xE51F, 0x0041}, {.Words = 4, .Data = {0, 1, 0, 0, 0},
                                                                            .TimeStampWords = 3}},
      {"a stamp cut short, then a whole one",
       {0xE318, 0xE40C, 0xE51F, STAMP_B},
       {.Words = 9, .TimeStampWords = 9, .FirstTimeStamp = kB, .LastTimeStamp = kB}},
      {"a year word too near the end", {0xE318, 0xE40C}, {.Words = 2, .TimeStampWords = 2}},
      {"stamp words out of order", {0xE40C, 0xE318, 0xE51F, 0xE40C, 0xE617, 0xE73B, 0xE83B},
       {.Words = 7, .TimeStampWords = 7}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SummarizeWords(c.words.data(), static_cast<int32_t>(c.words.size())), c.expected);
  }
}

TEST(WordSummary, CountsOnlyTheGivenWords) {
  // The idle pair and the stamp reach past the count: neither is whole within it.
  const std::vector<uint16_t> words = {0x0041, 0x2000, 0x4000, STAMP_A};
  // A count of 2 stops before the low half at index 2, so the high half stays lone. Starting at
  // index 3 with 5 words cuts off the sixth stamp word.
  EXPECT_EQ(SummarizeWords(words.data(), 2),
            (TIxWordSummary{.Words = 2, .Data = {0, 1, 0, 0, 0}, .LoneIdle = 1}));
  EXPECT_EQ(SummarizeWords(words.data() + 3, 5), (TIxWordSummary{.Words = 5, .TimeStampWords = 5}));
}

}  // namespace
}  // namespace ix
