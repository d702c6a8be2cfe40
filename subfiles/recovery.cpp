// The recovery file's format, its folder and locks, and the thread that writes it.
#include "subfiles/recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>

#include "subfiles/replace_file.h"

namespace subfiles {

namespace {

// "KIRVOREC", format 1, then: file name, encoding (each a 32-bit length and its
// bytes), a 64-bit row count, each row as three 32-bit cell lengths and the cells'
// bytes, and last a 64-bit FNV-1a checksum of everything before it. Little-endian.
constexpr char kMagic[8] = {'K', 'I', 'R', 'V', 'O', 'R', 'E', 'C'};
constexpr std::uint32_t kFormat = 1;
constexpr const char* kExtension = ".krr";
constexpr const char* kLockExtension = ".lock";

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

bool WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// ---- This editor's place in the folder ----------------------------------------

struct Place {
  std::string folder;
  std::string name;  // the file name without extension
  int lockFd = -1;
  std::string orphanName;
  int orphanLockFd = -1;
};

Place& P() {
  static Place p;
  return p;
}

std::string PathOf(const std::string& name, const char* ext) { return P().folder + "/" + name + ext; }

// Takes the lock of a name; -1 when another editor holds it.
int LockName(const std::string& name) {
  const int fd = ::open(PathOf(name, kLockExtension).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void Unlock(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

bool MakeFolders(const std::string& folder) {
  for (std::size_t i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && folder[i] != '/') continue;
    const std::string part = folder.substr(0, i);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
      if (image) {
        WriteRecoveryFile(target, *image);
      } else if (remove) {
        ::unlink(target.c_str());
      }
      image.reset();
      lock.lock();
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

bool WriteRecoveryFile(const std::string& path, const RecoveryImage& image) {
  const std::string bytes = EncodeRecoveryImage(image);
  ReplaceFile file;
  if (!BeginReplaceFile(path, &file)) return false;
  if (::fchmod(file.fd, 0600) != 0 || !WriteAll(file.fd, bytes.data(), bytes.size())) {
    AbortReplaceFile(&file);
    return false;
  }
  return CommitReplaceFile(&file);
}

bool ReadRecoveryFile(const std::string& path, RecoveryImage* image) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  std::string bytes;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      if (n < 0) return false;
      break;
    }
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  return DecodeRecoveryImage(bytes, image);
}

std::string DefaultRecoveryFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/kirvo-ridaziz";
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] ? home : ".") + "/.local/state/kirvo-ridaziz";
}

bool OpenRecovery(const std::string& folder) {
  CloseRecovery(true);
  Place& p = P();
  if (folder.empty() || !MakeFolders(folder)) return false;
  p.folder = folder;
  // The process id and the time keep two editors, and a restarted one, apart.
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  p.name = "recovery-" + std::to_string(::getpid()) + "-" + std::to_string(now.tv_sec) + "-" +
           std::to_string(now.tv_nsec);
  p.lockFd = LockName(p.name);
  if (p.lockFd < 0) {
    p.folder.clear();
    return false;
  }
  Writer& w = W();
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.path = PathOf(p.name, kExtension);
  }
  w.Start();
  return true;
}

bool RecoveryOpen() { return P().lockFd >= 0; }

std::string RecoveryFilePath() { return RecoveryOpen() ? PathOf(P().name, kExtension) : std::string(); }

bool FindOrphanRecovery(RecoveryImage* image) {
  Place& p = P();
  ReleaseOrphanRecovery();
  if (!RecoveryOpen()) return false;
  DIR* dir = ::opendir(p.folder.c_str());
  if (!dir) return false;
  // The newest whole file that nobody holds.
  std::string best;
  struct timespec bestTime{};
  const std::size_t extLength = std::strlen(kExtension);
  while (const struct dirent* e = ::readdir(dir)) {
    const std::string file = e->d_name;
    if (file.size() <= extLength || file.compare(file.size() - extLength, extLength, kExtension) != 0) continue;
    const std::string name = file.substr(0, file.size() - extLength);
    if (name == p.name) continue;
    struct stat st;
    if (::stat(PathOf(name, kExtension).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const bool newer = best.empty() || st.st_mtim.tv_sec > bestTime.tv_sec ||
                       (st.st_mtim.tv_sec == bestTime.tv_sec && st.st_mtim.tv_nsec > bestTime.tv_nsec);
    if (!newer) continue;
    const int fd = LockName(name);
    if (fd < 0) continue;  // its editor still runs
    RecoveryImage candidate;
    if (!ReadRecoveryFile(PathOf(name, kExtension), &candidate)) {
      ::close(fd);
      continue;
    }
    Unlock(&p.orphanLockFd);
    p.orphanLockFd = fd;
    best = name;
    bestTime = st.st_mtim;
    *image = std::move(candidate);
  }
  ::closedir(dir);
  p.orphanName = best;
  return !best.empty();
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

void ReleaseOrphanRecovery() {
  Place& p = P();
  Unlock(&p.orphanLockFd);
  p.orphanName.clear();
}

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

void FlushRecovery() {
  if (W().thread.joinable()) W().Flush();
}

void CloseRecovery(bool keepFile) {
  Place& p = P();
  ReleaseOrphanRecovery();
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
