// Reading and writing the text streams of subtitle files.
#include "formats/text_stream.h"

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

#include "formats/line_scan.h"

namespace subfiles {

namespace {

// Large reads and writes keep the system calls few; a 70 MB file takes about 70 of
// them. Read blocks and write buffers are of one size, so that they can be swapped
// with a worker's.
constexpr std::size_t kBlockSize = 1u << 20;

// A file this large or larger is read ahead, a block at a time, on a thread of its
// own: the copy out of the page cache then overlaps the work on the block before.
constexpr off_t kReadAheadFrom = off_t{4} << 20;

// One read of up to a block: bytes, 0 at the end, -1 on a failure.
ssize_t ReadBlock(int fd, char* block) {
  for (;;) {
    const ssize_t got = ::read(fd, block, kBlockSize);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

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

// One job at a time on a block of its own, on its thread: a read into the block, or
// a write of its first `size` bytes. The owner swaps blocks with it between jobs.
struct BlockWorker {
  int fd;
  bool reads;
  std::unique_ptr<char[]> block{new char[kBlockSize]};
  std::size_t size = 0;
  ssize_t result = 0;  // of the last job: bytes read or written, -1 on a failure
  bool busy = false;
  bool stop = false;
  std::mutex mutex;
  std::condition_variable changed;
  std::thread thread;

  BlockWorker(int file, bool reading) : fd(file), reads(reading) {}
  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return busy || stop; });
      if (!busy) return;
      lock.unlock();
      const ssize_t done = reads ? ReadBlock(fd, block.get()) : Write();
      lock.lock();
      result = done;
      busy = false;
      changed.notify_all();
    }
  }
  // A write job: the block's first `size` bytes; then, every kWriteBackEvery bytes,
  // the system is asked to start writing what came before to the disk, so that the
  // fsync at the end finds little left to write.
  ssize_t Write() {
    if (!WriteAll(fd, block.get(), size)) return -1;
    written += size;
#if defined(SYNC_FILE_RANGE_WRITE)
    if (written - writtenBack >= kWriteBackEvery) {
      (void)::sync_file_range(fd, start + static_cast<off_t>(writtenBack), static_cast<off_t>(written - writtenBack),
                              SYNC_FILE_RANGE_WRITE);
      writtenBack = written;
    }
#endif
    return static_cast<ssize_t>(size);
  }
  static constexpr std::size_t kWriteBackEvery = std::size_t{8} << 20;
  off_t start = 0;  // where the file stood when the worker began
  std::size_t written = 0;
  std::size_t writtenBack = 0;
  // Waits for the job under way; its result.
  ssize_t Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return !busy; });
    return result;
  }
  // Between jobs: the owner's block for the worker's.
  void Swap(char** owners) {
    char* mine = block.release();
    block.reset(*owners);
    *owners = mine;
  }
  // Starts the next job (a write of n bytes of the block).
  void Begin(std::size_t n) {
    const std::lock_guard<std::mutex> lock(mutex);
    size = n;
    busy = true;
    changed.notify_all();
  }
};

void BlockWorkerEnd::operator()(BlockWorker* w) const {
  {
    const std::lock_guard<std::mutex> lock(w->mutex);
    w->stop = true;
    w->changed.notify_all();
  }
  w->thread.join();  // a job under way finishes first
  delete w;
}

