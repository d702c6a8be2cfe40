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

#include "winapi/row_pack.h"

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

// How much of a recovery file can be given back.
enum class RecoveryRead {
  kWhole,        // every row as it was written
  kDamaged,      // cut short, changed, or holding a row no table holds: the rows
                 // before the first such row, without the file name (which a
                 // damaged file could have pointed anywhere)
  kNewerFormat,  // written by a newer editor: nothing read, kept for it
  kUnreadable,   // not a recovery file, or not one row of it can be read
  kTooLarge,     // larger than memory holds: nothing read, kept for a start with more
};
// What can be read of the bytes of a recovery file. A row is kept only as a table
// holds it: each time cell at most 31 bytes of digits, ':', '.' and '-' (or empty),
// each text at most 2047 bytes; a file name is empty or an absolute path.
RecoveryRead SalvageRecoveryImage(std::string_view bytes, RecoveryImage* image);
// Writes the image with the same atomic replace as a save; false (errno saying why)
// when it failed.
bool WriteRecoveryFile(const std::string& path, const RecoveryImage& image);
RecoveryRead SalvageRecoveryFile(const std::string& path, RecoveryImage* image);
bool ReadRecoveryFile(const std::string& path, RecoveryImage* image);  // kWhole only

// $XDG_STATE_HOME/kirvo-ridaziz, or ~/.local/state/kirvo-ridaziz without it (an
// empty or relative XDG_STATE_HOME counts as unset); ~ is HOME, or the user's home
// in the password database when HOME is unset or relative; empty (no recovery)
// when there is none.
std::string DefaultRecoveryFolder();

// Why a folder is not used for recovery.
struct RecoveryTrouble {
  enum Kind {
    kNone,
    kCannotUse,     // it cannot be made, or locked: error is the errno
    kSymbolicLink,  // the folder is a symbolic link (it could lead anywhere, a shared place too)
    kNotOwned,      // another user owns it
    kOpenToOthers,  // other users may write in it (and plant files there)
  };
  Kind kind = kNone;
  int error = 0;
};

// Takes this editor's place in the folder (made when missing, 0700) and holds its
// lock, and clears away what editors that were killed left beside their files
// (lone lock files, temporary files of writes cut short). False, with recovery off
// and trouble saying why, when the folder cannot be made or locked, or cannot be
// trusted: a symbolic link, another user's, or writable by group or others.
bool OpenRecovery(const std::string& folder, RecoveryTrouble* trouble = nullptr);
bool RecoveryOpen();
std::string RecoveryFilePath();  // this editor's file
// The newest recovery file of this user's that no running editor holds and that
// this start has not offered yet: true with what could be read of it (read says
// how much) and when it was written (seconds since the epoch); its lock is then
// held until AdoptOrphanRecovery, SetOrphanAside or ReleaseOrphanRecovery. Each call
// moves on to the next older one. Files of other owners are passed over.
bool FindOrphanRecovery(RecoveryImage* image, std::int64_t* writtenAt = nullptr, RecoveryRead* read = nullptr);
std::string OrphanRecoveryPath();
// This editor takes the orphan's file (a whole one) as its own: it is kept until a
// save or a discard.
void AdoptOrphanRecovery();
// The orphan's file (a damaged one) is kept under a name no start offers again,
// OrphanRecoveryPath() + ".damaged", which is returned (the name it keeps when the
// rename fails).
std::string SetOrphanAside();
// Leaves the orphan's file where it is for a later start.
void ReleaseOrphanRecovery();

// Writes or removes this editor's file off the caller's thread: the newest request
// wins, and a removal is never overtaken by an older write.
void WriteRecoveryLater(RecoveryImage image);
void RemoveRecoveryLater();
// Waits until every request has been carried out.
void FlushRecovery();
// The last request carried out failed (a full disk, a folder taken away): the
// file does not hold what was asked. RecoveryWriteError: its errno, 0 when it did
// not fail.
bool RecoveryWriteFailed();
int RecoveryWriteError();
// Ends recovery: waits for the writer, and removes the file unless keepFile (a
// termination that leaves it for the next start), then the lock.
void CloseRecovery(bool keepFile);

}  // namespace subfiles
