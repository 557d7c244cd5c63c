/*
 * Rebuilds the device list from a fresh driver snapshot and fills one new device object per entry
 * by its index in that snapshot.
 */
#include "comm/IxEnumD2XX.h"

#include "base/IxError.h"

namespace ix {

TIxEnumD2XX::TIxEnumD2XX() { Refresh(); }

void TIxEnumD2XX::Refresh() {
  Clear();
  uint32_t count = 0;
  if (TIxFTDIDevice::CreateDeviceInfoList(count) != 0) throw TIxError("Error FT_CreateDeviceInfoList");
  for (uint32_t i = 0; i < count; ++i) {
    list.push_back(std::make_unique<TIxFTDIDevice>());
    list.back()->GetDeviceInfoDetail(static_cast<int32_t>(i));
  }
}

}  // namespace ix
