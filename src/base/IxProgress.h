#pragma once
// Progress of a long piece of work (a capture file read or written, a text export): how much
// of the whole is done, in the work's own unit (bytes, words, lines).
#include <cstdint>
#include <functional>

namespace ix {

// Called now and then on the working thread with 0 <= done <= total, and once with done ==
// total when the work has gone through. An empty function is not called.
using TIxProgress = std::function<void(int64_t done, int64_t total)>;

}  // namespace ix
