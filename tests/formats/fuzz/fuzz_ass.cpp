// The ASS/SSA reader on any file contents: a script read as a document writes back
// as the same bytes, and its Dialogue lines make entries as every reader's must.
#include <cstdlib>
#include <string_view>

#include "formats/ass.h"
#include "tests/formats/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  subfiles::ass::Document doc;
  subfiles::ass::ReadReport report;
  if (subfiles::ass::ReadDocument(text, &doc, &report) && subfiles::ass::WriteDocument(doc) != text) std::abort();
  const subfiles::CharRules rules = size > 1 ? subfiles_fuzz::RulesOf(data[1]) : subfiles::CharRules::Utf8;
  const subfiles::ReadOutcome out = subfiles::ass::ReadEntries(text, rules, subfiles_fuzz::CheckEntry, nullptr);
  if (out.entries != report.dialogues || out.skipped != report.unreadable) std::abort();
  return 0;
}
