// The recovery file's format, its folder and locks, and the thread that writes it.
#include "subfiles/recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "entries/table_encoding.h"
#include "formats/file_text.h"
#include "formats/text_stream.h"
#include "subfiles/replace_file.h"
#include "timetext/time_text.h"

namespace subfiles {

namespace {

// "KIRVOREC", format 1, then: file name, encoding (each a 32-bit length and its
// bytes), a 64-bit row count, each row as three 32-bit cell lengths and the cells'
// bytes, and last a 64-bit FNV-1a checksum of everything before it. Little-endian.
constexpr char kMagic[8] = {'K', 'I', 'R', 'V', 'O', 'R', 'E', 'C'};
constexpr std::uint32_t kFormat = 1;
// A format number above ours but below this is a newer editor's; one beyond it is
// damage.
constexpr std::uint32_t kFormatsToCome = 0x10000;
constexpr const char* kPrefix = "recovery-";
constexpr const char* kExtension = ".krr";
constexpr const char* kLockExtension = ".lock";
constexpr const char* kAsideExtension = ".damaged";

std::uint64_t Fnv1a(std::uint64_t h, const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    h ^= static_cast<unsigned char>(p[i]);
    h *= 0x100000001b3ull;
  }
  return h;
}
constexpr std::uint64_t kFnvStart = 0xcbf29ce484222325ull;

void PutU32(std::string* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}
void PutU64(std::string* out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}
void PutText(std::string* out, std::string_view t) {
  PutU32(out, static_cast<std::uint32_t>(t.size()));
  out->append(t);
}

struct Reader {
  std::string_view bytes;
  std::size_t at = 0;
  bool Take(std::size_t n, std::string_view* out) {
    if (bytes.size() - at < n) return false;
    *out = bytes.substr(at, n);
    at += n;
    return true;
  }
  bool U32(std::uint32_t* v) {
    std::string_view b;
    if (!Take(4, &b)) return false;
    *v = 0;
    for (int i = 3; i >= 0; --i) *v = (*v << 8) | static_cast<unsigned char>(b[i]);
    return true;
  }
  bool U64(std::uint64_t* v) {
    std::string_view b;
    if (!Take(8, &b)) return false;
    *v = 0;
    for (int i = 7; i >= 0; --i) *v = (*v << 8) | static_cast<unsigned char>(b[i]);
    return true;
  }
  bool Text(std::string* t) {
    std::uint32_t n = 0;
    std::string_view b;
    if (!U32(&n) || !Take(n, &b)) return false;
    t->assign(b);
    return true;
  }
};

// ---- This editor's place in the folder ----------------------------------------

struct Place {
  std::string folder;
  std::string name;  // the file name without extension
  int lockFd = -1;
  std::string orphanName;
  int orphanLockFd = -1;
  // The files this start has offered or found damaged: not offered again.
  std::vector<std::string> passed;
};

Place& P() {
  static Place p;
  return p;
}

std::string PathOf(const std::string& name, const char* ext) { return P().folder + "/" + name + ext; }

// Takes the lock of a name; -1 when another editor holds it. A lock file is only
// removed by the editor that holds its lock; one removed between our open and our
// lock is no longer the name's, so the lock is taken again on the file the name has
// now (else two editors could each hold "the" lock of one name).
int LockName(const std::string& name) {
  const std::string path = PathOf(name, kLockExtension);
  for (int attempt = 0; attempt < 16; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return -1;
    }
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      return fd;
    ::close(fd);
  }
  return -1;
}

