// The output stage: the file written, its container and streams, and the audio
// held back so that it interleaves with the video written.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "muxer/av_handles.h"
#include "muxer/outcome.h"

namespace muxer {

// The kinds of file the muxer writes.
enum class OutputKind { Avi, Mp4 };

// What a kind of file is made of: the container, the video encoder its pictures are
// coded with, the sound it carries as it is, and the encoder of any other sound.
struct OutputFormat {
  const char* container;                   // FFmpeg's muxer
  const char* shownName;                   // the container as failure messages name it
  AVCodecID video;                         // the pictures' codec
  const char* shownVideo;                  // the video's codec as failure messages name it
  AVCodecID audioEncoder;                  // sound the container does not carry as it is becomes this
  const char* shownAudio;                  // that encoder as failure messages name it
  bool (*carriesAudio)(AVCodecID source);  // sound written as it is
  bool indexFirst;                         // the index written before the media (MP4's faststart)
};

const OutputFormat& FormatOf(OutputKind kind);

struct Output {
  std::unique_ptr<AVFormatContext, FormatOutDeleter> format;
  const OutputFormat* kind = nullptr;
  std::string url;
  AVStream* video = nullptr;
  AVStream* audio = nullptr;
  std::int64_t videoWrittenUs = 0;             // the end of the video written so far
  std::deque<PacketPtr> audioQueue;            // audio waiting for the video of its time
  std::int64_t lastAudioDts = AV_NOPTS_VALUE;  // of the packet queued last, in the output's time base
  std::int64_t audioShift = AV_NOPTS_VALUE;    // added to every audio time, in the output's time base
};

// The container for the file at path, with no streams yet.
bool CreateOutput(const std::string& path, const OutputFormat& kind, Output* out, Outcome* outcome);
// A new stream of the output; null (the outcome told) when there is no memory.
AVStream* AddStream(Output* out, Outcome* outcome);
// Opens the file and writes the header, once the streams are added.
bool StartOutput(Output* out, Outcome* outcome);
// Queues an audio packet (times in from) to be written after the video of its time.
void QueueAudio(Output* out, AVPacket* pkt, AVRational from, Outcome* outcome);
// Writes the queued audio up to a time (INT64_MAX: all of it).
bool WriteAudioUpTo(Output* out, std::int64_t us, Outcome* outcome);
// Writes a coded picture whose times count slots of slotBase.
bool WriteVideo(Output* out, AVPacket* pkt, AVRational slotBase, Outcome* outcome);
// Writes the trailer and closes the file.
bool FinishOutput(Output* out, Outcome* outcome);

// Moves a packet's times; false, leaving them, when a time would overflow (only a
// crafted file's times come near).
bool ShiftTimes(AVPacket* p, std::int64_t by);

}  // namespace muxer
