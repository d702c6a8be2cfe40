// The subtitle track stage: the source's streams copied packet for packet into
// Matroska or MP4, its chapters and tags kept, with one more stream that carries
// the subtitles as text (SubRip in Matroska, 3GPP timed text in MP4). Nothing is
// decoded or coded again, so it takes the time of reading and writing the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "muxer/input.h"
#include "muxer/outcome.h"
#include "muxer/subrip.h"

namespace muxer {

enum class TrackContainer { Matroska, Mp4 };

struct TrackJob {
  std::vector<SubEntry> entries;
  std::string output;  // the file to write (the caller renames it into place)
  TrackContainer container = TrackContainer::Matroska;
  std::string language = "jpn";       // ISO 639-2, three lower-case letters
  std::string title;                  // the track's name as players list it (empty: none)
  std::function<void(int)> progress;  // each new percentage of the input's length
};

struct TrackResult {
  // Streams of the source the container cannot hold, left out (the caller says so).
  int streamsLeftOut = 0;
};

// Writes the file from the opened input; false, with the outcome saying why.
bool WriteWithSubtitleTrack(Input* in, const TrackJob& job, TrackResult* result, Outcome* outcome);

// Whether a text is a language code the containers take: three letters a-z.
bool IsLanguageCode(const std::string& code);

}  // namespace muxer
