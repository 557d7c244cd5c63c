// libFuzzer target: any replies, split anyhow and with device errors, into the host's
// command layer and firmware answer handling.
#include <cstddef>
#include <cstdint>

#include "support/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ixtest::FuzzHostReplies(data, size);
  return 0;
}
