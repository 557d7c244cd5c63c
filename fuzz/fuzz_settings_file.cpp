// libFuzzer target: any bytes as the settings file, loaded into the option tree, saved and
// loaded again.
#include <cstddef>
#include <cstdint>

#include "support/FuzzInputTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ixtest::FuzzSettingsFile(data, size);
  return 0;
}
