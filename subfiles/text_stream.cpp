// Reading and writing the text streams of subtitle files.
#include "subfiles/text_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "subfiles/line_scan.h"

namespace subfiles {

namespace {

// Large reads keep the system calls few; a 70 MB file takes about 70 of them.
constexpr std::size_t kReadBlockSize = 1u << 20;
constexpr std::size_t kWriteBufferSize = 1u << 20;

// A file this large or larger is read ahead, a block at a time, on a thread of its
// own: the copy out of the page cache then overlaps the work on the block before.
constexpr off_t kReadAheadFrom = off_t{4} << 20;

// One read of up to a block: bytes, 0 at the end, -1 on a failure.
ssize_t ReadBlock(int fd, char* block) {
  for (;;) {
    const ssize_t got = ::read(fd, block, kReadBlockSize);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

struct ReadAhead {
  int fd;
  std::unique_ptr<char[]> block{new char[kReadBlockSize]};  // being read into, then handed over
  std::mutex mutex;
  std::condition_variable changed;
  bool wanted = false;  // a read is asked for
  bool ready = false;   // its result is in
  bool stop = false;
  ssize_t got = 0;
  std::thread thread;

  explicit ReadAhead(int file) : fd(file) {}
  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return wanted || stop; });
      if (stop) return;
      lock.unlock();
      const ssize_t n = ReadBlock(fd, block.get());
      lock.lock();
      got = n;
      wanted = false;
      ready = true;
      changed.notify_all();
    }
  }
  void Ask() {
    const std::lock_guard<std::mutex> lock(mutex);
    wanted = true;
    changed.notify_all();
  }
  // The result of the read asked for; its block is swapped with *block.
  ssize_t Take(char** into) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return ready; });
    ready = false;
    char* filled = block.release();
    block.reset(*into);
    *into = filled;
    return got;
  }
};

void ReadAheadEnd::operator()(ReadAhead* a) const {
  {
    const std::lock_guard<std::mutex> lock(a->mutex);
    a->stop = true;
    a->changed.notify_all();
  }
  a->thread.join();  // a read under way finishes first
  delete a;
}

