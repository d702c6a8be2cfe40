// The recovery file: the entry table kept on the side while it holds unsaved
// changes, so that a crash, a kill or a power cut loses at most the last minute of
// work. Its format is our own: every cell's bytes as they are, the table's encoding
// and file name, and a checksum that tells a whole file from a damaged one. Each
// editor writes its own file, under a lock that it holds while it runs; a file whose
// lock nobody holds was left by an editor that did not end normally.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/row_pack.h"

namespace subfiles {

// What a recovery file holds.
struct RecoveryImage {
  std::string fileName;      // the table's file, file-system bytes; empty: none
  std::string encoding;      // the label of the table's encoding
  plat::PackedRows rows{4};  // the table's rows; cells 1 to 3 (start, end, text) are kept
};

// The file's bytes, and back; false for anything but a whole, undamaged file.
std::string EncodeRecoveryImage(const RecoveryImage& image);
bool DecodeRecoveryImage(std::string_view bytes, RecoveryImage* image);
// Writes the image with the same atomic replace as a save; false when it failed.
bool WriteRecoveryFile(const std::string& path, const RecoveryImage& image);
bool ReadRecoveryFile(const std::string& path, RecoveryImage* image);

// $XDG_STATE_HOME/kirvo-ridaziz, or ~/.local/state/kirvo-ridaziz without it (an
// empty or relative XDG_STATE_HOME counts as unset); ~ is HOME, or the user's home
// in the password database when HOME is unset or relative; empty (no recovery)
// when there is none.
std::string DefaultRecoveryFolder();

// Takes this editor's place in the folder (made when missing) and holds its lock,
// and clears away what editors that were killed left beside their files (lone lock
// files, temporary files of writes cut short). False, with recovery off, when the
// folder cannot be made or locked.
bool OpenRecovery(const std::string& folder);
bool RecoveryOpen();
std::string RecoveryFilePath();  // this editor's file
// The newest whole recovery file that no running editor holds and that this start
// has not offered yet: true with its image and when it was written (seconds since
// the epoch); its lock is then held until AdoptOrphanRecovery or
// ReleaseOrphanRecovery. Each call moves on to the next older one.
bool FindOrphanRecovery(RecoveryImage* image, std::int64_t* writtenAt = nullptr);
// This editor takes the orphan's file as its own (it is kept until a save or a
// discard); or leaves it where it is for a later start.
void AdoptOrphanRecovery();
void ReleaseOrphanRecovery();

// Writes or removes this editor's file off the caller's thread: the newest request
// wins, and a removal is never overtaken by an older write.
void WriteRecoveryLater(RecoveryImage image);
void RemoveRecoveryLater();
// Waits until every request has been carried out.
void FlushRecovery();
// The last request carried out failed (a full disk, a folder taken away): the
// file does not hold what was asked.
bool RecoveryWriteFailed();
// Ends recovery: waits for the writer, and removes the file unless keepFile (a
// termination that leaves it for the next start), then the lock.
void CloseRecovery(bool keepFile);

}  // namespace subfiles
