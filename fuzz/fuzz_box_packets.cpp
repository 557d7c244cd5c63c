// libFuzzer target: any bytes from the host into the emulated box's packet parser and command
// handling.
#include <cstddef>
#include <cstdint>

#include "support/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ixtest::FuzzBoxPackets(data, size);
  return 0;
}