namespace {

// Starts reading ahead when the file is large enough and another processor can do it;
// the next read is then under way.
void StartReadAhead(TextReader* r) {
  struct stat st;
  if (std::thread::hardware_concurrency() < 2 || ::fstat(r->fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size < kReadAheadFrom)
    return;
  auto a = std::make_unique<ReadAhead>(r->fd);
  try {
    a->thread = std::thread(&ReadAhead::Run, a.get());
  } catch (const std::system_error&) {
    return;
  }
  r->ahead.reset(a.release());
  r->ahead->Ask();
}

bool Refill(TextReader* r) {
  if (r->atEnd || r->fd < 0) {
    r->atEnd = true;
    return false;
  }
  ssize_t got;
  if (r->ahead) {
    got = r->ahead->Take(&r->block);
    if (got > 0) r->ahead->Ask();
  } else {
    got = ReadBlock(r->fd, r->block);
    // The first whole block of a large file: from here on, reads go ahead.
    if (got == static_cast<ssize_t>(kReadBlockSize)) StartReadAhead(r);
  }
  if (got > 0) {
    r->pos = r->block;
    r->end = r->block + got;
    return true;
  }
  if (got < 0) r->failed = true;
  r->atEnd = true;
  r->pos = r->end = r->block;
  return false;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (put == 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

bool OpenTextReader(TextReader* r, const std::string& path) {
  *r = TextReader{};
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
#ifdef POSIX_FADV_SEQUENTIAL
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  r->fd = fd;
  r->block = new char[kReadBlockSize];
  r->pos = r->end = r->block;
  return true;
}

void OpenMemoryReader(TextReader* r, const char* data, std::size_t size) {
  *r = TextReader{};
  r->pos = data;
  r->end = data + size;
}

void CloseTextReader(TextReader* r) {
  r->ahead.reset();  // before the file it reads goes
  if (r->fd >= 0) ::close(r->fd);
  delete[] r->block;
  *r = TextReader{};
}

int ReadLine(TextReader* r, char* line) {
  constexpr int kLimit = kLineBufferSize - 1;
  r->lastLine = r->nextLine;
  int n = 0;
  int zeroAt = -1;
  while (n < kLimit) {
    if (r->pos == r->end && !Refill(r)) break;
    const char* p = r->pos;
    const char* e = r->end;
    if (e - p > kLimit - n) e = p + (kLimit - n);

    while (p < e) {
      // Sixteen bytes at a time where the processor has them (eight elsewhere, and
      // near the end), each piece copied as it is read, while none is below 0x1B:
      // LF, CR, 0x1A and the zero byte are (and so are a tab and the other control
      // bytes). The LF, or a CR right before it, ends the usual line there; any
      // other such byte is taken by itself below.
      int k = -1;
#if defined(__SSE2__)
      if (e - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + n), v);
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1A)), v);
        const auto marks = static_cast<unsigned>(_mm_movemask_epi8(low));
        if (marks == 0) {
          p += 16;
          n += 16;
          continue;
        }
        k = std::countr_zero(marks);
      }
#endif
      if (k < 0 && e - p >= 8) {
        const std::uint64_t v = scan::LoadWord(p);
        std::memcpy(line + n, &v, 8);
        const std::uint64_t low = scan::MarkBytesBelow(v, 0x1B);
        if (low == 0) {
          p += 8;
          n += 8;
          continue;
        }
        k = std::countr_zero(low) / 8;
      }
      if (k >= 0) {
        p += k;
        n += k;
        const char* lf = *p == '\n' ? p : *p == '\r' && e - p >= 2 && p[1] == '\n' ? p + 1 : nullptr;
        if (lf != nullptr) {
          line[n++] = '\n';
          r->pos = lf + 1;
          ++r->nextLine;
          goto done;
        }
      }
      // One byte: LF, CR, 0x1A and the zero byte are the only bytes below 0x1B that
      // need a look.
      unsigned char c = static_cast<unsigned char>(*p++);
      if (c > 0x1A) {
        line[n++] = static_cast<char>(c);
        continue;
      }
      if (c == '\r') continue;
      if (c == 0x1A) {  // the end of the data, for good
        r->atEnd = true;
        r->end = r->pos = p;
        goto done;
      }
      if (c == 0 && zeroAt < 0) zeroAt = n;
      line[n++] = static_cast<char>(c);
      if (c == '\n') {
        r->pos = p;
        ++r->nextLine;
        goto done;
      }
    }
    r->pos = p;
  }
done:
  line[n] = '\0';
  r->textLength = zeroAt < 0 ? n : zeroAt;
  return n;
}

bool IsBlankLine(std::string_view line) {
  for (char c : line) {
    if (c == '\n') return true;  // the LF ends the line
    if (c != ' ' && c != '\t') return false;
  }
  return true;
}

struct WriteBehind {
  int fd;
  std::unique_ptr<char[]> block{new char[kWriteBufferSize]};  // being written, or free
  std::size_t size = 0;
  std::mutex mutex;
  std::condition_variable changed;
  bool wanted = false;  // a write is asked for
  bool ok = true;       // every write so far succeeded
  bool stop = false;
  std::thread thread;

  explicit WriteBehind(int file) : fd(file) {}
  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return wanted || stop; });
      if (!wanted) return;
      lock.unlock();
      const bool written = WriteAll(fd, block.get(), size);
      lock.lock();
      ok = ok && written;
      wanted = false;
      changed.notify_all();
    }
  }
  // Waits for the write under way, then hands n bytes of *buffer over to be written
  // and gives back the buffer written before. False once a write has failed.
  bool Hand(char** buffer, std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return !wanted; });
    if (!ok) return false;
    char* free = block.release();
    block.reset(*buffer);
    *buffer = free;
    size = n;
    wanted = true;
    changed.notify_all();
    return true;
  }
  // Waits for the write under way; false when any write failed.
  bool Finish() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return !wanted; });
    return ok;
  }
};

