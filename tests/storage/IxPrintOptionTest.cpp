// The print margins and their "Prnt" section.
#include "storage/IxPrintOption.h"

#include <gtest/gtest.h>

#include "base/IxIniFile.h"

namespace ix {
namespace {

// Compared field by field with the defaulted operator==, so one EXPECT_EQ checks all four margins
// and prints the case text on failure.
struct Margins {
  int32_t top, bottom, left, right;
  bool operator==(const Margins&) const = default;
};

Margins Of(const TIxPrintOption& p) {
  return {p.MarginTop(), p.MarginBottom(), p.MarginLeft(), p.MarginRight()};
}

TEST(PrintOption, MissingSectionOrKeysGiveFifteenMillimetres) {
  struct Case {
    const char* text;
    Margins expected;
  } cases[] = {{"", {1500, 1500, 1500, 1500}},
               {"[Prnt]\n", {1500, 1500, 1500, 1500}},
               {"[Prnt]\nMarginBottom=0\nMarginRight=2500\n", {1500, 0, 1500, 2500}},
               {"[prnt]\nmargintop=1000\nMarginLeft=ten\n", {1000, 1500, 1500, 1500}}};
  // The fourth case shows that section and key names match without regard to case, and that a
  // non-numeric value such as "ten" falls back to 1500.
  for (const auto& c : cases) {
    TIxPrintOption print;
    // Margins start at 1 to 4, so a missing key that reads back as 1500 proves the load resets it
    // rather than keeping the old value.
    print.SetMarginTop(1);
    print.SetMarginBottom(2);
    print.SetMarginLeft(3);
    print.SetMarginRight(4);
    TIxIniFile ini;
    ini.LoadFromString(c.text);
    print.LoadFromIni("Prnt", ini);
    EXPECT_EQ(Of(print), c.expected) << c.text;
  }
  EXPECT_EQ(Of(TIxPrintOption()), (Margins{1500, 1500, 1500, 1500}));
}

TEST(PrintOption, SavesPlainIntegersInKeyOrderAndReadsThemBack) {
  TIxPrintOption print;
  print.SetMarginTop(2500);
  print.SetMarginBottom(0);
  print.SetMarginLeft(1234);
  print.SetMarginRight(-5);
  TIxIniFile ini;
  print.SaveToIni("Prnt", ini);
  // Zero and negative margins are written as plain integers, in the order top, bottom, left,
  // right.
  EXPECT_EQ(ini.SaveToString(), "[Prnt]\nMarginTop=2500\nMarginBottom=0\nMarginLeft=1234\nMarginRight=-5\n");

  TIxPrintOption again;
  again.LoadFromIni("Prnt", ini);
  EXPECT_EQ(Of(again), Of(print));
}

}  // namespace
}  // namespace ix
