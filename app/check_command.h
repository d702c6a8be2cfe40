// "kirvo check FILE [--rules PRESET] [--fps RATE]": a subtitle file's reading
// problems, listed on standard output as the editor's 字幕の検査 lists them; no
// window and no display.
#pragma once

#include <cstdio>
#include <span>
#include <string>

namespace app {

// Exit 0 when nothing is found, 1 when anything is, 2 with a usage line on bad
// arguments (or a file that cannot be read as subtitles).
int RunCheckCommand(std::span<const std::string> args, std::FILE* out, std::FILE* err);
extern const char kCheckUsage[];

}  // namespace app