void WriteBehindEnd::operator()(WriteBehind* b) const {
  {
    const std::lock_guard<std::mutex> lock(b->mutex);
    b->stop = true;
    b->changed.notify_all();
  }
  b->thread.join();  // a write under way finishes first
  delete b;
}

namespace {

// Writes out the full buffer: the first time here, and from then on, where another
// processor can do it, by a thread of its own while the next buffer fills.
void Spill(TextWriter* w) {
  if (w->behind) {
    if (!w->behind->Hand(&w->buffer, w->used)) w->failed = true;
  } else {
    if (!WriteAll(w->fd, w->buffer, w->used)) w->failed = true;
    if (!w->failed && std::thread::hardware_concurrency() >= 2) {
      auto b = std::make_unique<WriteBehind>(w->fd);
      try {
        b->thread = std::thread(&WriteBehind::Run, b.get());
        w->behind.reset(b.release());
      } catch (const std::system_error&) {
      }
    }
  }
  w->used = 0;
}

// Appends bytes to the buffer as they are.
void WriteBytes(TextWriter* w, std::string_view bytes) {
  while (!bytes.empty() && !w->failed) {
    if (w->used == kWriteBufferSize) {
      Spill(w);
      continue;
    }
    const std::size_t chunk = std::min(bytes.size(), kWriteBufferSize - w->used);
    std::memcpy(w->buffer + w->used, bytes.data(), chunk);
    w->used += chunk;
    bytes.remove_prefix(chunk);
  }
}

}  // namespace

void OpenTextWriter(TextWriter* w, int fd, FileForm form) {
  *w = TextWriter{};
  w->fd = fd;
  w->buffer = new char[kWriteBufferSize];
  w->form = form;
  WriteBytes(w, ByteOrderMark(form));
}

void WriteText(TextWriter* w, std::string_view text) {
  if (w->form == FileForm::Utf16Le || w->form == FileForm::Utf16Be) {
    std::string lines;
    for (char c : text) {
      if (c == '\n') lines.push_back('\r');
      lines.push_back(c);
    }
    WriteBytes(w, EncodeUtf16(lines, w->form == FileForm::Utf16Be));
    return;
  }
  // Straight into the buffer, in pieces that fit even if every byte were an LF.
  while (!text.empty() && !w->failed) {
    std::size_t room = kWriteBufferSize - w->used;
    if (room < 2) {
      Spill(w);
      continue;
    }
    std::size_t chunk = std::min(text.size(), room / 2);
    const char* p = text.data();
    const char* const e = p + chunk;
    char* out = w->buffer + w->used;
    while (p < e) {
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(e - p)));
      const char* stop = lf ? lf : e;
      std::memcpy(out, p, static_cast<std::size_t>(stop - p));
      out += stop - p;
      if (!lf) break;
      *out++ = '\r';
      *out++ = '\n';
      p = lf + 1;
    }
    w->used = static_cast<std::size_t>(out - w->buffer);
    text.remove_prefix(chunk);
  }
}

void WriteCrLfText(TextWriter* w, std::string_view text) {
  if (w->form == FileForm::Utf16Le || w->form == FileForm::Utf16Be) {
    WriteBytes(w, EncodeUtf16(text, w->form == FileForm::Utf16Be));
    return;
  }
  WriteBytes(w, text);
}

bool FlushTextWriter(TextWriter* w) {
  // The write under way first: the bytes go to the file in order.
  if (w->behind && !w->behind->Finish()) w->failed = true;
  if (!w->failed && w->used > 0) {
    if (!WriteAll(w->fd, w->buffer, w->used)) w->failed = true;
    w->used = 0;
  }
  return !w->failed;
}

void CloseTextWriter(TextWriter* w) {
  w->behind.reset();
  delete[] w->buffer;
  *w = TextWriter{};
}

}  // namespace subfiles
