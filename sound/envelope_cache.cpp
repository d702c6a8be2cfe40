/*
 * Stores an envelope with its track list in a file of the cache folder and reads it back.
 * KeyOfFile identifies the sound file by path, size, time and track, and CachePath hashes that
 * into the entry's name. An entry is the header, the level 0 peaks and a hash of both; the writer
 * puts it together under a temporary name, renames it and trims the folder. The reader takes the
 * fields in the order Header wrote them and returns false on a mismatch, leaving the caller's
 * result untouched.
 */
#include "sound/envelope_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sound {

namespace {

constexpr char kMagic[8] = {'K', 'R', 'S', 'N', 'D', 'E', 'N', 'V'};
// Needs a new number when the layout of the header or the peaks changes, or older entries would be
// read by the wrong layout.
constexpr uint32_t kVersion = 2;
// Written in the machine's own byte order; a machine of the opposite order would read 0x04030201
// and refuse the entry.
constexpr uint32_t kByteOrder = 0x01020304u;
constexpr size_t kKeepEntries = 32;  // the folder keeps this many envelopes, newest first
constexpr uint32_t kMaxText = 4096;

uint64_t HashBytes(uint64_t h, const void* data, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

// A hash of the peaks eight bytes at a time, fast enough for tens of megabytes.
uint64_t HashWords(uint64_t h, const void* data, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x9e3779b97f4a7c15ull;
    h ^= h >> 29;
  }
  // The last 0 to 7 bytes. Data hashed in pieces therefore matches one pass over the whole only
  // when each piece but the last is a multiple of 8 bytes long; a block of 4096 peaks at 4 bytes
  // each is 16384.
  return HashBytes(h, p + i, n - i);
}

// A growing byte buffer for the header, and a cursor to read one back.
struct Writer {
  std::string bytes;
  template <typename T>
  void Put(T v) {
    bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  void PutText(const std::string& s) {
    Put(static_cast<uint32_t>(s.size()));
    bytes += s;
  }
};

struct Reader {
  const char* p;
  size_t left;
  // Once false it stays false, and a failed read gives a zero or empty value, so a run of reads
  // needs only one check at its end.
  bool ok = true;
  template <typename T>
  T Get() {
    T v{};
    if (left < sizeof v) {
      ok = false;
      return v;
    }
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    left -= sizeof v;
    return v;
  }
  std::string GetText() {
    uint32_t n = Get<uint32_t>();
    if (!ok || n > kMaxText || n > left) {
      ok = false;
      return {};
    }
    std::string s(p, n);
    p += n;
    left -= n;
    return s;
  }
};

std::string Header(const CacheKey& key, const std::vector<AudioTrack>& tracks, int64_t lengthMs, int64_t blocks,
                   int64_t damaged, int64_t framesPer1000s) {
  // Order and widths here must match the Get calls of ReadCachedEnvelope one for one.
  Writer w;
  w.bytes.append(kMagic, sizeof kMagic);
  w.Put(kVersion);
  w.Put(kByteOrder);
  w.Put(key.size);
  w.Put(key.mtimeSec);
  w.Put(key.mtimeNsec);
  w.Put(static_cast<int32_t>(key.track));
  w.PutText(key.path);
  w.Put(static_cast<uint32_t>(tracks.size()));
  for (const AudioTrack& t : tracks) {
    w.Put(static_cast<int32_t>(t.ordinal));
    w.Put(static_cast<int32_t>(t.channels));
    w.Put(static_cast<int32_t>(t.sampleRate));
    w.PutText(t.codec);
    w.PutText(t.language);
  }
  w.Put(lengthMs);
  w.Put(blocks);
  w.Put(damaged);
  w.Put(framesPer1000s);
  return w.bytes;
}

bool ReadAll(int fd, void* data, size_t n) {
  char* p = static_cast<char*>(data);
  while (n > 0) {
    ssize_t r = read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    // An end of file before n bytes counts as a failure, so a short file is not taken for a whole
    // one.
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool WriteAll(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t r = write(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// Removes the oldest envelopes beyond the ones the folder keeps.
void TrimFolder(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::pair<int64_t, std::string>> entries;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // CachePath's names are 16 hex digits and .env, 20 characters; temporary files, with .part
    // behind, are longer and are left alone.
    if (name.size() != 20 || name.compare(16, 4, ".env") != 0) continue;
    struct stat st;
    std::string path = dir + "/" + name;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid())
      entries.emplace_back(static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, path);
  }
  closedir(d);
  if (entries.size() <= kKeepEntries) return;
  // By time of last writing: reading an entry does not renew it.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = kKeepEntries; i < entries.size(); ++i) unlink(entries[i].second.c_str());
}

bool MakeFolder(const std::string& dir) {
  // The folder and its parents, private to the user.
  for (size_t slash = 1; slash != std::string::npos;) {
    slash = dir.find('/', slash + 1);
    // On the last round slash is npos and part is the whole path: /a/b makes /a, then /a/b.
    std::string part = dir.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool KeyOfFile(const std::string& path, int track, CacheKey* key) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Links and relative paths to one file resolve to one key; if that fails the path is used as
  // given.
  char* real = realpath(path.c_str(), nullptr);
  key->path = real ? real : path;
  std::free(real);
  key->size = static_cast<uint64_t>(st.st_size);
  key->mtimeSec = st.st_mtim.tv_sec;
  key->mtimeNsec = st.st_mtim.tv_nsec;
  key->track = track;
  return true;
}

// Empty when neither variable holds an absolute path; reading and writing the cache then both
// return false.
std::string DefaultCacheDir() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/kirvo-ridaziz";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.cache/kirvo-ridaziz";
  return {};
}

std::string CachePath(const std::string& dir, const CacheKey& key) {
  // Two keys could share a hash, so the name alone proves nothing: the header holds the key
  // itself, and the reader compares it.
  uint64_t h = 0xcbf29ce484222325ull;
  h = HashBytes(h, key.path.data(), key.path.size());
  h = HashBytes(h, &key.size, sizeof key.size);
  h = HashBytes(h, &key.mtimeSec, sizeof key.mtimeSec);
  h = HashBytes(h, &key.mtimeNsec, sizeof key.mtimeNsec);
  h = HashBytes(h, &key.track, sizeof key.track);
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.env", static_cast<unsigned long long>(h));
  return dir + "/" + name;
}

bool ReadCachedEnvelope(const std::string& dir, const CacheKey& key, CachedEnvelope* out) {
  if (dir.empty()) return false;
  int fd = open(CachePath(dir, key).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid();
  // The header is small; read what can be one, then the peaks straight into place.
  std::string head(ok ? std::min<size_t>(static_cast<size_t>(st.st_size), 1u << 20) : 0, '\0');
  ok = ok && ReadAll(fd, head.data(), head.size());
  Reader r{head.data(), head.size()};
  if (ok) {
    char magic[8];
    for (char& c : magic) c = r.Get<char>();
    // The && chain also sets the order of the reads, so moving a test would shift the fields after
    // it.
    ok = std::memcmp(magic, kMagic, sizeof kMagic) == 0 && r.Get<uint32_t>() == kVersion &&
         r.Get<uint32_t>() == kByteOrder && r.Get<uint64_t>() == key.size && r.Get<int64_t>() == key.mtimeSec &&
         r.Get<int64_t>() == key.mtimeNsec && r.Get<int32_t>() == key.track && r.GetText() == key.path && r.ok;
  }
  std::vector<AudioTrack> tracks;
  int64_t lengthMs = 0, blocks = 0, damaged = 0, framesPer1000s = 0;
  if (ok) {
    uint32_t n = r.Get<uint32_t>();
    ok = r.ok && n <= 256;
    for (uint32_t i = 0; ok && i < n; ++i) {
      AudioTrack t;
      t.ordinal = r.Get<int32_t>();
      t.channels = r.Get<int32_t>();
      t.sampleRate = r.Get<int32_t>();
      t.codec = r.GetText();
      t.language = r.GetText();
      ok = r.ok;
      tracks.push_back(std::move(t));
    }
    lengthMs = r.Get<int64_t>();
    blocks = r.Get<int64_t>();
    damaged = r.Get<int64_t>();
    framesPer1000s = r.Get<int64_t>();
    // The same rounding as Make's, so that peakBytes is the size of the level 0 array the peaks
    // are read into; another block count could overrun it.
    ok = ok && r.ok && lengthMs >= 0 && blocks == std::max<int64_t>(1, (lengthMs + kBlockMs - 1) / kBlockMs);
  }
  size_t headerSize = head.size() - r.left;
  size_t peakBytes = ok ? static_cast<size_t>(blocks) * kBlockMs * sizeof(Peak) : 0;
  // 5000 ms is 2 blocks: 32768 bytes of peaks, then 8 of hash. A file cut short or grown longer
  // fails here, before an envelope is made for it.
  ok = ok && static_cast<uint64_t>(st.st_size) == headerSize + peakBytes + sizeof(uint64_t);
  std::unique_ptr<Envelope> envelope = ok ? Envelope::Make(lengthMs) : nullptr;
  uint64_t sum = 0;
  if (envelope) {
    // The first read may have run on into the peaks, so the position goes back to where the header
    // ends.
    ok = lseek(fd, static_cast<off_t>(headerSize), SEEK_SET) >= 0 &&
         ReadAll(fd, envelope->Level0().data(), peakBytes) && ReadAll(fd, &sum, sizeof sum);
  }
  close(fd);
  if (!ok || !envelope) return false;
  uint64_t h = HashWords(0xcbf29ce484222325ull, head.data(), headerSize);
  if (HashWords(h, envelope->Level0().data(), peakBytes) != sum) return false;
  // Only after the hash agrees. The file holds level 0 alone; Publish rebuilds the coarser levels.
  for (int64_t b = 0; b < envelope->BlockCount(); ++b) envelope->Publish(b);
  out->envelope = std::move(envelope);
  out->tracks = std::move(tracks);
  out->damaged = damaged;
  out->framesPer1000s = framesPer1000s;
  return true;
}

bool WriteCachedEnvelope(const std::string& dir, const CacheKey& key, const Envelope& envelope,
                         const std::vector<AudioTrack>& tracks, int64_t damaged, int64_t framesPer1000s) {
  if (dir.empty() || !MakeFolder(dir)) return false;
  // The file has no mark for unpublished blocks, and reading would give them back as published.
  for (int64_t b = 0; b < envelope.BlockCount(); ++b)
    if (!envelope.IsPublished(b)) return false;
  std::string target = CachePath(dir, key);
  // Process number and address keep two writers at work at once apart; O_EXCL refuses a name
  // already there.
  std::string temp =
      target + ".part" + std::to_string(getpid()) + "-" + std::to_string(reinterpret_cast<uintptr_t>(&envelope));
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  std::string head = Header(key, tracks, envelope.LengthMs(), envelope.BlockCount(), damaged, framesPer1000s);
  uint64_t h = HashWords(0xcbf29ce484222325ull, head.data(), head.size());
  bool ok = WriteAll(fd, head.data(), head.size());
  for (int64_t b = 0; ok && b < envelope.BlockCount(); ++b) {
    std::span<const Peak> block = envelope.Block0(b);
    h = HashWords(h, block.data(), block.size_bytes());
    ok = WriteAll(fd, block.data(), block.size_bytes());
  }
  // The hash runs over the blocks one after another, as the reader's over the whole.
  ok = ok && WriteAll(fd, &h, sizeof h);
  ok = close(fd) == 0 && ok;
  // A reader finds the old entry or the whole new one under the name, not a half-written one.
  if (ok) ok = rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  TrimFolder(dir);
  return true;
}

}  // namespace sound
