// The WebVTT reader on any file contents: a text read as a document writes back as
// the same bytes, and its cues make entries as every reader's must.
#include <cstdlib>
#include <string_view>

#include "formats/webvtt.h"
#include "tests/formats/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  subfiles::webvtt::Document doc;
  subfiles::webvtt::ReadReport report;
  if (subfiles::webvtt::ReadDocument(text, &doc, &report) && subfiles::webvtt::WriteDocument(doc) != text) std::abort();
  const subfiles::CharRules rules = size > 1 ? subfiles_fuzz::RulesOf(data[1]) : subfiles::CharRules::Utf8;
  const subfiles::ReadOutcome out = subfiles::webvtt::ReadEntries(text, rules, subfiles_fuzz::CheckEntry, nullptr);
  if (out.entries != report.cues || out.skipped != report.unreadable) std::abort();
  return 0;
}
