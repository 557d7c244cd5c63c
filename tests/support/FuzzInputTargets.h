#pragma once
// Bodies of the fuzz targets for what a user hands the program: capture files (read, cut into
// display lines, drawn and exported as text), settings files and search texts. Shared by the
// libFuzzer programs of fuzz/ and a smoke test that runs them on the test samples under the
// normal build. Each must take any bytes without crashing or hanging; the only exception they
// may see is the system's TIxError, which they catch. A broken round trip ends the program.
#include <unistd.h>
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/IxError.h"
#include "capture/IxDSVDataDecoder.h"
#include "diagnostics/IxViewManagerTest.h"
#include "render/IxDrawOption.h"
#include "render/IxRenderingOption.h"
#include "storage/IxExport.h"
#include "storage/IxOption.h"
#include "threads/IxTextHex.h"
#include "view/IxViewManager.h"
#include "view/IxViewOption.h"

namespace ixtest {

// Removes the files FuzzScratchFile named in this process.
inline void FuzzRemoveScratchFiles() {
  const std::string prefix = "sentrova-fuzz-" + std::to_string(::getpid()) + "-";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec))
    if (e.path().filename().string().starts_with(prefix)) std::filesystem::remove(e.path(), ec);
}

// A file of the process's own in the temporary folder, for the readers that take a path.
// They are removed when the process ends.
inline std::string FuzzScratchFile(const char* name) {
  static const bool cleanup = std::atexit(FuzzRemoveScratchFiles) == 0;
  (void)cleanup;
  return (std::filesystem::temp_directory_path() /
          ("sentrova-fuzz-" + std::to_string(::getpid()) + "-" + name))
      .string();
}

inline void FuzzWriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

[[noreturn]] inline void FuzzFail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// Bytes of a capture input that choose the view; the rest is the capture file.
inline constexpr size_t kCaptureViewBytes = 8;

// A capture file as the window opens it: the first kCaptureViewBytes choose the view options
// (row mode, new-line rule, its code and width, decode mode, hidden channels and status rows,
// idle threshold, time stamps, scroll position), the rest is the file. It is read through the
// view manager, its first page drawn into a small image and all of it exported as text.
inline void FuzzCaptureFile(const uint8_t* data, size_t size) {
  using namespace ix;
  // The stores are large: one view manager serves every input.
  struct Rig {
    TIxViewOption view;
    TIxDrawOption draw;
    TIxRenderingOption rendering;
    TIxDSVDataDecoder decoder;
    std::unique_ptr<TIxViewManager> vm = std::make_unique<TIxViewManager>(view, draw, rendering, decoder);
    std::string path = FuzzScratchFile("capture.svdat");
  };
  static Rig rig;
  std::array<uint8_t, kCaptureViewBytes> h{};
  std::copy_n(data, std::min(size, h.size()), h.begin());
  const size_t skip = std::min(size, h.size());
  FuzzWriteFile(rig.path, data + skip, size - skip);

  TIxViewOption& v = rig.view;
  v.SetViewRowMode(static_cast<TViewRowMode>(h[0] % 4));
  v.SetNewLineMode(static_cast<TNewLineMode>((h[0] >> 2) % 6));
  v.SetChannelVisible(0, !(h[0] & 0x20));
  v.SetChannelVisible(1, !(h[0] & 0x40));
  v.SetTimeStampVisible(!(h[0] & 0x80));
  v.SetNewLineCodeString(std::to_string(h[1]));
  v.SetEnableNewLineWidth(h[2] & 1);
  v.SetNewLineWidth(8 + (h[2] >> 1) * 3);
  v.SetLineStatusVisible(h[3] & 0x40);
  for (int b = 0; b < 6; ++b) v.SetLineStatusBitVisible(b, (h[3] >> b) & 1);
  v.SetIdleVisible(h[3] & 0x80);
  v.SetChInfoVisible(h[4] & 0x80);
  v.SetIdleVisibleThreshold(h[4] & 0x7F);
  rig.draw.SetViewDecodeMode(static_cast<TViewDecodeMode>(h[5] % 5));
  rig.draw.SetDrawMiniHex(h[5] & 0x80);
  rig.rendering.SetClientWidth(320);
  rig.rendering.SetClientHeight(200);
  rig.rendering.SetClientStartColNo(h[6]);
  rig.rendering.SetClientStartLineNo(h[7]);

  TIxViewManager& vm = *rig.vm;
  try {
    std::lock_guard lock(vm.ViewManagerLock());
    vm.Stop();
    vm.Clear();
    vm.UpdateSettings();
    const int64_t words = vm.LoadFromFile(rig.path);
    if (words != static_cast<int64_t>((size - skip) / 2)) FuzzFail("capture word count");
    if (vm.AllRawData().Count() != words) FuzzFail("capture words stored");
    vm.Rendering();
    std::ostringstream text;
    TIxExport(vm.ViewRawData(), vm.ViewData(), v, rig.draw, rig.decoder).Export(text);
  } catch (const TIxError&) {
  }
}

