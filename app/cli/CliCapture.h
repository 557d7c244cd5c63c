#pragma once
// The view flags of the commands that build display lines, and a capture file opened with
// them as the window opens it.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/IxDSVDataDecoder.h"
#include "capture/IxRawData.h"
#include "render/IxDrawOption.h"
#include "render/IxRenderingOption.h"
#include "view/IxViewData.h"
#include "view/IxViewManager.h"
#include "view/IxViewOption.h"

namespace ix::cli {

// The view flags, as typed.
struct ViewFlags {
  std::string newline = "width";
  std::string width = "16";
  std::string code = "0x0A";
  std::string idle_threshold = "2";
  std::string hide;
  std::string status_bits = "RTS,CTS,DTR,DSR,DCD,RI";
  std::string row;
  std::string mode = "hex";
  std::string settings;
  // The flags given on the command line; with --settings only these override the file.
  std::vector<CLI::Option*> options;
  bool Given(const char* name) const;
};

void AddViewFlags(CLI::App* cmd, ViewFlags& f);

// Applies the flags to the options the way the window's commands would. Without --settings
// every flag applies (with its default); with it the file's options stand, and only the flags
// given on the command line override them.
void ApplyViewFlags(const ViewFlags& f, TIxViewOption& view, TIxDrawOption& draw);

// A capture opened as the window opens it: through the view manager's LoadFromFile, every
// word of the file in order into the all-words store and through the line builder.
struct Capture {
  TIxViewOption view_option;
  TIxDrawOption draw_option;
  TIxRenderingOption rendering;
  TIxDSVDataDecoder decoder;
  std::unique_ptr<TIxViewManager> vm;
  TIxRawData* all = nullptr;
  TIxRawDataPlus* view = nullptr;
  TIxViewData* lines = nullptr;
  int64_t file_words = 0;

  Capture(const std::string& file, const ViewFlags& flags);
  // The words themselves (a stretch of a long-record folder) in place of a file.
  Capture(const std::vector<uint16_t>& words, const ViewFlags& flags);
};

}  // namespace ix::cli
