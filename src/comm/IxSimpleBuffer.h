#pragma once
// Byte buffers of the command protocol: TIxSimpleBuffer is a fixed-capacity array with a
// write index and a read index and typed little-endian append and fetch; strings are
// fixed-width fields in code page 932, zero-padded on writing and cut at the first zero on
// reading. IxSimpleBufferWithInfo adds the list of reply items expected from a batch of
// commands, so the batch's replies can be taken apart in the order the commands were queued.
//
// Bounds are checked: writing beyond the capacity or fetching beyond what was written raises
// TIxError and leaves the buffer unchanged. 0 <= IndexRd <= IndexWr <= capacity always holds.
// Not thread-safe.
#include <cstdint>
#include <string>
#include <vector>

namespace ix {

class TIxSimpleBuffer {
 public:
  static constexpr int32_t kDefaultSize = 4096;

  TIxSimpleBuffer() { Init(kDefaultSize); }
  virtual ~TIxSimpleBuffer() = default;
  TIxSimpleBuffer(const TIxSimpleBuffer&) = delete;
  TIxSimpleBuffer& operator=(const TIxSimpleBuffer&) = delete;

  // Resizes the storage (kept bytes stay, new ones are 0), then Clear.
  void Init(int32_t new_size);
  virtual void Clear();

  int32_t Capacity() const { return static_cast<int32_t>(Buffer.size()); }
  int32_t RemainWr() const { return Capacity() - IndexWr; }
  int32_t RemainRd() const { return IndexWr - IndexRd; }
  int32_t GetIndexWr() const { return IndexWr; }
  int32_t GetIndexRd() const { return IndexRd; }
  // Marks bytes filled directly through Data() as written; must lie in IndexRd..capacity.
  void SetIndexWr(int32_t value);
  // Must lie in 0..IndexWr.
  void SetIndexRd(int32_t value);
  uint8_t* Data() { return Buffer.data(); }
  const uint8_t* Data() const { return Buffer.data(); }

  virtual void AddSingle(float val);
  virtual void AddByte(uint8_t val);
  virtual void AddWord(uint16_t val);
  virtual void AddLong(uint32_t val);
  // Exactly num bytes: the text in code page 932 (characters it lacks become "?"), cut to
  // num bytes, then zeros.
  virtual void AddString(const std::string& val, int32_t num);
  void AddBytes(const uint8_t* data, int32_t num);

  virtual float GetSingle();
  virtual uint8_t GetByte();
  virtual uint16_t GetWord();
  virtual uint32_t GetLong();
  // The next num bytes up to the first zero, as UTF-8; IndexRd advances by num in any case.
  virtual std::string GetString(int32_t num);

  // Bytes 0..IndexWr-1 to a binary file. Debugging aid; raises TIxFileError on failure.
  void SaveToFile(const std::string& fname) const;
  // Bytes IndexRd..IndexWr-1 as text: "XX " per byte, 16 per line, CR LF line ends, and the
  // current line is written after the last byte even when it is empty. Debugging aid.
  void DumpToFile(const std::string& fname) const;

 protected:
  void CheckRoom(int32_t n) const;
  void CheckData(int32_t n) const;

  std::vector<uint8_t> Buffer;
  int32_t IndexWr = 0;
  int32_t IndexRd = 0;
};

enum class IxSimpleDataType : uint8_t {
  sdtByte = 0,
  sdtWord = 1,
  sdtLong = 2,
  sdtSingle = 3,
  sdtArray = 4,
  sdtString = 5,
  sdtStringOk = 6
};

class IxSimpleDataInfo {
 public:
  IxSimpleDataInfo(IxSimpleDataType data_type, int32_t ini_count) : DataType(data_type), Count(ini_count) {}
  IxSimpleDataType DataType;
  int32_t Count;  // bytes the item occupies
};

class IxSimpleBufferWithInfo : public TIxSimpleBuffer {
 public:
  static constexpr const char* kUnsupportedTypeText = "Error IxBasicCommIF.AsyncExecute 非対応のDataType";

  IxSimpleBufferWithInfo() = default;

  // Also drops every item and zeroes RxReserveCount.
  void Clear() override;
  // Drops every item and rewinds the item index; RxReserveCount stays.
  void InfoClear();
  void InfoAdd(IxSimpleDataType data_type, int32_t data_count);
  void ReservationAddByte() { InfoAdd(IxSimpleDataType::sdtByte, 1); }
  void ReservationAddWord() { InfoAdd(IxSimpleDataType::sdtWord, 2); }
  void ReservationAddLong() { InfoAdd(IxSimpleDataType::sdtLong, 4); }
  void ReservationAddSingle() { InfoAdd(IxSimpleDataType::sdtSingle, 4); }
  void ReservationAddArray(int32_t num) { InfoAdd(IxSimpleDataType::sdtArray, num); }
  void ReservationAddString(int32_t num) { InfoAdd(IxSimpleDataType::sdtString, num); }
  void ReservationAddOk() { InfoAdd(IxSimpleDataType::sdtStringOk, 2); }

  // The item at the item index; raises TIxError when none is left.
  const IxSimpleDataInfo& InfoData() const;
  bool ExistsInfoData() const { return info_rd_index < static_cast<int32_t>(info_list.size()); }
  int32_t InfoCount() const { return static_cast<int32_t>(info_list.size()); }
  int32_t RxReserveCount() const { return FRxReserveCount; }

  // Each fetch consumes one item.
  float GetSingle() override;
  uint8_t GetByte() override;
  uint16_t GetWord() override;
  uint32_t GetLong() override;
  std::string GetString(int32_t num) override;
  // Skips num bytes as one item (an array item).
  void SkipItem(int32_t num);

  // Writes one line per remaining item without consuming any ("stByte -> 0A" and so on);
  // single and array items give the unsupported-type line and are skipped. Both indices are
  // restored, also when a fetch fails (the file then ends with an "Error" line and the error
  // is raised again).
  void DebugSave(const std::string& fname);

 private:
  std::vector<IxSimpleDataInfo> info_list;
  int32_t info_rd_index = 0;
  int32_t FRxReserveCount = 0;
};

}  // namespace ix
