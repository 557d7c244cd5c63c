// The search bar's conversions (text with escapes, hexadecimal bytes, decimal time-stamp
// values) and the requests built from it for the search thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/IxError.h"
#include "base/IxRequestId.h"
#include "threads/IxFindExec.h"
#include "threads/IxSearch.h"
#include "threads/IxTextHex.h"

namespace ix {
namespace {

using Bytes = std::vector<uint8_t>;

// Each case sets the text and checks all three forms. Text() gives back the input exactly as
// typed, so an escaped input such as "\\41\\42" stays escaped even though its bytes read as AB.
// The cases show a backslash followed by two decimal digits becoming one byte whose value is those
// digits read as hexadecimal. A doubled backslash becomes one literal backslash, so "\\\\\\41"
// gives 5C, then 41. A backslash that is incomplete or followed by a hex letter stays literal.
TEST(SearchTextHex, TextEscapesAndCodePage932) {
  const struct {
    const char* text;
    Bytes bytes;
    const char* hex;
  } cases[] = {
      {"AB", {0x41, 0x42}, "41 42"},
      {"\\41\\42", {0x41, 0x42}, "41 42"},
      {"\\\\41", {0x5C, 0x34, 0x31}, "5C 34 31"},  // two backslashes, then the digits as they are
      {"\\4x", {0x5C, 0x34, 0x78}, "5C 34 78"},
      {"\\09", {0x09}, "09"},
      {"\\0A", {0x5C, 0x30, 0x41}, "5C 30 41"},  // digits must be decimal
      {"a\\", {0x61, 0x5C}, "61 5C"},
      {"\\4", {0x5C, 0x34}, "5C 34"},
      {"\\\\\\41", {0x5C, 0x41}, "5C 41"},
      {"\xE3\x81\x82\\41", {0x82, 0xA0, 0x41}, "82 A0 41"},  // あ
      {"\xEF\xBD\x9E", {0x81, 0x60}, "81 60"},               // fullwidth tilde, code page 932's form
      {"", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TIxTextHex th;
    th.SetText(c.text);
    EXPECT_EQ(th.Bytes(), c.bytes);
    EXPECT_EQ(th.Hex(), c.hex);
    EXPECT_EQ(th.Text(), c.text);
  }
}

// "keep" is set first so the test can see that a failed SetText throws before overwriting
// anything. The old text and bytes both survive. An escape worth 0x80 fails the same way as input
// with no code page 932 form.
TEST(SearchTextHex, TextWithoutCodePage932FormIsAConversionError) {
  for (const char* text : {"\\80", "\xF0\x9F\x98\x80", "A\xFF"}) {
    SCOPED_TRACE(text);
    TIxTextHex th;
    th.SetText("keep");
    EXPECT_THROW(th.SetText(text), TIxConvertError);
    EXPECT_EQ(th.Text(), "keep");
    EXPECT_EQ(th.Bytes(), (Bytes{'k', 'e', 'e', 'p'}));
  }
}

// Items are split on runs of spaces, and each item keeps only its low 8 bits: "141" gives 0x41 and
// "FFFFFFFF" gives 0xFF. In the text form, bytes below 0x21 are written as a backslash plus two
// uppercase hex digits. 0x7F and a lone 0x5C are written raw, and the 0x5C is not doubled.
TEST(SearchTextHex, HexItemsAndTheirTextForm) {
  const struct {
    const char* hex;
    Bytes bytes;
    const char* text;
  } cases[] = {
      {"41 42", {0x41, 0x42}, "AB"},
      {"  41   42 ", {0x41, 0x42}, "AB"},
      {"141 fF", {0x41, 0xFF}, "A\xEF\xBF\xBD"},  // low 8 bits; an undecodable byte
      {"FFFFFFFF", {0xFF}, "\xEF\xBF\xBD"},
      {"0a 20 41 7f", {0x0A, 0x20, 0x41, 0x7F}, "\\0A\\20A\x7F"},
      {"0 1F 21", {0x00, 0x1F, 0x21}, "\\00\\1F!"},
      {"82 A0 5C", {0x82, 0xA0, 0x5C}, "\xE3\x81\x82\\"},
      {"", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    TIxTextHex th;
    th.SetHex(c.hex);
    EXPECT_EQ(th.Bytes(), c.bytes);
    EXPECT_EQ(th.Text(), c.text);
    // Hex() returns the input as typed, including its spacing and letter case, not a normalised
    // form.
    EXPECT_EQ(th.Hex(), c.hex);
  }
}

// Each decimal item is reduced to its low 8 bits, and a sign is allowed: 256 gives 0, -1 gives
// 0xFF and +7 gives 7.
TEST(SearchTextHex, DecimalItems) {
  const struct {
    const char* dec;
    Bytes bytes;
    const char* hex;
  } cases[] = {
      {"24 5", {24, 5}, "18 05"},
      {" 26  12 13 ", {26, 12, 13}, "1A 0C 0D"},
      {"256 -1 +7", {0, 0xFF, 7}, "00 FF 07"},
      {"", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dec);
    TIxTextHex th;
    th.SetDec(c.dec);
    EXPECT_EQ(th.Bytes(), c.bytes);
    EXPECT_EQ(th.Hex(), c.hex);
    // After SetDec, Text() shows the decimal items rather than the characters the bytes would
    // make.
    EXPECT_EQ(th.Text(), c.dec);
    EXPECT_EQ(th.Dec(), c.dec);
  }
}

// The error text quotes the offending item in single quotes, even when good items come before it.
// Hex rejects prefixes, signs and a ninth digit; eight digits were accepted above. Decimal rejects
// fractions, 2147483648 (one past the largest 32-bit signed value), a lone sign, and a tab, since
// only spaces separate items.
TEST(SearchTextHex, BadNumbersAreConversionErrorsNamingTheItem) {
  const struct {
    bool hex;
    const char* input;
    const char* item;
  } cases[] = {
      {true, "41 4G", "4G"}, {true, "0x41", "0x41"},
      {true, "$41", "$41"},  {true, "123456789", "123456789"},
      {true, "-1", "-1"},    {false, "24 x", "x"},
      {false, "1.5", "1.5"}, {false, "2147483648", "2147483648"},
      {false, "-", "-"},     {false, "5\t6", "5\t6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    TIxTextHex th;
    try {
      if (c.hex)
        th.SetHex(c.input);
      else
        th.SetDec(c.input);
      ADD_FAILURE() << "no conversion error";
    } catch (const TIxConvertError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("'") + c.item + "'"), std::string::npos) << e.what();
    }
    // A failure leaves no partial bytes from the good items that came before the bad one.
    EXPECT_TRUE(th.Bytes().empty());
  }
}

// Param1 is built from bits: 0x10 for reverse, 0x20 for "Search Top", and 0x01 for the time-stamp
// selector. For example, time stamp, reverse and top gives 0x01 | 0x10 | 0x20 = 0x31. An unknown
// selector is read as decimal but keeps bit 0 clear, so it is searched as data.
TEST(SearchFindRequest, NewSearchCarriesTypeDirectionStartFlagAndBytes) {
  const struct {
    int selector;
    const char* box;
    TIxSearchDirection dir;
    bool top;
    int32_t param1;
    Bytes bytes;
  } cases[] = {
      {kSearchSelectorText, "AB", TIxSearchDirection::sdForward, false, 0x00, {0x41, 0x42}},
      {kSearchSelectorText, "AB", TIxSearchDirection::sdReverse, false, 0x10, {0x41, 0x42}},
      {kSearchSelectorHex, "41 42", TIxSearchDirection::sdForward, true, 0x20, {0x41, 0x42}},
      {kSearchSelectorHex, "41", TIxSearchDirection::sdReverse, true, 0x30, {0x41}},
      {kSearchSelectorTimeStamp, "24 5", TIxSearchDirection::sdForward, false, 0x01, {24, 5}},
      {kSearchSelectorTimeStamp, "24 5", TIxSearchDirection::sdReverse, true, 0x31, {24, 5}},
      {7, "24", TIxSearchDirection::sdForward, false, 0x00, {24}},  // read as decimal, searched as data
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " selector " + std::to_string(c.selector));
    TIxSearch search;
    search.Clear();
    auto m = BuildFindRequest(c.selector, c.box, c.dir, c.top, search);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->ID, srNewSearch);
    EXPECT_EQ(m->Param1, c.param1);
    EXPECT_EQ(m->Buffer, c.bytes);
    // Building the request clears Changed, so repeating the same box next time yields a step
    // rather than a new search.
    EXPECT_FALSE(search.Changed());
  }
}

TEST(SearchFindRequest, SameTextStepsChangedTextOrSearchTopStartsAgain) {
  TIxSearch search;
  search.Clear();  // as the window does at start: the first search is a new one
  const auto fwd = TIxSearchDirection::sdForward, rev = TIxSearchDirection::sdReverse;
  EXPECT_EQ(BuildFindRequest(kSearchSelectorText, "AB", fwd, false, search)->ID, srNewSearch);
  EXPECT_EQ(BuildFindRequest(kSearchSelectorText, "AB", fwd, false, search)->ID, srFindNext);
  // Steps carry no bytes; only new searches send the pattern.
  auto prev = BuildFindRequest(kSearchSelectorText, "AB", rev, false, search);
  EXPECT_EQ(prev->ID, srFindPrev);
  EXPECT_TRUE(prev->Buffer.empty());
  // The hexadecimal form of the same text is the same search.
  EXPECT_EQ(BuildFindRequest(kSearchSelectorHex, "41 42", fwd, false, search)->ID, srFindNext);
  // Different bytes start a new search and store the new text.
  EXPECT_EQ(BuildFindRequest(kSearchSelectorText, "ABC", fwd, false, search)->ID, srNewSearch);
  EXPECT_EQ(search.SearchText(), "ABC");
  // "Search Top" forces a new search even when the text is unchanged; 0x30 is reverse (0x10) plus
  // top (0x20).
  auto top = BuildFindRequest(kSearchSelectorText, "ABC", rev, true, search);
  EXPECT_EQ(top->ID, srNewSearch);
  EXPECT_EQ(top->Param1, 0x30);
  EXPECT_EQ(BuildFindRequest(kSearchSelectorText, "ABC", rev, false, search)->ID, srFindPrev);
  // New (Clear) keeps the text but makes the next request a new search.
  search.Clear();
  // Clear resets only the new-search state, not the stored text.
  EXPECT_EQ(search.SearchText(), "ABC");
  EXPECT_EQ(BuildFindRequest(kSearchSelectorText, "ABC", fwd, false, search)->ID, srNewSearch);
}

// The conversion throws before the search is touched. The stored text and the cleared Changed flag
// therefore survive, and the next "AB" request is still a step.
TEST(SearchFindRequest, ConversionErrorSendsNothingAndLeavesTheSearchAlone) {
  TIxSearch search;
  search.SetSearchText("AB");
  search.SetChanged(false);
  EXPECT_THROW(BuildFindRequest(kSearchSelectorHex, "41 4G", TIxSearchDirection::sdForward, false, search),
               TIxConvertError);
  EXPECT_THROW(
      BuildFindRequest(kSearchSelectorTimeStamp, "24 x", TIxSearchDirection::sdForward, true, search),
      TIxConvertError);
  EXPECT_EQ(search.SearchText(), "AB");
  EXPECT_FALSE(search.Changed());
  EXPECT_EQ(BuildFindRequest(kSearchSelectorText, "AB", TIxSearchDirection::sdForward, false, search)->ID,
            srFindNext);
}

// SearchSelectorChanged returns the box rewritten for the new selector and marks the search
// Changed.
TEST(SearchSelector, ChangeConvertsTheBoxAndForcesANewSearch) {
  TIxSearch search;
  search.Clear();
  BuildFindRequest(kSearchSelectorText, "AB", TIxSearchDirection::sdForward, false, search);
  const std::string hex = SearchSelectorChanged(kSearchSelectorHex, "AB", search);
  EXPECT_EQ(hex, "41 42");
  EXPECT_TRUE(search.Changed());
  EXPECT_EQ(SearchSelectorChanged(kSearchSelectorText, hex, search), "AB");
  // To the time-stamp selector the box shows the hexadecimal form of the box read as text.
  EXPECT_EQ(SearchSelectorChanged(kSearchSelectorTimeStamp, "24 5", search), "32 34 20 35");

  // A text that was a time-stamp search before is a new (data) search after the switch.
  BuildFindRequest(kSearchSelectorTimeStamp, "24", TIxSearchDirection::sdForward, false, search);
  // The selector switch sets Changed, so "24" under the text selector becomes a new data search.
  // Param1 is 0 and the bytes are the characters '2' and '4', not the value 24.
  SearchSelectorChanged(kSearchSelectorText, "18", search);
  auto m = BuildFindRequest(kSearchSelectorText, "24", TIxSearchDirection::sdForward, false, search);
  EXPECT_EQ(m->ID, srNewSearch);
  EXPECT_EQ(m->Param1, 0);
  EXPECT_EQ(m->Buffer, (Bytes{'2', '4'}));

  search.SetChanged(false);
  // A box that cannot be converted throws and leaves Changed as it was.
  EXPECT_THROW(SearchSelectorChanged(kSearchSelectorText, "4G", search), TIxConvertError);
  EXPECT_FALSE(search.Changed());
}

}  // namespace
}  // namespace ix
