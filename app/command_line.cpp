// The editor's command line: options and the files to load at start.
#include "app/command_line.h"

#include <string_view>

#include "app/check_command.h"
#include "app/convert_command.h"

#ifndef KIRVO_VERSION
#error "KIRVO_VERSION is set by the build"
#endif

namespace app {

namespace {
// Turns argv into a CommandLine value and builds the usage and version texts; nothing is run or
// printed here. One table of subcommands serves the lookup in ReadCommandLine, the public
// Subcommands list and the tail of UsageText, so a new entry reaches all three. A caller acts on
// the returned action and, for a subcommand, calls its run function with files as the arguments.
constexpr Subcommand kSubcommands[] = {
    {"check", RunCheckCommand, kCheckUsage},
    {"convert", RunConvertCommand, kConvertUsage},
};
}  // namespace

std::span<const Subcommand> Subcommands() { return kSubcommands; }

CommandLine ReadCommandLine(int argc, const char* const* argv) {
  CommandLine out;
  if (argc > 1) {
    for (const Subcommand& sub : kSubcommands) {
      // Only the first argument is compared, so a file named "check" has to come later or be
      // written as "./check".
      if (std::string_view(argv[1]) != sub.name) continue;
      out.action = CommandLine::Action::Subcommand;
      // Points into the static table, so it stays valid after the return.
      out.subcommand = &sub;
      out.files.assign(argv + 2, argv + argc);
      return out;
    }
  }
  bool help = false;
  bool version = false;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // "-" alone is a name, as it is to most programs' argument readers.
    if (!options || arg.size() < 2 || arg[0] != '-') {
      out.files.emplace_back(arg);
    } else if (arg == "--") {
      // From here on even "--help" is taken as a file name.
      options = false;
    } else if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (out.action != CommandLine::Action::Error) {
      // The first unknown option is the one reported; later ones do not replace it.
      out.action = CommandLine::Action::Error;
      out.error = "unknown option: " + std::string(arg);
    }
  }
  if (out.action == CommandLine::Action::Error) return out;
  // Help wins when both are asked for, whatever their order.
  if (help)
    out.action = CommandLine::Action::Help;
  else if (version)
    out.action = CommandLine::Action::Version;
  return out;
}

std::string UsageText() {
  std::string text =
      "Usage: kirvo [FILE]...\n"
      "A subtitle editor for MicroDVD (.sub) and SubRip (.srt) files.\n"
      "A subtitle FILE (.sub, .srt or .txt) is loaded at start as if dropped on the\n"
      "window; any other FILE, a video, plays beside it. A file that cannot be opened\n"
      "is named in a message, with why.\n"
      "\n"
      "  -h, --help     show this help and exit\n"
      "      --version  show the version and exit\n";
  for (const Subcommand& sub : kSubcommands) {
    text += '\n';
    text += sub.usage;
  }
  return text;
}

std::string VersionText() { return "Kirvo Ridaziz " KIRVO_VERSION "\n"; }

}  // namespace app
