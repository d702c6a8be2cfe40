// The program's code page: its name from KIRVO_CODEPAGE or the locale, and
// conversions between it and UTF-8 through the subtitle files' encoding library.
#include "encoding/codepage.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace plat {

namespace {

std::string LocaleCodePageName() {
  std::string name = "UTF-8";
  if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
    const char* cs = nl_langinfo_l(CODESET, loc);
    // The C locale names plain ASCII: that states no preference, so UTF-8 serves.
    if (cs && *cs && std::strcmp(cs, "ANSI_X3.4-1968") != 0 && std::strcmp(cs, "ASCII") != 0) name = cs;
    freelocale(loc);
  }
  return name;
}

std::string ReadCodePageName() {
  const char* env = std::getenv("KIRVO_CODEPAGE");
  const std::string name = env && *env ? env : LocaleCodePageName();
  // Texts are held as bytes that keep ASCII as it is; a code page that does not (or
  // that iconv does not know) would turn every text and message into noise.
  if (!subfiles::KeepsAscii(subfiles::EncodingOfCharset(name).charset)) {
    std::fprintf(stderr, "code page %s cannot serve (unknown, or ASCII changes in it): UTF-8 is used\n", name.c_str());
    return "UTF-8";
  }
  return name;
}

}  // namespace

const std::string& CodePageName() {
  static const std::string name = ReadCodePageName();
  return name;
}

const subfiles::Encoding& CodePageEncoding() {
  static const subfiles::Encoding encoding = subfiles::EncodingOfCharset(CodePageName());
  return encoding;
}

bool CodePageIsUtf8() { return CodePageEncoding().rules == subfiles::CharRules::Utf8; }

std::string CodePageToUtf8(std::string_view bytes) { return subfiles::ToUtf8(bytes, CodePageEncoding()); }

std::string Utf8ToCodePage(std::string_view utf8) {
  if (CodePageIsUtf8()) return std::string(utf8);
  std::size_t replaced = 0;
  return subfiles::ConvertText(utf8, subfiles::StandardEncodings()[0], CodePageEncoding(), &replaced);
}

const char* Lit(const char* utf8) {
  if (CodePageIsUtf8()) return utf8;
  static std::mutex mutex;
  static std::unordered_map<std::string, std::string> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(utf8);
  if (it == cache.end()) it = cache.emplace(utf8, Utf8ToCodePage(utf8)).first;
  return it->second.c_str();
}

std::size_t CharLengthAt(std::string_view text, std::size_t i) {
  return subfiles::CharLength(CodePageEncoding().rules, text, i);
}

}  // namespace plat