namespace {

// A worker on its thread where another processor can run it; null otherwise.
std::unique_ptr<BlockWorker, BlockWorkerEnd> StartWorker(int fd, bool reads) {
  if (std::thread::hardware_concurrency() < 2) return nullptr;
  auto w = std::make_unique<BlockWorker>(fd, reads);
  if (!reads) w->start = std::max<off_t>(0, ::lseek(fd, 0, SEEK_CUR));
  try {
    w->thread = std::thread(&BlockWorker::Run, w.get());
  } catch (const std::system_error&) {
    return nullptr;
  }
  return std::unique_ptr<BlockWorker, BlockWorkerEnd>(w.release());
}

// Starts reading ahead when the file is large enough; the next read is then under way.
void StartReadAhead(TextReader* r) {
  struct stat st;
  if (::fstat(r->fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kReadAheadFrom) return;
  r->ahead = StartWorker(r->fd, true);
  if (r->ahead) r->ahead->Begin(0);
}

bool Refill(TextReader* r) {
  if (r->atEnd || r->fd < 0) {
    r->atEnd = true;
    return false;
  }
  ssize_t got;
  if (r->ahead) {
    got = r->ahead->Wait();
    if (got > 0) {
      r->ahead->Swap(&r->block);
      r->ahead->Begin(0);
    }
  } else {
    got = ReadBlock(r->fd, r->block);
    // The first whole block of a large file: from here on, reads go ahead.
    if (got == static_cast<ssize_t>(kBlockSize)) StartReadAhead(r);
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

}  // namespace

bool OpenTextReader(TextReader* r, const std::string& path) {
  *r = TextReader{};
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
#ifdef POSIX_FADV_SEQUENTIAL
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  r->fd = fd;
  r->block = new char[kBlockSize];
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

LineEnds LineEndsOfText(std::string_view text) {
  const std::size_t lf = text.find('\n');
  return lf == std::string_view::npos || (lf > 0 && text[lf - 1] == '\r') ? LineEnds::CrLf : LineEnds::Lf;
}

namespace {

// Writes out the full buffer: the first time here, and from then on, where another
// processor can do it, by a thread of its own while the next buffer fills.
void Spill(TextWriter* w) {
  if (w->behind) {
    // The write before must have succeeded; this buffer is written while the next fills.
    if (w->behind->Wait() < 0) {
      w->failed = true;
    } else {
      w->behind->Swap(&w->buffer);
      w->behind->Begin(w->used);
    }
  } else {
    if (!WriteAll(w->fd, w->buffer, w->used)) w->failed = true;
    if (!w->failed) w->behind = StartWorker(w->fd, false);
  }
  w->used = 0;
}

// Appends bytes to the buffer as they are.
void WriteBytes(TextWriter* w, std::string_view bytes) {
  while (!bytes.empty() && !w->failed) {
    if (w->used == kBlockSize) {
      Spill(w);
      continue;
    }
    const std::size_t chunk = std::min(bytes.size(), kBlockSize - w->used);
    std::memcpy(w->buffer + w->used, bytes.data(), chunk);
    w->used += chunk;
    bytes.remove_prefix(chunk);
  }
}

}  // namespace

void OpenTextWriter(TextWriter* w, int fd, FileForm form, LineEnds lineEnds) {
  *w = TextWriter{};
  w->fd = fd;
  w->buffer = new char[kBlockSize];
  w->form = form;
  w->lineEnds = lineEnds;
  WriteBytes(w, ByteOrderMark(form));
}

void WriteText(TextWriter* w, std::string_view text) {
  if (w->lineEnds == LineEnds::Lf) {
    if (w->form == FileForm::Utf16Le || w->form == FileForm::Utf16Be) {
      WriteBytes(w, EncodeUtf16(text, w->form == FileForm::Utf16Be));
    } else {
      WriteBytes(w, text);
    }
    return;
  }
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
    std::size_t room = kBlockSize - w->used;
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
  if (w->lineEnds == LineEnds::Lf) {
    // Each CR LF loses its CR; the text between them goes as it is.
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t from = 0; from < text.size();) {
      std::size_t crlf = text.find("\r\n", from);
      if (crlf == std::string_view::npos) crlf = text.size();
      lines.append(text, from, crlf - from);
      if (crlf == text.size()) break;
      lines.push_back('\n');
      from = crlf + 2;
    }
    text = lines;
    if (w->form == FileForm::Utf16Le || w->form == FileForm::Utf16Be) {
      WriteBytes(w, EncodeUtf16(text, w->form == FileForm::Utf16Be));
    } else {
      WriteBytes(w, text);
    }
    return;
  }
  if (w->form == FileForm::Utf16Le || w->form == FileForm::Utf16Be) {
    WriteBytes(w, EncodeUtf16(text, w->form == FileForm::Utf16Be));
    return;
  }
  WriteBytes(w, text);
}

char* BeginDirect(TextWriter* w, std::size_t n) {
  static_assert(kDirectMost <= kBlockSize);
  if (kBlockSize - w->used < n) {
    if (w->failed) {
      w->used = 0;
    } else {
      Spill(w);
    }
  }
  return w->buffer + w->used;
}

bool FlushTextWriter(TextWriter* w) {
  // The write under way first: the bytes go to the file in order.
  if (w->behind && w->behind->Wait() < 0) w->failed = true;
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
