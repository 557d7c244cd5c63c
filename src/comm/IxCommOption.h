#pragma once
// Serial parameters of one tapped channel (baud rate, data bits, parity, stop bits): sent to
// the box at each capture start, recorded into the capture as channel-information words,
// edited by the channel dialog. Setters raise Modified only on a change (SetModified stores
// plainly); the owner clears it. No lock: the channel dialog and the USB thread never use an
// option at the same time (the window disables the dialog while a capture runs).
#include <cstdint>
#include <string>

namespace ix {

class TIxIniFile;

enum class TCommParity : uint8_t { cptNone = 0, cptOdd = 1, cptEven = 2 };

class TIxCommOption {
 public:
  TIxCommOption() = default;
  TIxCommOption(const TIxCommOption&) = delete;
  TIxCommOption& operator=(const TIxCommOption&) = delete;

  // Copies the four values through the setters (Modified follows the usual rule).
  void Assign(const TIxCommOption& source);

  // "9600-8-N-1": speed, data bits, parity letter (N, O, E), stop bits.
  std::string GetText() const;
  std::string Text() const { return GetText(); }

  // Keys "DataLength", "Parity", "StopBit", "Speed" of section `sect`, in that order; a
  // missing key gives its default, a parity outside 0..2 gives none.
  void LoadFromIni(const std::string& sect, const TIxIniFile& ini);
  void SaveToIni(const std::string& sect, TIxIniFile& ini) const;

  TCommParity Parity() const { return FParity; }
  void SetParity(TCommParity value);
  uint8_t StopBit() const { return FStopBit; }
  void SetStopBit(uint8_t value);
  uint8_t DataLength() const { return FDataLength; }
  void SetDataLength(uint8_t value);
  bool Modified() const { return FModified; }
  void SetModified(bool value) { FModified = value; }
  int32_t Speed() const { return FSpeed; }
  void SetSpeed(int32_t value);

 private:
  TCommParity FParity = TCommParity::cptNone;
  uint8_t FStopBit = 1;
  uint8_t FDataLength = 8;
  bool FModified = true;
  int32_t FSpeed = 9600;
};

}  // namespace ix
