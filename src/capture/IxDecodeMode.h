#pragma once
// How data bytes are turned into cell text. Values are persisted as integers 0..4; a value
// read from a settings file is stored unvalidated, so code that switches on it must treat an
// unknown value like vdmDec.
#include <cstdint>

namespace ix {

enum class TViewDecodeMode : int32_t { vdmHex, vdmDec, vdmAscii, vdmStringSJIS, vdmStringUTF8 };

}  // namespace ix
