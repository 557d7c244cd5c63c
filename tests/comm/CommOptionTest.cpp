/*
 * Tests the serial option value: its text form, the Modified flag raised by setters, and saving to
 * and loading from an ini section. A missing section or an out-of-range stored parity must fall
 * back to defaults.
 */
#include <gtest/gtest.h>

#include "base/IxIniFile.h"
#include "comm/IxCommOption.h"

using ix::TCommParity;
using ix::TIxCommOption;

TEST(CommOption, TextShowsSpeedDataParityAndStopBits) {
  TIxCommOption o;
  EXPECT_EQ(o.GetText(), "9600-8-N-1");
  o.SetSpeed(115200);
  o.SetDataLength(7);
  o.SetParity(TCommParity::cptEven);
  o.SetStopBit(2);
  EXPECT_EQ(o.Text(), "115200-7-E-2");
  o.SetParity(TCommParity::cptOdd);
  EXPECT_EQ(o.Text(), "115200-7-O-2");
}

TEST(CommOption, SettersRaiseModifiedOnlyOnChange) {
  TIxCommOption o;
  // A fresh option starts as Modified. Setting the default values again after clearing it must
  // leave it cleared.
  EXPECT_TRUE(o.Modified());
  o.SetModified(false);
  o.SetSpeed(9600);
  o.SetDataLength(8);
  o.SetParity(TCommParity::cptNone);
  o.SetStopBit(1);
  EXPECT_FALSE(o.Modified());
  o.SetSpeed(19200);
  EXPECT_TRUE(o.Modified());
  o.SetModified(false);
  o.SetStopBit(2);
  EXPECT_TRUE(o.Modified());
}

TEST(CommOption, IniSectionRoundTripsAndMissingKeysGiveDefaults) {
  ix::TIxIniFile ini;
  TIxCommOption a;
  a.SetSpeed(38400);
  a.SetDataLength(7);
  a.SetParity(TCommParity::cptOdd);
  a.SetStopBit(2);
  a.SaveToIni("CommOption1", ini);
  EXPECT_EQ(ini.ReadSection("CommOption1"),
            (std::vector<std::string>{"DataLength", "Parity", "StopBit", "Speed"}));

  TIxCommOption b;
  b.LoadFromIni("CommOption1", ini);
  EXPECT_EQ(b.GetText(), "38400-7-O-2");

  TIxCommOption c;
  c.SetSpeed(1200);
  // The missing section resets every field to its default, so the earlier 1200 is lost.
  c.LoadFromIni("CommOption0", ini);  // no such section
  EXPECT_EQ(c.GetText(), "9600-8-N-1");

  // A stored parity of 7 is outside the enum, so the load gives cptNone rather than keeping the
  // cptEven set before it.
  ini.WriteInteger("Bad", "Parity", 7);
  TIxCommOption d;
  d.SetParity(TCommParity::cptEven);
  d.LoadFromIni("Bad", ini);
  EXPECT_EQ(d.Parity(), TCommParity::cptNone);
}