void Unlock(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

// Makes the folders that are missing (each 0700) and looks at the last: it must be
// a folder of its own, not a link to one, owned by this user and writable by no one
// else, so that every file in it is this user's.
bool MakeTrustedFolder(const std::string& folder, RecoveryTrouble* trouble) {
  for (std::size_t i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && folder[i] != '/') continue;
    const std::string part = folder.substr(0, i);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      *trouble = {RecoveryTrouble::kCannotUse, errno};
      return false;
    }
  }
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0) {
    *trouble = {RecoveryTrouble::kCannotUse, errno};
  } else if (S_ISLNK(st.st_mode)) {
    *trouble = {RecoveryTrouble::kSymbolicLink, 0};
  } else if (!S_ISDIR(st.st_mode)) {
    *trouble = {RecoveryTrouble::kCannotUse, ENOTDIR};
  } else if (st.st_uid != ::geteuid()) {
    *trouble = {RecoveryTrouble::kNotOwned, 0};
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    *trouble = {RecoveryTrouble::kOpenToOthers, 0};
  } else {
    return true;
  }
  return false;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> out;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const struct dirent* e = ::readdir(dir)) out.emplace_back(e->d_name);
    ::closedir(dir);
  }
  return out;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// What editors that ended without a word leave beside their files: a lock file with
// no recovery file (one killed with nothing unsaved), and the temporary file of a
// write cut short (".recovery-….krr.XXXXXX", as the atomic replace names it). Each
// goes once its name's lock is ours, so nothing a running editor writes is touched.
void SweepLeftovers() {
  Place& p = P();
  const std::string lockTail = kLockExtension;
  const std::string tempHead = std::string(".") + kPrefix;
  const std::string tempMiddle = kExtension;
  std::vector<std::pair<std::string, std::string>> found;  // name, temporary file or ""
  for (const std::string& file : FolderEntries(p.folder)) {
    if (std::string_view(file).starts_with(kPrefix) && std::string_view(file).ends_with(lockTail)) {
      found.emplace_back(file.substr(0, file.size() - lockTail.size()), std::string());
    } else if (std::string_view(file).starts_with(tempHead) && file.size() > tempHead.size() + tempMiddle.size() + 7 &&
               file[file.size() - 7] == '.' &&
               std::string_view(file).substr(0, file.size() - 7).ends_with(tempMiddle)) {
      found.emplace_back(file.substr(1, file.size() - 8 - tempMiddle.size()), file);
    }
  }
  for (const auto& [name, temp] : found) {
    if (name == p.name) continue;
    if (temp.empty() && Exists(PathOf(name, kExtension))) continue;  // a file to offer keeps its lock
    const int fd = LockName(name);
    if (fd < 0) continue;  // its editor still runs
    if (!temp.empty()) ::unlink((p.folder + "/" + temp).c_str());
    if (!Exists(PathOf(name, kExtension))) ::unlink(PathOf(name, kLockExtension).c_str());
    ::close(fd);
  }
}

// Lets the orphan's lock go; with passed, this start does not offer it again.
void LetOrphanGo(bool passed) {
  Place& p = P();
  if (passed && !p.orphanName.empty()) p.passed.push_back(p.orphanName);
  Unlock(&p.orphanLockFd);
  p.orphanName.clear();
}

// ---- The writer thread --------------------------------------------------------

struct Writer {
  ~Writer() { Stop(); }
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  std::optional<RecoveryImage> pendingImage;
  bool pendingRemove = false;
  bool busy = false;
  int error = 0;  // the errno of the last request when it was not carried out
  bool stop = false;
  std::string path;
  std::thread thread;

  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return stop || pendingImage || pendingRemove; });
      if (!pendingImage && !pendingRemove) break;  // stopping with nothing left
      std::optional<RecoveryImage> image = std::move(pendingImage);
      pendingImage.reset();
      const bool remove = pendingRemove;
      pendingRemove = false;
      busy = true;
      const std::string target = path;
      lock.unlock();
      bool done = true;
      if (image) {
        done = WriteRecoveryFile(target, *image);
      } else if (remove) {
        done = ::unlink(target.c_str()) == 0 || errno == ENOENT;
      }
      const int why = done ? 0 : errno != 0 ? errno : EIO;
      image.reset();
      lock.lock();
      error = why;
      busy = false;
      idle.notify_all();
    }
  }
  void Start() {
    if (!thread.joinable()) thread = std::thread([this] { Run(); });
  }
  void Flush() {
    std::unique_lock<std::mutex> lock(mutex);
    idle.wait(lock, [this] { return !busy && !pendingImage && !pendingRemove; });
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
    stop = false;
  }
};

Writer& W() {
  static Writer w;
  return w;
}

}  // namespace

