#pragma once
// How data bytes are turned into cell text, and where the texts of breaks come from. Values are persisted as
// integers 0..4; a value read from a settings file is stored unvalidated, so code that switches on it must
// treat an unknown value like vdmDec.
#include <cstdint>
#include <string>

namespace ix {

enum class TViewDecodeMode : int32_t { vdmHex, vdmDec, vdmAscii, vdmStringSJIS, vdmStringUTF8 };

// Where the decoder reads the texts it shows for a break's start and end: the draw options
// provide them, so that a changed text shows at once.
class TIxBreakTexts {
 public:
  virtual const std::string& BreakOnString() const = 0;
  virtual const std::string& BreakOffString() const = 0;

 protected:
  ~TIxBreakTexts() = default;
};

}  // namespace ix
