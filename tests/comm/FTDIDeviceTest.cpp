/*
 * Tests the FTDI device entry text, the mapping from device type and BCD version to names and
 * interface counts, and the failure paths of opening a serial number that no device has. It also
 * checks that enumeration indexes match list positions.
 */
#include <gtest/gtest.h>

#include "comm/IxCommDeviceBasic.h"
#include "comm/IxCommDeviceFTDI.h"
#include "comm/IxEnumD2XX.h"
#include "comm/IxFTDIDevice.h"

using ix::TIxFTDIDevice;
namespace devstatus = ix::devstatus;

TEST(FTDIDevice, GetTextDescribesTheEntryOnOneLine) {
  TIxFTDIDevice d;
  ix::TIxFTDIDeviceInfo info;
  // Flag value 2 is what the entry reports as HiSpeed.
  info.Flags = 2;
  info.DeviceType = 5;
  info.DeviceID = 0x04036001;
  info.LocID = 0x1121;
  info.SerialNumber = "ZURARA1A";
  info.Description = "Capture Box A";
  d.SetInfo(info);
  EXPECT_TRUE(d.HiSpeed());
  EXPECT_FALSE(d.Opened());
  // An entry not taken from enumeration shows Index -1. The device ID is printed as 8 hex digits
  // after '$', and LocID in decimal (0x1121 = 4385).
  EXPECT_EQ(d.GetText(),
            "Index = -1 ,Flags = 00000002 ,DeviceType = FT_DEVICE_232R ,DeviceID(VID+PID) = $04036001 ,LocID "
            "= 4385 "
            ",SerialNumber = ZURARA1A ,Description = Capture Box A");
  info.DeviceID = 0x403;
  d.SetInfo(info);
  EXPECT_NE(d.GetText().find("= $00000403 ,"), std::string::npos);
}

TEST(FTDIDevice, DeviceTypesMapToTheirNamesAndInterfaces) {
  const char* names[] = {"FT_DEVICE_232BM", "FT_DEVICE_232AM", "FT_DEVICE_100AX", "FT_DEVICE_UNKNOWN",
                         "FT_DEVICE_2232C", "FT_DEVICE_232R",  "FT_DEVICE_2232H", "FT_DEVICE_4232H"};
  for (uint32_t t = 0; t < 8; ++t) EXPECT_EQ(TIxFTDIDevice::DeviceTypeName(t), names[t]);
  // 9 is outside the eight named types and gets the fallback text.
  EXPECT_EQ(TIxFTDIDevice::DeviceTypeName(9), "unknown DeviceID");
  struct Case {
    uint16_t bcd;
    bool serial;
    uint32_t type;
    int interfaces;
  };
  // 0x0200 maps to type 0 without a serial number and to type 1 with one. An unlisted BCD such as
  // 0x1234 maps to type 3, the UNKNOWN name. Only types 4 and 6 have 2 interfaces and type 7 has
  // 4.
  const Case cases[] = {{0x0400, true, 0, 1}, {0x0200, false, 0, 1}, {0x0200, true, 1, 1},
                        {0x0500, true, 4, 2}, {0x0600, true, 5, 1},  {0x0700, true, 6, 2},
                        {0x0800, true, 7, 4}, {0x0900, true, 8, 1},  {0x1000, true, 9, 1},
                        {0x1234, true, 3, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(TIxFTDIDevice::DeviceTypeFromBcd(c.bcd, c.serial), c.type) << std::hex << c.bcd;
    EXPECT_EQ(TIxFTDIDevice::InterfaceCount(c.type), c.interfaces) << std::hex << c.bcd;
  }
}

// No FTDI device is attached where the tests run; whatever is attached, a serial number that
// no device has must fail cleanly.
TEST(FTDIDevice, MissingDeviceFailsWithoutAHandleAndClosingIsHarmless) {
  ix::TIxCommDeviceFTDI dev;
  dev.SetPath("NO-SUCH-BOX-7f3aA");
  EXPECT_EQ(dev.GetPath(), "NO-SUCH-BOX-7f3aA");
  // Closing a device that was never opened, or closing it twice after a failed open, returns 0.
  EXPECT_EQ(dev.Close(), 0);
  EXPECT_NE(dev.Open(), 0);
  EXPECT_EQ(dev.Device().Handle(), 0u);
  EXPECT_FALSE(dev.LastErrorText().empty());
  EXPECT_EQ(dev.Close(), 0);
  EXPECT_EQ(dev.Close(), 0);
  uint8_t b[4];
  // n starts at 9 so the check shows that Read clears it even when it fails.
  uint32_t n = 9;
  EXPECT_EQ(dev.Read(b, 4, n), devstatus::kNotOpen);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(dev.Write(b, 4, n), devstatus::kNotOpen);
  EXPECT_EQ(dev.Purge(), devstatus::kNotOpen);

  // A 64-character serial number is refused as a bad path.
  dev.SetPath(std::string(64, 'Z'));
  EXPECT_EQ(dev.Open(), devstatus::kBadPath);
}

TEST(FTDIDevice, EnumerationListsEveryEntryItCanSee) {
  ix::TIxEnumD2XX list;
  // Holds with zero entries too, where the loop is empty and Items(0) must throw.
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Items(i).Index(), i);
  EXPECT_THROW(list.Items(list.Count()), std::out_of_range);
}
