// What the editor's command line asks for: a usage, the version, or a start with
// files to load.
#pragma once

#include <string>
#include <vector>

namespace app {

struct CommandLine {
  enum class Action { Run, Help, Version, Error } action = Action::Run;
  std::vector<std::string> files;  // Run: the files named, in order
  std::string error;               // Error: what was wrong, one line
};

// Reads argv[1..]: "--help" (or "-h"), "--version", "--" (everything after it is a
// file), and file names. An unknown option is an error, whatever else is there.
CommandLine ReadCommandLine(int argc, const char* const* argv);
// The usage, ending in a newline.
std::string UsageText();
// "Kirvo Ridaziz" and the version, ending in a newline.
std::string VersionText();

}  // namespace app