std::string EncodeRecoveryImage(const RecoveryImage& image) {
  std::string out(kMagic, sizeof kMagic);
  PutU32(&out, kFormat);
  PutText(&out, image.fileName);
  PutText(&out, image.encoding);
  const std::size_t rows = image.rows.Count();
  PutU64(&out, rows);
  for (std::size_t r = 0; r < rows; ++r) {
    for (int c = 1; c <= 3; ++c) PutU32(&out, static_cast<std::uint32_t>(image.rows.Cell(r, c).size()));
    for (int c = 1; c <= 3; ++c) out.append(image.rows.Cell(r, c));
  }
  PutU64(&out, Fnv1a(kFnvStart, out.data(), out.size()));
  return out;
}

bool DecodeRecoveryImage(std::string_view bytes, RecoveryImage* image) {
  if (bytes.size() < sizeof kMagic + 8 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
  const std::string_view body = bytes.substr(0, bytes.size() - 8);
  Reader sum{bytes, body.size()};
  std::uint64_t checksum = 0;
  if (!sum.U64(&checksum) || checksum != Fnv1a(kFnvStart, body.data(), body.size())) return false;
  Reader in{body, sizeof kMagic};
  std::uint32_t format = 0;
  std::uint64_t rows = 0;
  RecoveryImage out;
  if (!in.U32(&format) || format != kFormat || !in.Text(&out.fileName) || !in.Text(&out.encoding) || !in.U64(&rows))
    return false;
  // Each row takes at least its three lengths: a count beyond that is damage.
  if (rows > (body.size() - in.at) / 12) return false;
  out.rows.Reserve(static_cast<std::size_t>(rows), body.size() - in.at);
  for (std::uint64_t r = 0; r < rows; ++r) {
    std::uint32_t len[3];
    std::string_view cell[3];
    for (std::uint32_t& l : len)
      if (!in.U32(&l)) return false;
    for (int c = 0; c < 3; ++c)
      if (!in.Take(len[c], &cell[c])) return false;
    out.rows.Add({std::string_view(), cell[0], cell[1], cell[2]});
  }
  if (in.at != body.size()) return false;
  *image = std::move(out);
  return true;
}

namespace {

// A time cell as the editor, the readers and the time shift write them.
bool IsTableTime(std::string_view cell) {
  if (cell.size() >= static_cast<std::size_t>(entries::kTimeTextSize)) return false;
  for (char c : cell)
    if (!((c >= '0' && c <= '9') || c == ':' || c == '.' || c == '-')) return false;
  return true;
}

bool IsTableRow(std::string_view start, std::string_view end, std::string_view text) {
  return IsTableTime(start) && IsTableTime(end) && text.size() <= entries::kTextCellLimit;
}

bool IsTableFileName(const std::string& name) {
  return name.empty() || (name[0] == '/' && name.size() < PATH_MAX && name.find('\0') == std::string::npos);
}

}  // namespace

RecoveryRead SalvageRecoveryImage(std::string_view bytes, RecoveryImage* image) {
  *image = RecoveryImage{};
  Reader in{bytes, 0};
  std::string_view magic;
  std::uint32_t format = 0;
  if (!in.Take(sizeof kMagic, &magic) || std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0 || !in.U32(&format))
    return RecoveryRead::kUnreadable;
  if (format > kFormat && format < kFormatsToCome) return RecoveryRead::kNewerFormat;
  if (format != kFormat) return RecoveryRead::kUnreadable;
  RecoveryImage read;
  bool whole = DecodeRecoveryImage(bytes, &read);
  if (!whole) {
    // The rows the format still finds: up to the row count, or to the first row the
    // bytes do not hold whole (a checksum is too short to pass for one).
    std::uint64_t rows = 0;
    if (!in.Text(&read.fileName) || !in.Text(&read.encoding) || !in.U64(&rows)) return RecoveryRead::kUnreadable;
    for (std::uint64_t r = 0; r < rows; ++r) {
      std::uint32_t len[3];
      std::string_view cell[3];
      if (!in.U32(&len[0]) || !in.U32(&len[1]) || !in.U32(&len[2]) || !in.Take(len[0], &cell[0]) ||
          !in.Take(len[1], &cell[1]) || !in.Take(len[2], &cell[2]))
        break;
      read.rows.Add({std::string_view(), cell[0], cell[1], cell[2]});
    }
  }
  // As a table holds them: what follows a row that no table holds is not trusted.
  std::size_t kept = 0;
  while (kept < read.rows.Count() &&
         IsTableRow(read.rows.Cell(kept, 1), read.rows.Cell(kept, 2), read.rows.Cell(kept, 3)))
    ++kept;
  if (kept < read.rows.Count() || !IsTableFileName(read.fileName)) whole = false;
  if (whole) {
    *image = std::move(read);
    return RecoveryRead::kWhole;
  }
  if (kept == 0) return RecoveryRead::kUnreadable;
  image->encoding = read.encoding;
  for (std::size_t r = 0; r < kept; ++r)
    image->rows.Add({std::string_view(), read.rows.Cell(r, 1), read.rows.Cell(r, 2), read.rows.Cell(r, 3)});
  return RecoveryRead::kDamaged;
}

bool WriteRecoveryFile(const std::string& path, const RecoveryImage& image) {
  const std::string bytes = EncodeRecoveryImage(image);
  ReplaceFile file;
  if (!BeginReplaceFile(path, &file)) return false;
  if (::fchmod(file.fd, 0600) != 0 || !WriteAll(file.fd, bytes.data(), bytes.size())) {
    const int why = errno;
    AbortReplaceFile(&file);
    errno = why;
    return false;
  }
  return CommitReplaceFile(&file);
}

RecoveryRead SalvageRecoveryFile(const std::string& path, RecoveryImage* image) {
  // The bytes, the image read from them and the rows a restore makes of it, each
  // row with lengths and an address beside its cells: five bytes for each is room.
  constexpr std::uint64_t kMemoryPerByte = 5;
  std::string bytes;
  const ReadResult read = ReadWholeFile(path, &bytes, kMemoryPerByte);
  if (read != ReadResult::Read) {
    *image = RecoveryImage{};
    return read == ReadResult::TooLarge ? RecoveryRead::kTooLarge : RecoveryRead::kUnreadable;
  }
  return SalvageRecoveryImage(bytes, image);
}

bool ReadRecoveryFile(const std::string& path, RecoveryImage* image) {
  return SalvageRecoveryFile(path, image) == RecoveryRead::kWhole;
}

std::string DefaultRecoveryFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/kirvo-ridaziz";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/state/kirvo-ridaziz";
  // Without a usable HOME, the user's home as the system names it: never a folder
  // relative to wherever the editor was started.
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return std::string(found->pw_dir) + "/.local/state/kirvo-ridaziz";
  return std::string();
}