// A settings file: the bytes are the file, loaded into a fresh option tree, which is then
// saved and loaded again; the second load must give the same file back.
inline void FuzzSettingsFile(const uint8_t* data, size_t size) {
  using namespace ix;
  static const std::string path = FuzzScratchFile("settings.ini");
  static const std::string again = FuzzScratchFile("settings-again.ini");
  FuzzWriteFile(path, data, size);
  try {
    TIxOption first;
    if (!first.LoadFrominiFile(path)) return;
    std::filesystem::remove(again);
    first.SaveToIniFile(again);
    TIxOption second;
    if (!second.LoadFrominiFile(again)) FuzzFail("a saved settings file does not load");
    const std::string saved_path = FuzzScratchFile("settings-saved.ini");
    std::filesystem::remove(saved_path);
    second.SaveToIniFile(saved_path);
    std::ifstream a(again, std::ios::binary), b(saved_path, std::ios::binary);
    const std::string ta((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    const std::string tb((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    if (ta != tb) FuzzFail("settings change on a second save");
  } catch (const TIxError&) {
  }
}

// A search text: the first byte chooses the form it is typed in (text, hexadecimal, decimal),
// the rest is what was typed. Whatever converts must convert back to the same bytes through
// the hexadecimal form, which every search can be written in.
inline void FuzzSearchText(const uint8_t* data, size_t size) {
  using namespace ix;
  if (size == 0) return;
  const std::string typed(reinterpret_cast<const char*>(data + 1), size - 1);
  TIxTextHex th;
  try {
    switch (data[0] % 3) {
      case 0:
        th.SetText(typed);
        break;
      case 1:
        th.SetHex(typed);
        break;
      default:
        th.SetDec(typed);
        break;
    }
  } catch (const TIxError&) {
    return;
  }
  const auto bytes = th.Bytes();
  TIxTextHex back;
  try {
    back.SetHex(th.Hex());
  } catch (const TIxError&) {
    FuzzFail("the hexadecimal form of a search does not convert back");
  }
  if (back.Bytes() != bytes) FuzzFail("the hexadecimal form of a search gives other bytes");
}

// ---- seeds ------------------------------------------------------------------------------
// Starting inputs for the fuzzers and the inputs of the smoke test: the test captures, the
// settings files the program writes and search texts of the tests, each as (name, bytes).
using TFuzzSeeds = std::vector<std::pair<std::string, std::string>>;

// The diagnostic generators' captures (the demonstration and test patterns), each under a
// few view choices.
inline TFuzzSeeds CaptureSeeds() {
  using namespace ix;
  TIxViewOption view;
  TIxDrawOption draw;
  TIxRenderingOption rendering;
  TIxDSVDataDecoder decoder;
  TIxViewManagerTest vm(view, draw, rendering, decoder);
  const std::pair<const char*, void (TIxViewManagerTest::*)()> patterns[] = {
      {"demo", &TIxViewManagerTest::DebugDataGen1},
      {"lines_all", &TIxViewManagerTest::DebugDataGen2_DataLinesAll},
      {"bytes_256", &TIxViewManagerTest::DebugDataGen5_256Words},
      {"line_status", &TIxViewManagerTest::DebugDataGen7_LineStatus},
      {"ch_info", &TIxViewManagerTest::DebugDataGen8_ChInfo},
      {"idle", &TIxViewManagerTest::DebugDataGen9_Idle},
      {"sjis", &TIxViewManagerTest::DebugDataGen_SJIS},
      {"test_idle", &TIxViewManagerTest::TestIdle1},
      {"test_break", &TIxViewManagerTest::TestMiscBreak1},
      {"test_overflow", &TIxViewManagerTest::TestMiscOvf1},
      {"test_time_stamp", &TIxViewManagerTest::TestMiscTimeStamp1},
  };
  // Parallel with status rows, single-line, text by line change, mix with every channel hidden.
  // clang-format off
  const std::string views[] = {std::string("\x02\x0A\x10\x7F\x02\x00\x00\x00", 8),
                               std::string("\x01\x0D\x01\x3F\x80\x02\x00\x00", 8),
                               std::string("\x13\x0A\x00\x00\x00\x03\x02\x01", 8),
                               std::string("\x60\x00\x00\xFF\x00\x81\x00\x00", 8)};
  // clang-format on
  TFuzzSeeds seeds;
  for (const auto& [name, generate] : patterns) {
    std::lock_guard lock(vm.ViewManagerLock());
    vm.Clear();
    (vm.*generate)();
    const TIxRawData& all = vm.AllRawData();
    const int32_t n = std::min(all.Count(), 4096);
    std::string words(reinterpret_cast<const char*>(all.DataPtr()), static_cast<size_t>(n) * 2);
    for (size_t k = 0; k < std::size(views); ++k)
      seeds.emplace_back(std::string(name) + "_" + std::to_string(k), views[k] + words);
  }
  return seeds;
}

// The settings file of a fresh option tree, and one with every section changed by hand.
inline TFuzzSeeds SettingsSeeds() {
  using namespace ix;
  const std::string path = FuzzScratchFile("seed.ini");
  TFuzzSeeds seeds;
  const auto saved = [&](const TIxOption& o) {
    std::filesystem::remove(path);
    o.SaveToIniFile(path);
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  TIxOption plain;
  seeds.emplace_back("defaults", saved(plain));
  TIxOption changed;
  changed.ViewOption().SetViewRowMode(TViewRowMode::vrmParallel);
  changed.ViewOption().SetChannelVisible(1, false);
  changed.ViewOption().SetNewLineCodeString("0x0D");
  changed.DrawOption().SetFontSize(14);
  changed.RenderingOption().SetScale(1.5f);
  changed.LongRecordOption().SetPath("/tmp/long record/");
  changed.AddFileHistory("/tmp/a capture.svdat");
  changed.AddFileHistory("/tmp/テスト.svdat");
  seeds.emplace_back("changed", saved(changed));
  std::filesystem::remove(path);
  return seeds;
}

// Search texts of the tests: plain, escaped, Shift_JIS, hexadecimal and time-stamp values.
inline TFuzzSeeds SearchSeeds() {
  // clang-format off
  const std::pair<char, const char*> typed[] = {
      {0, "AB"},          {0, "OK\\0D\\0A"}, {0, "\\41\\09x"}, {0, "テスト"},  {0, "a\\\\b"},
      {1, "41 42"},       {1, "0D 0A"},        {1, "83 65 83 58"}, {1, "0x7F ff"}, {2, "26 12 13 9 41 7"},
      {2, "-1 256 65535"}};
  // clang-format on
  TFuzzSeeds seeds;
  int k = 0;
  for (const auto& [form, text] : typed)
    seeds.emplace_back("search_" + std::to_string(k++), std::string(1, form) + text);
  return seeds;
}

}  // namespace ixtest
