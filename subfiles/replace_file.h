// Replacing a file safely: everything is written to a temporary file in the
// target's folder, which takes the target's place in one rename only once it is
// complete. Until then the old file stays as it was. The temporary file has no name
// where the file system allows (a kill leaves nothing behind); elsewhere it is
// ".name.XXXXXX" beside the target, and the next save of that name removes what a
// save cut short left there.
#pragma once

#include <string>

namespace subfiles {

struct ReplaceFile {
  std::string target;  // the file that is replaced (a symbolic link followed to its end)
  std::string temp;    // the named temporary file beside it; empty: the file has no name yet
  int fd = -1;         // open for writing on the temporary file
};

// Prepares the replacement of path. False, with nothing created or changed, when
// the target cannot be written: a read-only or non-regular file, a missing or
// unwritable folder, a loop of links; errno says which.
bool BeginReplaceFile(const std::string& path, ReplaceFile* f);
// Makes the written data durable and puts it in the target's place, with the old
// file's permissions. False (errno saying why) when any step fails; the temporary
// file is removed then.
bool CommitReplaceFile(ReplaceFile* f);
// Gives up: closes and removes the temporary file.
void AbortReplaceFile(ReplaceFile* f);

// Tests: with false, every replacement takes the named temporary file, as on a
// file system without unnamed files.
void UseUnnamedTemporaryFiles(bool use);

}  // namespace subfiles
