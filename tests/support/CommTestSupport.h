#pragma once
// Helpers for the box-communication tests: a byte device that plays a script, a notification
// recorder and a scratch working directory (the command layer writes its logs into the
// current directory).
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "comm/IxCommDeviceBasic.h"
#include "comm/IxCommIFDsvbox.h"

namespace ixtest {

// Each Read takes from the next scripted step: its bytes (at most the count asked, the rest
// stays for the next Read) or its error code. With no step left a Read waits the read
// time-out and returns nothing, as a device does when nothing arrives.
class TScriptedDevice : public ix::TIxCommDeviceBasic {
 public:
  struct Step {
    std::string Bytes;
    int32_t Code = 0;
  };
  std::deque<Step> Reads;
  std::string Written;
  std::vector<uint32_t> WriteSizes;
  int32_t WriteCode = 0;
  uint32_t WriteCap = UINT32_MAX;  // a write reports at most this many bytes written
  int ReadCalls = 0;
  uint32_t ReadTimeOut = 10;
  bool SleepWhenEmpty = true;  // off: an empty Read returns at once (fuzzing)
  bool Opened = false;

  void Reply(const std::string& bytes) { Reads.push_back({bytes, 0}); }
  void Fault(int32_t code) { Reads.push_back({"", code}); }

  void SetPath(const std::string& p) override { FPath = p; }
  std::string GetPath() const override { return FPath; }
  int32_t Open() override {
    Opened = true;
    return 0;
  }
  int32_t Close() override {
    Opened = false;
    return 0;
  }
  int32_t Write(const uint8_t* buf, uint32_t n, uint32_t& written) override {
    WriteSizes.push_back(n);
    if (WriteCode != 0) {
      written = 0;
      return WriteCode;
    }
    written = std::min(n, WriteCap);
    Written.append(reinterpret_cast<const char*>(buf), written);
    return 0;
  }
  int32_t Read(uint8_t* buf, uint32_t n, uint32_t& got) override {
    ++ReadCalls;
    got = 0;
    if (Reads.empty()) {
      if (SleepWhenEmpty) std::this_thread::sleep_for(std::chrono::milliseconds(ReadTimeOut));
      return 0;
    }
    Step& s = Reads.front();
    if (s.Code != 0) {
      const int32_t c = s.Code;
      Reads.pop_front();
      return c;
    }
    got = static_cast<uint32_t>(std::min<size_t>(n, s.Bytes.size()));
    std::copy_n(s.Bytes.begin(), got, buf);
    s.Bytes.erase(0, got);
    if (s.Bytes.empty()) Reads.pop_front();
    return 0;
  }
  int32_t SetTimeOuts(uint32_t rd, uint32_t) override {
    ReadTimeOut = rd;
    return 0;
  }
  int32_t Purge() override { return 0; }
  std::string LastErrorText() const override { return {}; }

 private:
  std::string FPath;
};

class TRecordingNotify : public ix::TIxCommNotify {
 public:
  std::vector<std::string> Texts;
  void Notify(const std::string& text) override { Texts.push_back(text); }
};

// Makes a fresh directory the current one for the life of the object.
class TScratchDir {
 public:
  explicit TScratchDir(const std::string& name) {
    FOld = std::filesystem::current_path();
    FDir = std::filesystem::temp_directory_path() / ("sentrova-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
    std::filesystem::current_path(FDir);
  }
  ~TScratchDir() {
    std::error_code ec;
    std::filesystem::current_path(FOld, ec);
    std::filesystem::remove_all(FDir, ec);
  }
  std::string Path(const std::string& file) const { return (FDir / file).string(); }

 private:
  std::filesystem::path FOld;
  std::filesystem::path FDir;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

inline std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

}  // namespace ixtest
