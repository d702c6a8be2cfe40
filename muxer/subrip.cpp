// Reading a SubRip file with the editor's readers and handing its entries on as
// milliseconds and UTF-8.
#include "muxer/subrip.h"

#include "encoding/codepage.h"
#include "formats/file_text.h"
#include "formats/reading.h"
#include "formats/subrip.h"
#include "formats/subtitle_format.h"
#include "formats/text_lines.h"
#include "timetext/time_text.h"

namespace muxer {

namespace {

struct Collected {
  const subfiles::Encoding* encoding;
  std::vector<SubEntry>* entries;
};

void Collect(void* context, const subfiles::EntryTexts& entry) {
  auto* c = static_cast<Collected*>(context);
  SubEntry e;
  e.startMs = entries::TimeTextMilliseconds(entry.start());
  e.endMs = entries::TimeTextMilliseconds(entry.end());
  // libass wants UTF-8 and the lines apart with LF; they are the lines the editor
  // saves and its preview shows.
  e.text = subfiles::ToUtf8(subfiles::JoinedTextLines(entry.text()), *c->encoding);
  c->entries->push_back(std::move(e));
}

}  // namespace

SubRipResult ParseSubRip(std::string_view bytes) {
  SubRipResult r;
  const subfiles::Encoding encoding = subfiles::FileEncoding(bytes, true, plat::CodePageEncoding());
  r.encoding = encoding.label;
  const std::string text = subfiles::FileTextOfBytes(bytes, encoding);
  subfiles::TextReader reader;
  subfiles::OpenMemoryReader(&reader, text.data(), text.size());
  Collected sink{&encoding, &r.entries};
  // The frame rate serves MicroDVD only.
  const subfiles::ReadOutcome outcome =
      subfiles::ReadEntries(&reader, subfiles::subrip::kFormat, 1, encoding.rules, Collect, &sink);
  subfiles::CloseTextReader(&reader);
  r.skipped = outcome.skipped;
  r.firstSkippedLine = outcome.firstSkippedLine;
  r.cut = outcome.cut;
  if (!outcome.complete) {
    r.failedLine = outcome.stoppedLine;
    r.entries.clear();
    return r;
  }
  r.ok = !r.entries.empty();
  // No block read, one passed over: that is where the file is not SubRip.
  if (!r.ok) r.failedLine = r.firstSkippedLine;
  return r;
}

}  // namespace muxer
