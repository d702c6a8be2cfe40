/*
 * Converts text between UTF-8 and the process's code page, and measures code page characters so
 * that text can be stepped through without splitting one. The code page name is read once, on
 * first use, and every later call relies on that answer. When it names UTF-8, iconv stays out of
 * it: text passes through, with malformed bytes marked only on the way to UTF-8. Otherwise both
 * directions share one iconv loop, which asks the length functions how much to skip where the
 * input does not convert.
 */
#include "platform/codepage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace plat {

namespace {

std::string ReadCodePageName() {
  if (const char* env = std::getenv("KIRVO_CODEPAGE"); env && *env) return env;
  std::string name = "UTF-8";
  // The empty name takes the locale from the environment, so the answer does not depend on an
  // earlier setlocale call.
  if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
    const char* cs = nl_langinfo_l(CODESET, loc);
    // The C locale names plain ASCII: that states no preference, so UTF-8 serves.
    if (cs && *cs && std::strcmp(cs, "ANSI_X3.4-1968") != 0 && std::strcmp(cs, "ASCII") != 0) name = cs;
    // The name was copied into a string above, since the locale's own text may not outlive it.
    freelocale(loc);
  }
  return name;
}

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

std::size_t Utf8Length(std::string_view t, std::size_t i);

// Converts with iconv; input that does not convert becomes '?' (one input
// character of the source encoding skipped each time).
std::string Convert(std::string_view in, const char* to, const char* from, bool fromUtf8) {
  iconv_t cd = iconv_open(to, from);
  // A code page name unknown to iconv gives the bytes back unconverted.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  while (srcLeft > 0) {
    // Even when it fails, iconv moves src and dst past what it did convert, so the next round
    // starts at the offending character.
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      std::size_t used = static_cast<std::size_t>(dst - out.data());
      out.resize(out.size() * 2);
      // The resize may have moved the buffer, so dst is rebuilt from its offset.
      dst = out.data() + used;
      dstLeft = out.size() - used;
      continue;
    }
    // EILSEQ or EINVAL: replace one character.
    std::size_t skip = fromUtf8 ? Utf8Length(std::string_view(src, srcLeft), 0)
                                : CharLengthAt(std::string_view(src, srcLeft), 0);
    // Skipping nothing would repeat the same failure forever.
    if (skip == 0 || skip > srcLeft) skip = srcLeft;
    src += skip;
    srcLeft -= skip;
    if (dstLeft < 1) {
      std::size_t used = static_cast<std::size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
    }
    *dst++ = '?';
    --dstLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // A stateful encoding such as ISO-2022-JP may need a closing shift sequence, which iconv writes
  // only on this call.
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out.resize(static_cast<std::size_t>(dst - out.data()));
  iconv_close(cd);
  return out;
}

// Needs i inside the text. E3 81 82 gives 3, but a cut-off E3 81 gives 1, as ASCII does; callers
// tell them apart by the byte's high bit.
std::size_t Utf8Length(std::string_view t, std::size_t i) {
  const auto b = static_cast<unsigned char>(t[i]);
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (n <= 1) return 1;
  if (i + n > t.size()) return 1;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(t[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

bool IsShiftJisFamily(const std::string& n) {
  return SameName(n, "CP932") || SameName(n, "SHIFT_JIS") || SameName(n, "SJIS") || SameName(n, "SHIFT-JIS") ||
         SameName(n, "WINDOWS-31J") || SameName(n, "MS_KANJI");
}

}  // namespace

const std::string& CodePageName() {
  static const std::string name = ReadCodePageName();
  return name;
}

bool CodePageIsUtf8() {
  static const bool utf8 = SameName(CodePageName(), "UTF-8") || SameName(CodePageName(), "UTF8");
  return utf8;
}

std::string CodePageToUtf8(std::string_view bytes) {
  if (CodePageIsUtf8()) {
    // Keep valid UTF-8, mark the rest.
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
      std::size_t n = Utf8Length(bytes, i);
      if (n == 1 && static_cast<unsigned char>(bytes[i]) >= 0x80)
        out.push_back('?');
      else
        out.append(bytes.substr(i, n));
      i += n;
    }
    return out;
  }
  return Convert(bytes, "UTF-8", CodePageName().c_str(), false);
}

std::string Utf8ToCodePage(std::string_view utf8) {
  if (CodePageIsUtf8()) return std::string(utf8);
  return Convert(utf8, CodePageName().c_str(), "UTF-8", true);
}

// The pointer stays valid because entries are never erased and a rehash does not move them. Under
// UTF-8 it is the argument itself, so its lifetime is the caller's.
const char* Lit(const char* utf8) {
  if (CodePageIsUtf8()) return utf8;
  static std::mutex mutex;
  static std::unordered_map<std::string, std::string> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(utf8);
  if (it == cache.end()) it = cache.emplace(utf8, Utf8ToCodePage(utf8)).first;
  return it->second.c_str();
}

// Gives 0 only at or past the end, so a loop advancing by the result always moves on.
std::size_t CharLengthAt(std::string_view text, std::size_t i) {
  if (i >= text.size()) return 0;
  if (CodePageIsUtf8()) return Utf8Length(text, i);
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) return 1;
  static const bool shiftJis = IsShiftJisFamily(CodePageName());
  if (shiftJis) {
    // Bytes between the two ranges, such as half-width katakana B1, stand alone.
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (!lead || i + 1 >= text.size()) return 1;
    const auto t = static_cast<unsigned char>(text[i + 1]);
    // 83 5C counts as 2, so its second byte is not mistaken for a backslash; 83 20 counts as 1,
    // leaving the space to be seen.
    return (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC) ? 2 : 1;
  }
  // Other code pages: the shortest prefix that converts as one character.
  for (std::size_t n = 1; n <= 4 && i + n <= text.size(); ++n) {
    iconv_t cd = iconv_open("UTF-32LE", CodePageName().c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return 1;
    char* src = const_cast<char*>(text.data() + i);
    std::size_t srcLeft = n;
    char buf[16];
    char* dst = buf;
    std::size_t dstLeft = sizeof buf;
    std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    // In EUC-JP, A4 A2 fails as incomplete at n = 1 and converts at n = 2.
    if (r != static_cast<std::size_t>(-1) && srcLeft == 0) return n;
  }
  return 1;
}

}  // namespace plat
