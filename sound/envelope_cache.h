// The envelope cache: one file an envelope under $XDG_CACHE_HOME/kirvo-ridaziz/,
// named by a hash of the media file's path, size, modification time and track, and
// holding those again so that a changed file or a hash collision is never taken for
// the one asked for. A file is written aside and renamed into place whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/envelope.h"
#include "sound/envelope_source.h"

namespace sound {

// What identifies a file's envelope.
struct CacheKey {
  std::string path;  // as given (made absolute by the caller when it can)
  uint64_t size = 0;
  int64_t mtimeSec = 0;
  int64_t mtimeNsec = 0;
  int track = 0;
};

// The key of a file as it is now; false when it cannot be looked at.
bool KeyOfFile(const std::string& path, int track, CacheKey* key);
// $XDG_CACHE_HOME/kirvo-ridaziz, else $HOME/.cache/kirvo-ridaziz; empty when neither is set.
std::string DefaultCacheDir();
// The cache file's path for a key.
std::string CachePath(const std::string& dir, const CacheKey& key);

struct CachedEnvelope {
  std::unique_ptr<Envelope> envelope;  // every block published
  std::vector<AudioTrack> tracks;
  int64_t damaged = 0;
  int64_t framesPer1000s = 0;
};

// Reads the envelope of key from dir; false when there is none, it is of another
// file or version, or damaged.
bool ReadCachedEnvelope(const std::string& dir, const CacheKey& key, CachedEnvelope* out);
// Writes it; false when it could not be written (then nothing is left behind). Keeps
// the folder to its newest entries.
bool WriteCachedEnvelope(const std::string& dir, const CacheKey& key, const Envelope& envelope,
                         const std::vector<AudioTrack>& tracks, int64_t damaged, int64_t framesPer1000s = 0);

}  // namespace sound