bool OpenRecovery(const std::string& folder, RecoveryTrouble* trouble) {
  CloseRecovery(true);
  Place& p = P();
  RecoveryTrouble ignored;
  if (!trouble) trouble = &ignored;
  *trouble = RecoveryTrouble{};
  if (folder.empty()) {
    *trouble = {RecoveryTrouble::kCannotUse, ENOENT};
    return false;
  }
  if (!MakeTrustedFolder(folder, trouble)) return false;
  p.folder = folder;
  // The process id and the time keep two editors, and a restarted one, apart.
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  p.name = kPrefix + std::to_string(::getpid()) + "-" + std::to_string(now.tv_sec) + "-" + std::to_string(now.tv_nsec);
  p.lockFd = LockName(p.name);
  if (p.lockFd < 0) {
    *trouble = {RecoveryTrouble::kCannotUse, errno != 0 ? errno : EIO};
    p.folder.clear();
    return false;
  }
  p.passed.clear();
  SweepLeftovers();
  Writer& w = W();
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.path = PathOf(p.name, kExtension);
    w.error = 0;
  }
  w.Start();
  return true;
}

bool RecoveryOpen() { return P().lockFd >= 0; }

std::string RecoveryFilePath() { return RecoveryOpen() ? PathOf(P().name, kExtension) : std::string(); }

