// "kirvo convert IN OUT [--fps RATE] [--encoding E] [--format F]": a subtitle file
// read through the editor's readers and written through its writers in the format
// OUT's extension (or F) names; no window and no display.
#pragma once

#include <cstdio>
#include <span>
#include <string>

namespace app {

// Exit 0 when OUT is written, 1 when IN cannot be read as subtitles or OUT cannot
// be written (with the editor's message), 2 with a usage line on bad arguments.
int RunConvertCommand(std::span<const std::string> args, std::FILE* out, std::FILE* err);
extern const char kConvertUsage[];

}  // namespace app
