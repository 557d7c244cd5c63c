#pragma once
// The three forms of a search text: as typed text (with backslash escapes), as hexadecimal
// bytes and as decimal time-stamp values. Setting one form computes the bytes to search for
// and the other forms. Text is UTF-8 here; the bytes are code page 932, the encoding of the
// view's Shift_JIS mode. Plain object, any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace ix {

class TIxTextHex {
 public:
  const std::string& Text() const { return FText; }
  const std::string& Hex() const { return FHex; }
  const std::string& Dec() const { return FDec; }
  const std::vector<uint8_t>& Bytes() const { return FBytes; }

  // Text with escapes: "\\" is one backslash, a backslash and two decimal digits is the
  // character with that code read as hexadecimal ("\41" is "A", "\09" a tab); any other
  // backslash stays as it is. Raises TIxConvertError when a character has no code page 932
  // form. Hex becomes the bytes in upper-case hexadecimal separated by blanks.
  void SetText(const std::string& value);
  // Hexadecimal numbers separated by blanks; the low 8 bits of each are one byte. Raises
  // TIxConvertError on an item that is not a hexadecimal number. Text becomes the bytes read
  // as code page 932 with blanks and control characters written as "\" and two hex digits.
  void SetHex(const std::string& value);
  // Decimal numbers separated by blanks (time-stamp values); the low 8 bits of each are one
  // byte. Raises TIxConvertError on an item that is not a number. Text is the value itself.
  void SetDec(const std::string& value);

 private:
  std::string FText;
  std::string FHex;
  std::string FDec;
  std::vector<uint8_t> FBytes;
};

}  // namespace ix