bool FindOrphanRecovery(RecoveryImage* image, std::int64_t* writtenAt, RecoveryRead* read) {
  Place& p = P();
  LetOrphanGo(true);
  if (!RecoveryOpen()) return false;
  struct Candidate {
    std::string name;
    struct timespec time;
  };
  std::vector<Candidate> candidates;
  const std::string extension = kExtension;
  for (const std::string& file : FolderEntries(p.folder)) {
    if (!std::string_view(file).ends_with(extension)) continue;
    std::string name = file.substr(0, file.size() - extension.size());
    if (name.empty() || name == p.name || std::find(p.passed.begin(), p.passed.end(), name) != p.passed.end()) continue;
    // Only this user's own files: one that another user put here is not read.
    struct stat st;
    if (::lstat(PathOf(name, kExtension).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    candidates.push_back(Candidate{std::move(name), st.st_mtim});
  }
  // Newest first (the same time: by name, so that every start sees one order).
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.time.tv_sec != b.time.tv_sec) return a.time.tv_sec > b.time.tv_sec;
    if (a.time.tv_nsec != b.time.tv_nsec) return a.time.tv_nsec > b.time.tv_nsec;
    return a.name < b.name;
  });
  for (const Candidate& c : candidates) {
    const int fd = LockName(c.name);
    if (fd < 0) continue;  // its editor still runs
    const RecoveryRead got = SalvageRecoveryFile(PathOf(c.name, kExtension), image);
    p.orphanLockFd = fd;
    p.orphanName = c.name;
    if (writtenAt) *writtenAt = static_cast<std::int64_t>(c.time.tv_sec);
    if (read) *read = got;
    return true;
  }
  return false;
}

void AdoptOrphanRecovery() {
  Place& p = P();
  if (p.orphanName.empty()) return;
  FlushRecovery();
  ::unlink(PathOf(p.name, kExtension).c_str());
  ::unlink(PathOf(p.name, kLockExtension).c_str());
  Unlock(&p.lockFd);
  p.name = p.orphanName;
  p.lockFd = p.orphanLockFd;
  p.orphanLockFd = -1;
  p.orphanName.clear();
  std::lock_guard<std::mutex> lock(W().mutex);
  W().path = PathOf(p.name, kExtension);
}

std::string OrphanRecoveryPath() { return P().orphanName.empty() ? std::string() : PathOf(P().orphanName, kExtension); }

std::string SetOrphanAside() {
  Place& p = P();
  if (p.orphanName.empty()) return std::string();
  const std::string path = PathOf(p.orphanName, kExtension);
  const std::string aside = path + kAsideExtension;
  const bool moved = ::rename(path.c_str(), aside.c_str()) == 0;
  // With its file aside the name needs no lock file; one left there would keep it.
  if (moved) ::unlink(PathOf(p.orphanName, kLockExtension).c_str());
  LetOrphanGo(true);
  return moved ? aside : path;
}

void ReleaseOrphanRecovery() { LetOrphanGo(true); }

void WriteRecoveryLater(RecoveryImage image) {
  if (!RecoveryOpen()) return;
  Writer& w = W();
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.pendingImage = std::move(image);
    w.pendingRemove = false;
  }
  w.wake.notify_all();
}

void RemoveRecoveryLater() {
  if (!RecoveryOpen()) return;
  Writer& w = W();
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.pendingImage.reset();
    w.pendingRemove = true;
  }
  w.wake.notify_all();
}

bool RecoveryWriteFailed() { return RecoveryWriteError() != 0; }

int RecoveryWriteError() {
  std::lock_guard<std::mutex> lock(W().mutex);
  return W().error;
}

void FlushRecovery() {
  if (W().thread.joinable()) W().Flush();
}

void CloseRecovery(bool keepFile) {
  Place& p = P();
  LetOrphanGo(false);
  if (!RecoveryOpen()) return;
  if (!keepFile) RemoveRecoveryLater();
  W().Flush();
  W().Stop();
  // The lock file goes with a file that goes; a kept file keeps its (free) lock file.
  if (!keepFile) ::unlink(PathOf(p.name, kLockExtension).c_str());
  Unlock(&p.lockFd);
  p.folder.clear();
  p.name.clear();
}

}  // namespace subfiles
