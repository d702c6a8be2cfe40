// What the editor's command line asks for: a usage, the version, or a start with
// files to load.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace app {

// A subcommand: "kirvo NAME ARGS...", run without a window; its exit status.
struct Subcommand {
  const char* name;
  int (*run)(std::span<const std::string> args, std::FILE* out, std::FILE* err);
  const char* usage;  // its usage lines, ending in a newline
};
// Every subcommand, in the order the usage lists them.
std::span<const Subcommand> Subcommands();

struct CommandLine {
  enum class Action { Run, Help, Version, Error, Subcommand } action = Action::Run;
  std::vector<std::string> files;  // Run: the files named, in order; Subcommand: its arguments
  std::string error;               // Error: what was wrong, one line
  const Subcommand* subcommand = nullptr;
};

// Reads argv[1..]: a subcommand's name first (the rest is its arguments); else
// "--help" (or "-h"), "--version", "--" (everything after it is a file), and file
// names. An unknown option is an error, whatever else is there.
CommandLine ReadCommandLine(int argc, const char* const* argv);
// The usage, ending in a newline.
std::string UsageText();
// "Kirvo Ridaziz" and the version, ending in a newline.
std::string VersionText();

}  // namespace app
