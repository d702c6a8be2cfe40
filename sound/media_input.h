// What the envelope and the spectrum share of FFmpeg: owning handles, a file opened
// alone (no demuxer that reads other files it names), its audio tracks by ordinal,
// and a decoded frame's samples mixed to one channel.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <atomic>
#include <memory>
#include <string>

namespace sound::media {

struct InputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;

// The file opened and probed; a read stops when *stop turns true. Null on failure.
InputPtr OpenInput(const std::string& path, std::atomic<bool>* stop);
// The stream index of the audio track with that ordinal, or -1.
int AudioStreamIndex(const AVFormatContext* in, int ordinal);
// A decoder of the stream, on one thread; null when there is none.
CodecPtr OpenDecoder(const AVStream* stream);
// The frame's samples mixed to one channel, full scale ±1, into out (nb_samples
// floats); false for a sample format no FFmpeg decoder gives.
bool Mix(const AVFrame* f, float* out);

}  // namespace sound::media
