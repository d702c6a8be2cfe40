// The text holder that the reader steps fill.
//
// A subtitle text is cut at 2047 bytes (TextHolder): what does not fit whole is left
// out, the rest of the entry is still read. A zero byte ends a line for the reader
// steps, as in a C string. The limits of the digit fields and times are in
// line_scan.h.
#include "formats/reading.h"

#include <cstring>

namespace subfiles {

namespace {

void PutBytes(TextHolder* h, const char* bytes, std::size_t n) {
  std::memcpy(h->text + h->length, bytes, n);
  h->length += static_cast<int>(n);
  h->text[h->length] = '\0';
}

}  // namespace

// ---- Text holder ---------------------------------------------------------------

void ClearText(TextHolder* h) {
  h->length = 0;
  h->full = false;
  h->text[0] = '\0';
}

void AppendLineText(TextHolder* h, std::string_view bytes, bool pipeBreaks) {
  if (h->full || bytes.empty()) return;
  const std::size_t room = static_cast<std::size_t>(kTextHolderSize - 1 - h->length);
  bool pipes = pipeBreaks && std::memchr(bytes.data(), '|', bytes.size()) != nullptr;
  if (!pipes && bytes.size() <= room) {
    PutBytes(h, bytes.data(), bytes.size());
    return;
  }
  // In UTF-8 a '|' byte is always a character of its own, so while the whole line
  // fits the bars can be replaced without looking at characters.
  if (pipes && bytes.size() * 2 <= room && h->rules == CharRules::Utf8) {
    char* out = h->text + h->length;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    for (;;) {
      const char* bar = static_cast<const char*>(std::memchr(p, '|', static_cast<std::size_t>(end - p)));
      const char* stop = bar != nullptr ? bar : end;
      std::memcpy(out, p, static_cast<std::size_t>(stop - p));
      out += stop - p;
      if (bar == nullptr) break;
      *out++ = '\r';
      *out++ = '\n';
      p = bar + 1;
    }
    h->length = static_cast<int>(out - h->text);
    *out = '\0';
    return;
  }
  // Character by character: a '|' of its own becomes CR LF, and the text stops at
  // the first character that does not fit whole.
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t len = CharLength(h->rules, bytes, i);
    const std::size_t left = static_cast<std::size_t>(kTextHolderSize - 1 - h->length);
    if (pipes && len == 1 && bytes[i] == '|') {
      if (left < 2) {
        h->full = true;
        return;
      }
      PutBytes(h, "\r\n", 2);
    } else {
      if (left < len) {
        h->full = true;
        return;
      }
      PutBytes(h, bytes.data() + i, len);
    }
    i += len;
  }
}

void AppendLineBreak(TextHolder* h) {
  if (h->full) return;
  if (kTextHolderSize - 1 - h->length < 2) {
    h->full = true;
    return;
  }
  PutBytes(h, "\r\n", 2);
}

}  // namespace subfiles
