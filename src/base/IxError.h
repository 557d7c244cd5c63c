#pragma once
// The system's exceptions. Worker loops catch TIxError (and std::exception) per stage, write
// a debug line and go on.
#include <stdexcept>
#include <string>

namespace ix {

class TIxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file could not be opened, read or written; the message names the file.
class TIxFileError : public TIxError {
 public:
  using TIxError::TIxError;
};

// Typed input could not be converted (a search text that is not a hexadecimal or decimal
// number, or a character without a code page 932 form); the message names the input.
class TIxConvertError : public TIxError {
 public:
  using TIxError::TIxError;
};

}  // namespace ix
