#pragma once
// The commands of sentrova-cli, one registration each: it adds the subcommand with its flags
// to `app` and leaves what runs it in `commands`. The program's main calls them in the order
// `sentrova-cli --help` lists them.
#include "CliCommon.h"

namespace ix::cli {

// CliDecode.cpp
void AddDecodeCommand(CLI::App& app, TCliCommands& commands);
// CliQuery.cpp: what a capture file holds
void AddLinesCommand(CLI::App& app, TCliCommands& commands);
void AddInfoCommand(CLI::App& app, TCliCommands& commands);
void AddSearchCommand(CLI::App& app, TCliCommands& commands);
// CliRender.cpp: a capture file written out again as an image, text or capture file
void AddRenderCommand(CLI::App& app, TCliCommands& commands);
void AddConvertCommand(CLI::App& app, TCliCommands& commands);
void AddExportCommand(CLI::App& app, TCliCommands& commands);
// CliRecord.cpp
void AddRecordCommand(CLI::App& app, TCliCommands& commands);
// CliBox.cpp: the box itself
void AddDevicesCommand(CLI::App& app, TCliCommands& commands);
void AddPortsCommand(CLI::App& app, TCliCommands& commands);
void AddFirmwareCommand(CLI::App& app, TCliCommands& commands);
// CliGenerate.cpp
void AddGenerateCommand(CLI::App& app, TCliCommands& commands);

}  // namespace ix::cli
