/*
 * Opens a media file with FFmpeg and turns its decoded audio into mono floats. A caller opens the
 * file, looks up an audio stream, opens a decoder for it and then passes each decoded frame to
 * Mix, which picks the sample type at run time and hands over to a template for that type. The
 * stop flag given at opening stays attached to the context, so it must outlive the returned
 * handle.
 */
#include "sound/media_input.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <cstdint>

namespace sound::media {

namespace {

// Stops a blocking read when the source is stopped.
int Interrupt(void* stop) { return static_cast<std::atomic<bool>*>(stop)->load(std::memory_order_relaxed) ? 1 : 0; }

// The samples of a frame mixed to one channel, full scale ±1.
template <typename T>
float SampleValue(T v);
template <>
float SampleValue(uint8_t v) {
  // Unsigned 8-bit audio has its silence at 128: 0 gives -1, 128 gives 0 and 255 gives about
  // 0.992.
  return (static_cast<float>(v) - 128.0f) / 128.0f;
}
template <>
float SampleValue(int16_t v) {
  return static_cast<float>(v) / 32768.0f;
}
template <>
float SampleValue(int32_t v) {
  return static_cast<float>(v) / 2147483648.0f;
}
template <>
float SampleValue(int64_t v) {
  return static_cast<float>(static_cast<double>(v) / 9223372036854775808.0);
}
template <>
float SampleValue(float v) {
  return v;
}
template <>
float SampleValue(double v) {
  return static_cast<float>(v);
}

// Averages the channels rather than summing them, so integer input stays within ±1 however many
// channels there are. T must match the frame's packed format, and out needs room for nb_samples
// floats.
template <typename T>
void MixInto(const AVFrame* f, int channels, bool planar, float* out) {
  int n = f->nb_samples;
  float scale = 1.0f / static_cast<float>(channels);
  if (planar) {
    for (int i = 0; i < n; ++i) out[i] = 0;
    for (int c = 0; c < channels; ++c) {
      // Planar audio has one buffer per channel; data holds only the first eight pointers,
      // extended_data all of them.
      const T* p = reinterpret_cast<const T*>(f->extended_data[c]);
      for (int i = 0; i < n; ++i) out[i] += SampleValue<T>(p[i]);
    }
    for (int i = 0; i < n; ++i) out[i] *= scale;
  } else {
    const T* p = reinterpret_cast<const T*>(f->data[0]);
    for (int i = 0; i < n; ++i) {
      float sum = 0;
      // Interleaved samples: in stereo, i = 3 and c = 1 read p[7].
      for (int c = 0; c < channels; ++c) sum += SampleValue<T>(p[static_cast<size_t>(i) * channels + c]);
      out[i] = sum * scale;
    }
  }
}

}  // namespace

InputPtr OpenInput(const std::string& path, std::atomic<bool>* stop) {
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return nullptr;
  // Set before opening, so that the open and the probing below can be interrupted too.
  raw->interrupt_callback.callback = Interrupt;
  raw->interrupt_callback.opaque = stop;
  // Only the one file: no demuxer that opens other files it names.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  int r = avformat_open_input(&raw, path.c_str(), nullptr, &options);
  // The open call leaves the entries it did not use in options, so they are freed on success and
  // failure alike.
  av_dict_free(&options);
  if (r < 0) return nullptr;  // avformat_open_input frees the context on failure
  InputPtr in(raw);
  if (avformat_find_stream_info(in.get(), nullptr) < 0) return nullptr;
  return in;
}

// The stream index of the audio track with that ordinal, or -1.
int AudioStreamIndex(const AVFormatContext* in, int ordinal) {
  int seen = 0;
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    if (in->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    // Only audio streams advance the count: with video, audio, audio, ordinal 1 returns 2.
    if (seen++ == ordinal) return static_cast<int>(i);
  }
  return -1;
}

CodecPtr OpenDecoder(const AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  CodecPtr c(avcodec_alloc_context3(codec));
  if (!c || avcodec_parameters_to_context(c.get(), stream->codecpar) < 0) return nullptr;
  c->thread_count = 1;
  c->pkt_timebase = stream->time_base;
  if (avcodec_open2(c.get(), codec, nullptr) < 0) return nullptr;
  return c;
}

// False for a sample format we do not read (none that FFmpeg's decoders give).
bool Mix(const AVFrame* f, float* out) {
  int channels = f->ch_layout.nb_channels;
  // Also keeps MixInto from dividing by zero.
  if (channels <= 0) return false;
  AVSampleFormat format = static_cast<AVSampleFormat>(f->format);
  bool planar = av_sample_fmt_is_planar(format) != 0;
  // The packed equivalent lets one case serve both layouts (FLTP arrives as FLT); planar keeps the
  // difference.
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
      MixInto<uint8_t>(f, channels, planar, out);
      return true;
    case AV_SAMPLE_FMT_S16:
      MixInto<int16_t>(f, channels, planar, out);
      return true;
    case AV_SAMPLE_FMT_S32:
      MixInto<int32_t>(f, channels, planar, out);
      return true;
    case AV_SAMPLE_FMT_S64:
      MixInto<int64_t>(f, channels, planar, out);
      return true;
    case AV_SAMPLE_FMT_FLT:
      MixInto<float>(f, channels, planar, out);
      return true;
    case AV_SAMPLE_FMT_DBL:
      MixInto<double>(f, channels, planar, out);
      return true;
    default:
      return false;
  }
}

}  // namespace sound::media
