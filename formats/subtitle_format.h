// The subtitle formats: one descriptor a format, defined in the format's own file,
// and the table of them that detection, loading, saving, the save chooser's filters
// and the 設定 menu read. Adding a format is its file and its row in the table
// (subtitle_format.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "encoding/encoding.h"
#include "formats/reading.h"
#include "formats/text_stream.h"

namespace subfiles {

// The first bytes of a file's text that detection looks at (a byte order mark left
// out, UTF-16 decoded), and where its first line ends: at the first LF, or at a CR
// whose LF is among the bytes too.
constexpr std::size_t kDetectionSize = 4096;
struct DetectionHead {
  std::string_view bytes;
  std::size_t lineEnd;
};

// What a load hands a format's reader besides the stream.
struct ReadSetup {
  std::int32_t frameRate = 0;         // of the frame-rate list: for a format that counts frames
  CharRules rules = CharRules::Utf8;  // of the text's encoding, by which a long text is cut
  // Where a format that keeps data of the file's own beside its entries (a header,
  // styles) puts it, for a save of the same format to write back; null: not kept.
  std::string* fileData = nullptr;
};

// What a save hands a format's writer besides the stream.
struct WriteSetup {
  std::int32_t frameRate = 0;  // of the frame-rate list: for a format that counts frames
  std::string_view fileData;   // what a read of this format kept of the table's file
};

struct SubtitleFormat {
  std::string_view name;        // the 設定 item: "MicroDVD"
  std::string_view filterText;  // the save chooser's filter: "MicroDVD (*.sub)"
  // Names ending so are this format's (written in small letters; a dropped file's
  // name may have them in small letters or in capitals). The first is the save
  // chooser's pattern and the extension of a name typed without one.
  std::span<const std::string_view> extensions;
  // Whether its times are frames: a save in it needs the frame-rate list's rate
  // (every load asks for the rate, whatever the format).
  bool countsFrames;
  // The bytes of the shortest entry its reader takes: a load makes room for a file's
  // size over them rows.
  std::size_t shortestEntry;
  // Whether a file's first bytes are in this format. Probes are tried in the table's
  // order; the first that takes the bytes decides.
  bool (*probe)(const DetectionHead& head);
  // The frame rate a file's first bytes state (such as "23.976"), or empty.
  std::string_view (*statedFrameRate)(std::string_view head);
  // Reads the entries from the stream until the data runs out or an entry fails to
  // read; the loop over the entries is the format's own. Called once a load.
  ReadOutcome (*read)(TextReader* r, const ReadSetup& setup, EntrySink sink, void* context);
  // Writes a run of entries, numbered from firstIndex on (0 for the first of the
  // file): texts holds each one's start, end and text, side by side. A save calls it
  // once a run of rows, the first run writing also what the format writes before
  // its entries.
  void (*write)(TextWriter* w, const WriteSetup& setup, int firstIndex, std::span<const std::string_view> texts);
};

// Every format the program reads and writes, in the order the 設定 menu and the save
// chooser show them; the first is the output format a run starts with.
std::span<const SubtitleFormat* const> SubtitleFormats();
// The format of a file whose first bytes (at most kDetectionSize) are given; null
// when no format takes them.
const SubtitleFormat* DetectFormatOfBytes(const char* data, std::size_t size);
// The format of the file at path, from the first kDetectionSize bytes of its text;
// null for a file that cannot be read or that no format takes.
const SubtitleFormat* DetectFileFormat(const std::string& path);
// Reads entries of the format from the stream (see SubtitleFormat::read).
inline ReadOutcome ReadEntries(TextReader* r, const SubtitleFormat& format, const ReadSetup& setup, EntrySink sink,
                               void* context) {
  return format.read(r, setup, sink, context);
}
inline ReadOutcome ReadEntries(TextReader* r, const SubtitleFormat& format, std::int32_t frameRate, CharRules rules,
                               EntrySink sink, void* context) {
  return format.read(r, ReadSetup{frameRate, rules, nullptr}, sink, context);
}
// Whether the name ends in an extension of some format, as written or in capitals.
bool HasFormatExtension(std::string_view name);

}  // namespace subfiles
