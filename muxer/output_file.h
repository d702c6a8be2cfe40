// The output's file: written unnamed in the output's folder (O_TMPFILE), which not
// even SIGKILL can leave behind, and given its name once whole; where the file
// system refuses unnamed files, under a temporary name beside it, removed on failure
// and on the signals that end the program, and renamed at the end.
#pragma once

#include <string>

namespace muxer {

// The file being written: an unnamed one (fd >= 0, reached through /proc by FFmpeg
// and by linkat), or a named temporary one.
struct OutputFile {
  int fd = -1;
  std::string writePath;  // the name FFmpeg writes to
  std::string temp;       // the template of temporary names beside the target
  std::string target;
};

enum class OutputFileOpen { kOpened, kNameTooLong, kCannotWrite };

// Makes the file for target, now, so that a folder that cannot be written is found
// before any work; installs the signal handlers that remove a named one.
OutputFileOpen OpenOutputFile(const std::string& target, OutputFile* file);

// Removes the named temporary file, if any (the program is ending on a failure).
void DiscardOutputFile();

// Gives the finished file its name, replacing any file of that name in one step.
// From here a signal no longer removes the file: a stop that comes now is too late
// to save anything, so the program finishes instead of leaving a whole output behind
// a run that reports being stopped.
bool PutInPlace(OutputFile* file);

// A path's folder ("." for a bare name) and its last part.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

}  // namespace muxer
