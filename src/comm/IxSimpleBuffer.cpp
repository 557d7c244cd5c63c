/*
 * Implements the two protocol buffers declared in the header. Appends write little-endian bytes at
 * IndexWr after CheckRoom, and fetches read at IndexRd after CheckData. Strings pass through the
 * code page 932 conversion in both directions. The item-tracking subclass wraps each fetch so that
 * one successful fetch also advances info_rd_index, and DebugSave walks the remaining items
 * through those same wrapped fetches before restoring both indices. Every check runs before any
 * index or byte changes, so a thrown TIxError leaves the buffer as it was.
 */
#include "comm/IxSimpleBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/IxAtomicFile.h"
#include "base/IxError.h"
#include "capture/IxSjis.h"

namespace ix {
namespace {

// Code page 932 form of UTF-8 text; a character the code page lacks becomes "?", as the
// system conversion does.
std::string ToCodePage(const std::string& utf8) {
  // The whole text is tried first; only when that fails is it split into UTF-8 sequences, so each
  // unconvertible sequence costs one "?" instead of the whole string.
  if (auto whole = Utf8ToSjis(utf8)) return *whole;
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<uint8_t>(utf8[i]);
    // Sequence length comes from the lead byte: below 0x80 is one byte, 110xxxxx two, 1110xxxx
    // three, 11110xxx four, and a continuation or invalid lead byte is taken alone. For example,
    // lead 0xE3 gives 0xE3 >> 4 == 14, so three bytes.
    size_t len = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the text is clipped to the bytes that remain, so substr
    // never reaches past the string.
    if (i + len > utf8.size()) len = utf8.size() - i;
    auto one = Utf8ToSjis(utf8.substr(i, len));
    out += one ? *one : "?";
    i += len;
  }
  return out;
}

std::string Hex(uint32_t v, int digits) {
  char buf[16];
  // Upper-case hex, zero-padded to at least `digits`: Hex(10, 2) gives "0A" and Hex(0x1F, 4) gives
  // "001F"; a wider value is not cut.
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

}  // namespace

void TIxSimpleBuffer::Init(int32_t new_size) {
  if (new_size < 0) throw TIxError("TIxSimpleBuffer: negative size");
  Buffer.resize(static_cast<size_t>(new_size), 0);
  // The call is qualified, so Init resets only the two indices even on an IxSimpleBufferWithInfo;
  // its items and RxReserveCount stay.
  TIxSimpleBuffer::Clear();
}

void TIxSimpleBuffer::Clear() {
  IndexWr = 0;
  IndexRd = 0;
}

void TIxSimpleBuffer::CheckRoom(int32_t n) const {
  // A negative count is rejected as well, so AddBytes and AddString can never move IndexWr
  // backwards.
  if (n < 0 || n > RemainWr())
    throw TIxError("TIxSimpleBuffer: writing " + std::to_string(n) + " bytes at " + std::to_string(IndexWr) +
                   " exceeds the capacity of " + std::to_string(Capacity()));
}

void TIxSimpleBuffer::CheckData(int32_t n) const {
  if (n < 0 || n > RemainRd())
    throw TIxError("TIxSimpleBuffer: fetching " + std::to_string(n) + " bytes at " + std::to_string(IndexRd) +
                   " exceeds the " + std::to_string(IndexWr) + " bytes written");
}

void TIxSimpleBuffer::SetIndexWr(int32_t value) {
  // The lower bound is IndexRd, not 0, which keeps IndexRd <= IndexWr.
  if (value < IndexRd || value > Capacity()) throw TIxError("TIxSimpleBuffer: write index out of range");
  IndexWr = value;
}

void TIxSimpleBuffer::SetIndexRd(int32_t value) {
  if (value < 0 || value > IndexWr) throw TIxError("TIxSimpleBuffer: read index out of range");
  IndexRd = value;
}

void TIxSimpleBuffer::AddBytes(const uint8_t* data, int32_t num) {
  CheckRoom(num);
  // With num 0 nothing is copied, so data is not read at all then.
  if (num > 0) std::memcpy(Buffer.data() + IndexWr, data, static_cast<size_t>(num));
  IndexWr += num;
}

void TIxSimpleBuffer::AddByte(uint8_t val) { AddBytes(&val, 1); }

void TIxSimpleBuffer::AddWord(uint16_t val) {
  // Low byte first: 0x1234 is stored as 34 12.
  const uint8_t b[2] = {static_cast<uint8_t>(val), static_cast<uint8_t>(val >> 8)};
  AddBytes(b, 2);
}

void TIxSimpleBuffer::AddLong(uint32_t val) {
  const uint8_t b[4] = {static_cast<uint8_t>(val), static_cast<uint8_t>(val >> 8),
                        static_cast<uint8_t>(val >> 16), static_cast<uint8_t>(val >> 24)};
  AddBytes(b, 4);
}

void TIxSimpleBuffer::AddSingle(float val) {
  uint32_t bits;
  // The float's bit pattern goes out unchanged as a 32-bit word; 1.0f is 0x3F800000 and so appends
  // 00 00 80 3F.
  std::memcpy(&bits, &val, 4);
  AddLong(bits);
}

void TIxSimpleBuffer::AddString(const std::string& val, int32_t num) {
  // Room is checked for the full field width before converting, so the outcome depends only on
  // num, never on the text.
  CheckRoom(num);
  const std::string text = ToCodePage(val);
  const size_t n = std::min(text.size(), static_cast<size_t>(num));
  std::memcpy(Buffer.data() + IndexWr, text.data(), n);
  // Pads the rest of the field: "AB" with num 4 writes 41 42 00 00, and converted text longer than
  // num is cut at byte num.
  std::memset(Buffer.data() + IndexWr + n, 0, static_cast<size_t>(num) - n);
  IndexWr += num;
}

uint8_t TIxSimpleBuffer::GetByte() {
  CheckData(1);
  // Post-increment returns the byte at the old IndexRd.
  return Buffer[static_cast<size_t>(IndexRd++)];
}

uint16_t TIxSimpleBuffer::GetWord() {
  CheckData(2);
  const uint8_t* p = Buffer.data() + IndexRd;
  IndexRd += 2;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t TIxSimpleBuffer::GetLong() {
  CheckData(4);
  const uint8_t* p = Buffer.data() + IndexRd;
  IndexRd += 4;
  // Each byte is widened to 32 bits before shifting, since shifting a promoted int by 24 would
  // overflow for bytes of 0x80 and above.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

float TIxSimpleBuffer::GetSingle() {
  // This call is qualified because in IxSimpleBufferWithInfo a virtual GetLong would also advance
  // the item index, and its GetSingle would then count two items for one.
  const uint32_t bits = TIxSimpleBuffer::GetLong();
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

std::string TIxSimpleBuffer::GetString(int32_t num) {
  CheckData(num);
  const char* p = reinterpret_cast<const char*>(Buffer.data() + IndexRd);
  // Bytes 41 42 00 43 with num 4 give "AB"; a field with no zero is converted in full.
  const size_t len = strnlen(p, static_cast<size_t>(num));
  IndexRd += num;
  return SjisToUtf8(std::string_view(p, len));
}

void TIxSimpleBuffer::SaveToFile(const std::string& fname) const {
  // Writes from byte 0, whatever has already been fetched.
  TIxAtomicFile::WriteWhole(fname, fname, Buffer.data(), static_cast<size_t>(IndexWr));
}

void TIxSimpleBuffer::DumpToFile(const std::string& fname) const {
  std::string text, line;
  int32_t in_line = 0;
  for (int32_t i = IndexRd; i < IndexWr; ++i) {
    line += Hex(Buffer[static_cast<size_t>(i)], 2) + " ";
    // Seventeen bytes give one full line and a line of one byte. Exactly sixteen give a full line
    // followed by an empty CR LF line, and no bytes give just CR LF.
    if (++in_line == 16) {
      text += line + "\r\n";
      line.clear();
      in_line = 0;
    }
  }
  text += line + "\r\n";
  TIxAtomicFile::WriteWhole(fname, fname, text.data(), text.size());
}

void IxSimpleBufferWithInfo::Clear() {
  // The base clear runs first, then the item state, so indices, items and the reserve count all
  // restart at zero.
  TIxSimpleBuffer::Clear();
  FRxReserveCount = 0;
  InfoClear();
}

void IxSimpleBufferWithInfo::InfoClear() {
  info_list.clear();
  info_rd_index = 0;
}

void IxSimpleBufferWithInfo::InfoAdd(IxSimpleDataType data_type, int32_t data_count) {
  // Checked before anything is stored, so a failed call changes neither the list nor the reserve
  // count.
  if (data_count < 0) throw TIxError("IxSimpleBufferWithInfo: negative item size");
  info_list.emplace_back(data_type, data_count);
  // Running total of the bytes the replies should occupy: ReservationAddOk then ReservationAddLong
  // gives 2 + 4 = 6.
  FRxReserveCount += data_count;
}

const IxSimpleDataInfo& IxSimpleBufferWithInfo::InfoData() const {
  if (!ExistsInfoData()) throw TIxError("IxSimpleBufferWithInfo: no reply item left");
  // The reference points into info_list, so a later InfoAdd that reallocates the vector
  // invalidates it.
  return info_list[static_cast<size_t>(info_rd_index)];
}

float IxSimpleBufferWithInfo::GetSingle() {
  const float v = TIxSimpleBuffer::GetSingle();
  // The item index advances only after the base fetch has returned, so a fetch that throws
  // consumes neither bytes nor an item; the item's type is not consulted here.
  ++info_rd_index;
  return v;
}

uint8_t IxSimpleBufferWithInfo::GetByte() {
  const uint8_t v = TIxSimpleBuffer::GetByte();
  ++info_rd_index;
  return v;
}

uint16_t IxSimpleBufferWithInfo::GetWord() {
  const uint16_t v = TIxSimpleBuffer::GetWord();
  ++info_rd_index;
  return v;
}

uint32_t IxSimpleBufferWithInfo::GetLong() {
  const uint32_t v = TIxSimpleBuffer::GetLong();
  ++info_rd_index;
  return v;
}

std::string IxSimpleBufferWithInfo::GetString(int32_t num) {
  std::string v = TIxSimpleBuffer::GetString(num);
  ++info_rd_index;
  return v;
}

void IxSimpleBufferWithInfo::SkipItem(int32_t num) {
  // Uses the same bounds check as a fetch, so an array item longer than the remaining data throws
  // with both indices unchanged.
  CheckData(num);
  IndexRd += num;
  ++info_rd_index;
}

void IxSimpleBufferWithInfo::DebugSave(const std::string& fname) {
  // Both indices are saved so the walk below can use the consuming fetches and still leave the
  // buffer as it found it.
  const int32_t saved_rd = IndexRd;
  const int32_t saved_item = info_rd_index;
  std::string text;
  std::string error;
  try {
    while (ExistsInfoData()) {
      // The getters called below are this class's overrides, so each case consumes exactly one
      // item and the loop ends when the list is used up.
      const IxSimpleDataInfo item = InfoData();
      switch (item.DataType) {
        case IxSimpleDataType::sdtByte:
          text += "stByte -> " + Hex(GetByte(), 2) + "\r\n";
          break;
        case IxSimpleDataType::sdtWord:
          text += "stWord -> " + Hex(GetWord(), 4) + "\r\n";
          break;
        case IxSimpleDataType::sdtLong:
          text += "stLong -> " + Hex(GetLong(), 8) + "\r\n";
          break;
        case IxSimpleDataType::sdtString:
          // A string item is read at its own width, while an "ok" item is always read as two
          // bytes.
          text += "stString -> " + GetString(item.Count) + "\r\n";
          break;
        case IxSimpleDataType::sdtStringOk:
          text += "stOk -> " + GetString(2) + "\r\n";
          break;
        case IxSimpleDataType::sdtSingle:
        case IxSimpleDataType::sdtArray:
          text += std::string(kUnsupportedTypeText) + "\r\n";
          // These items are skipped by their byte count so that the items after them still line up
          // with their bytes.
          SkipItem(item.Count);
          break;
      }
    }
  } catch (const TIxError& e) {
    // The message is kept so it can be raised again after the indices are restored and the file is
    // written.
    error = e.what();
    text += "Error " + error + "\r\n";
  }
  IndexRd = saved_rd;
  info_rd_index = saved_item;
  TIxAtomicFile::WriteWhole(fname, fname, text.data(), text.size());
  // Raised only after the file is written, so the partial dump is already on disk when the caller
  // sees the error.
  if (!error.empty()) throw TIxError(error);
}

}  // namespace ix
