#pragma once
// The list of attached FTDI devices (one entry per chip interface), for the device listing of
// the debug menu and of sentrova-cli. Owns one TIxFTDIDevice per entry. Used by one thread.
#include <memory>
#include <vector>

#include "comm/IxFTDIDevice.h"

namespace ix {

class TIxEnumD2XX {
 public:
  // Lists the devices attached now (Refresh).
  TIxEnumD2XX();
  TIxEnumD2XX(const TIxEnumD2XX&) = delete;
  TIxEnumD2XX& operator=(const TIxEnumD2XX&) = delete;

  // Rebuilds the list. A failing driver list raises TIxError "Error FT_CreateDeviceInfoList";
  // an entry whose data cannot be read stays in the list with empty data.
  void Refresh();
  void Clear() { list.clear(); }
  int Count() const { return static_cast<int>(list.size()); }
  TIxFTDIDevice& Items(int index) { return *list.at(static_cast<size_t>(index)); }

 private:
  std::vector<std::unique_ptr<TIxFTDIDevice>> list;
};

}  // namespace ix
