// libFuzzer target: any bytes typed as a search text, hexadecimal bytes or decimal values.
#include <cstddef>
#include <cstdint>

#include "support/FuzzInputTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ixtest::FuzzSearchText(data, size);
  return 0;
}
