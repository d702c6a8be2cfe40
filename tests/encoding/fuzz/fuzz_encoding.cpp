// Encoding detection, UTF-16 decoding and conversion of any bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "encoding/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // What detection finds is listed or can be held, and a plain one holds every byte.
  const std::optional<subfiles::Encoding> found = subfiles::DetectEncoding(bytes);
  const auto& list = subfiles::StandardEncodings();
  if (found && subfiles::FindEncoding(list, *found) < 0 && !subfiles::KeepsAscii(found->charset)) std::abort();
  if (found && found->form == subfiles::FileForm::Plain &&
      !subfiles::HoldsBytes(bytes.substr(0, subfiles::kEncodingSampleSize), *found,
                            bytes.size() >= subfiles::kEncodingSampleSize)) {
    std::abort();
  }

  // UTF-16 of any bytes decodes to valid UTF-8, which encodes back to as many units.
  for (bool big : {false, true}) {
    std::size_t bad = 0;
    const std::string utf8 = subfiles::DecodeUtf16(bytes, big, &bad);
    if (!subfiles::IsValidUtf8(utf8)) std::abort();
    if (bad == 0 && subfiles::EncodeUtf16(utf8, big) != bytes) std::abort();
  }

  // Converting into the encoding chosen by the first byte, and from there to UTF-8,
  // gives valid UTF-8 and whole characters; every '?' made was counted.
  if (size > 0) {
    const subfiles::Encoding& to = list[data[0] % list.size()];
    std::size_t replaced = 0;
    const std::string_view text = bytes.substr(1);
    const std::string held = subfiles::ConvertText(text, list[0], to, &replaced);
    auto marks = [](std::string_view s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '?')); };
    if (marks(held) > marks(text) + replaced) std::abort();
    if (!subfiles::IsValidUtf8(subfiles::ToUtf8(held, to))) std::abort();
    for (std::size_t i = 0; i < held.size();) {
      const std::size_t n = subfiles::CharLength(to.rules, held, i);
      if (n == 0 || i + n > held.size()) std::abort();
      i += n;
    }
  }
  return 0;
}
