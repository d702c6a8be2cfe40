// Replacing a file safely: everything is written to a temporary file in the
// target's folder, which takes the target's place in one rename only once it is
// complete. Until then the old file stays as it was.
#pragma once

#include <string>

namespace subfiles {

struct ReplaceFile {
  std::string target;  // the file that is replaced (a symbolic link followed to its end)
  std::string temp;    // the temporary file beside it
  int fd = -1;         // open for writing on temp
};

// Prepares the replacement of path. False, with nothing created or changed, when
// the target cannot be written: a read-only or non-regular file, a missing or
// unwritable folder, a loop of links.
bool BeginReplaceFile(const std::string& path, ReplaceFile* f);
// Makes the written data durable and puts it in the target's place, with the old
// file's permissions. False when any step fails; the temporary file is removed then.
bool CommitReplaceFile(ReplaceFile* f);
// Gives up: closes and removes the temporary file.
void AbortReplaceFile(ReplaceFile* f);

}  // namespace subfiles
