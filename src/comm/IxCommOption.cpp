/*
 * Stores the serial parameters of one channel, turns them into a short text, and loads and saves
 * them as integer keys of an INI section. Every change goes through a setter, so Modified is
 * raised only when a value really differs.
 */
#include "comm/IxCommOption.h"

#include "base/IxIniFile.h"

namespace ix {
namespace {

constexpr const char* kKeyDataLength = "DataLength";
constexpr const char* kKeyParity = "Parity";
constexpr const char* kKeyStopBit = "StopBit";
constexpr const char* kKeySpeed = "Speed";

const char* ParityLetter(TCommParity p) {
  switch (p) {
    case TCommParity::cptNone:
      return "N";
    case TCommParity::cptOdd:
      return "O";
    case TCommParity::cptEven:
      return "E";
  }
  // Returned only for a value outside the three enumerators, which leaves the parity part of the
  // text empty.
  return "";
}

}  // namespace

// Going through the setters raises Modified only when some value differs; assigning an equal
// option leaves a cleared flag cleared.
void TIxCommOption::Assign(const TIxCommOption& source) {
  SetParity(source.FParity);
  SetStopBit(source.FStopBit);
  SetDataLength(source.FDataLength);
  SetSpeed(source.FSpeed);
}

std::string TIxCommOption::GetText() const {
  return std::to_string(FSpeed) + "-" + std::to_string(FDataLength) + "-" + ParityLetter(FParity) + "-" +
         std::to_string(FStopBit);
}

void TIxCommOption::LoadFromIni(const std::string& sect, const TIxIniFile& ini) {
  SetDataLength(static_cast<uint8_t>(ini.ReadInteger(sect, kKeyDataLength, 8)));
  const int32_t parity = ini.ReadInteger(sect, kKeyParity, 0);
  // A stored 5 or -1 falls back to cptNone, so a bad key never yields an enumerator outside the
  // three letters ParityLetter knows.
  SetParity(parity >= 0 && parity <= 2 ? static_cast<TCommParity>(parity) : TCommParity::cptNone);
  SetStopBit(static_cast<uint8_t>(ini.ReadInteger(sect, kKeyStopBit, 1)));
  SetSpeed(ini.ReadInteger(sect, kKeySpeed, 9600));
}

// Saving leaves Modified as it is; clearing it is the caller's step.
void TIxCommOption::SaveToIni(const std::string& sect, TIxIniFile& ini) const {
  ini.WriteInteger(sect, kKeyDataLength, FDataLength);
  ini.WriteInteger(sect, kKeyParity, static_cast<int32_t>(FParity));
  ini.WriteInteger(sect, kKeyStopBit, FStopBit);
  ini.WriteInteger(sect, kKeySpeed, FSpeed);
}

void TIxCommOption::SetParity(TCommParity value) {
  // An equal value returns early, so loading the values already held keeps Modified false.
  if (value == FParity) return;
  FParity = value;
  FModified = true;
}

void TIxCommOption::SetStopBit(uint8_t value) {
  if (value == FStopBit) return;
  FStopBit = value;
  FModified = true;
}

void TIxCommOption::SetDataLength(uint8_t value) {
  if (value == FDataLength) return;
  FDataLength = value;
  FModified = true;
}

void TIxCommOption::SetSpeed(int32_t value) {
  if (value == FSpeed) return;
  FSpeed = value;
  FModified = true;
}

}  // namespace ix
