// sentrova-cli: the Sentrova core without a window. Each command lives in its own file under
// cli/; this file registers them, parses the command line and turns errors into exit statuses.
#include <CLI/CLI.hpp>
#include <QGuiApplication>
#include <QString>

#include <cstdlib>
#include <exception>
#include <iostream>

#include "base/IxDebug.h"
#include "base/IxError.h"
#include "cli/CliCommands.h"

namespace {

// Runs a command that draws with the system's fonts, which needs a GUI application object.
int RunWithGui(const ix::cli::TCliCommand& command, char** argv) {
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
    ix::DebugOut("Qt " + message.toStdString());
  });
  int qt_argc = 1;
  QGuiApplication gui(qt_argc, argv);
  return command.Run();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ix::cli;
  CLI::App app{"sentrova-cli: the Sentrova serial-line monitor without a window"};
  app.require_subcommand(1);

  TCliCommands commands;
  for (const auto add : {AddDecodeCommand, AddLinesCommand, AddInfoCommand, AddRenderCommand,
                         AddConvertCommand, AddRecordCommand, AddExportCommand, AddSearchCommand,
                         AddDevicesCommand, AddPortsCommand, AddFirmwareCommand, AddGenerateCommand})
    add(app, commands);

  try {
    app.parse(argc, argv);
    for (const TCliCommand& command : commands)
      if (*command.Sub) return command.NeedsGui ? RunWithGui(command, argv) : command.Run();
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    if (app.get_subcommands().empty() && argc > 1 && argv[1][0] != '-')
      std::cerr << "sentrova-cli: unknown command '" << argv[1] << "' (see sentrova-cli --help)\n";
    else
      std::cerr << "sentrova-cli: " << e.what() << '\n';
    return kUsageError;
  } catch (const UsageError& e) {
    std::cerr << "sentrova-cli: " << e.message << '\n';
    return kUsageError;
  } catch (const ix::TIxConvertError& e) {
    std::cerr << "sentrova-cli: " << e.what() << '\n';
    return kUsageError;
  } catch (const ix::TIxFileError& e) {
    // A file that cannot be read or written is a failure of the work, not of the arguments.
    std::cerr << "sentrova-cli: " << e.what() << '\n';
    return kWorkFailed;
  } catch (const std::exception& e) {
    std::cerr << "sentrova-cli: " << e.what() << '\n';
    return kWorkFailed;
  }
  return 0;
}
