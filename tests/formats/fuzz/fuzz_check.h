// Checks that every fuzz target makes of each entry the readers hand over.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/reading.h"
#include "formats/subtitle_format.h"

namespace subfiles_fuzz {

inline void CheckEntry(void*, const subfiles::EntryTexts& e) {
  const std::string_view start = e.start(), end = e.end(), text = e.text();
  // Time texts fit their 32-byte holders; texts are cut at 2047 bytes, never in the
  // middle of a CR LF; no text holds a zero byte, so each reads the same as a C
  // string.
  if (start.size() >= 32 || end.size() >= 32) std::abort();
  if (text.size() > 2047) std::abort();
  if (!text.empty() && text.back() == '\r') std::abort();
  for (std::string_view t : {start, end, text})
    if (t.find('\0') != std::string_view::npos) std::abort();
}

// The frame rate of the load: one of the list's values, chosen by the first byte.
inline std::int32_t FrameRateOf(std::uint8_t b) {
  static const std::int32_t rates[] = {15000, 20000, 23976, 23978, 24000, 25000, 29970, 29971, 30000};
  return rates[b % 9];
}

// The character rules of the text: those of an encoding of the list, chosen by the
// second byte.
inline subfiles::CharRules RulesOf(std::uint8_t b) {
  const auto& list = subfiles::StandardEncodings();
  return list[b % list.size()].rules;
}

inline void ReadAll(const subfiles::SubtitleFormat& format, const std::uint8_t* data, std::size_t size) {
  std::int32_t rate = size > 0 ? FrameRateOf(data[0]) : 29971;
  subfiles::CharRules rules = size > 1 ? RulesOf(data[1]) : subfiles::CharRules::Utf8;
  subfiles::TextReader r;
  subfiles::OpenMemoryReader(&r, reinterpret_cast<const char*>(data), size);
  subfiles::ReadOutcome out = subfiles::ReadEntries(&r, format, rate, rules, CheckEntry, nullptr);
  subfiles::CloseTextReader(&r);
  if (!out.complete && out.stoppedLine < 1) std::abort();
  if ((out.skipped > 0) != (out.firstSkippedLine > 0) || out.cut > out.entries || out.withTail > out.entries)
    std::abort();
}

}  // namespace subfiles_fuzz
