#include "muxer/transcode.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>
#include <thread>

#include "muxer/av_handles.h"
#include "muxer/encoder_pool.h"
#include "muxer/mpeg4_headers.h"
#include "muxer/overlay.h"

namespace muxer {
namespace {

std::string AvError(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(err, buf, sizeof buf);
  return buf;
}

// Audio that AVI carries as it is and that DivX players play.
bool AviHoldsAudio(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_U8:
      return true;
    default:
      return false;
  }
}

// The cores this process may run on (taskset and cgroups' cpusets narrow them),
// which is what the threads are sized by.
int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// A still picture (a photo, a drawing), which makes no video: FFmpeg's image
// readers, and streams marked as one still image.
bool IsStillImage(const AVFormatContext* in, const AVStream* st) {
  std::string_view name = in->iformat->name;
  if (name == "image2" || (name.size() > 5 && name.substr(name.size() - 5) == "_pipe")) return true;
  return (st->disposition & AV_DISPOSITION_STILL_IMAGE) != 0;
}

// The demuxers a video may be read with: those that read the one file they are
// given and nothing else. Left out are those that read further files a file names
// (HLS, DASH and IMF lists, ffconcat scripts, VobSub indexes), reach the network
// (SDP and RTP) or read devices: a source of any other kind is refused before its
// header is read. Audio files and single pictures are kept, to be refused with a
// reason of their own; the image reader reads the file named, never a sequence its
// name would stand for.
constexpr char kSingleFileFormats[] =
    // Containers.
    "avi,mov,matroska,mpeg,mpegts,mpegtsraw,flv,live_flv,asf,ogg,rm,nut,mxf,dv,wtv,nuv,gxf,ivf,smjpeg,mpjpeg,"
    "yuv4mpegpipe,gif,apng,bink,smk,flic,roq,thp,psxstr,nsv,vivo,r3d,film_cpk,pva,ty,xmv,"
    // Bare video streams.
    "mpegvideo,m4v,h261,h263,h264,hevc,vc1,cavsvideo,dirac,obu,av1,avs2,avs3,mjpeg,dnxhd,"
    // Sound only.
    "mp3,aac,ac3,eac3,dts,dtshd,truehd,mlp,flac,wav,w64,aiff,caf,au,voc,mpc,mpc8,wv,tta,ape,amr,loas,"
    // One picture.
    "image2,png_pipe,jpeg_pipe,bmp_pipe,webp_pipe,gif_pipe,tiff_pipe,qoi_pipe,jpegls_pipe,jpegxl_pipe,j2k_pipe,"
    "dpx_pipe,exr_pipe,pam_pipe,pbm_pipe,pgm_pipe,ppm_pipe,pcx_pipe,psd_pipe,sgi_pipe,sunrast_pipe,svg_pipe,"
    "xbm_pipe,xpm_pipe,xwd_pipe";

std::string_view BytesOf(const std::uint8_t* data, int size) {
  return data && size > 0 ? std::string_view(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size))
                          : std::string_view();
}

// The stream headers our encoder puts in front of its key pictures: those of a
// picture coded to find them (empty when it cannot be coded).
std::string KeyPictureHeaders(const EncoderSettings& settings) {
  CodecPtr enc;
  FramePtr frame(av_frame_alloc());
  PacketPtr pkt(av_packet_alloc());
  if (!frame || !pkt || OpenMpeg4Encoder(settings, &enc) < 0) return {};
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = settings.width;
  frame->height = settings.height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return {};
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane == 0 ? settings.height : (settings.height + 1) / 2;
    std::memset(frame->data[plane], 128, static_cast<std::size_t>(frame->linesize[plane]) * static_cast<std::size_t>(rows));
  }
  frame->pts = 0;
  if (avcodec_send_frame(enc.get(), frame.get()) < 0 || avcodec_send_frame(enc.get(), nullptr) < 0 ||
      avcodec_receive_packet(enc.get(), pkt.get()) < 0) {
    return {};
  }
  return std::string(StreamHeadersOf(pkt->data, static_cast<std::size_t>(pkt->size)));
}

// Moves a packet's times; false, leaving them, when a time would overflow (only a
// crafted file's times come near).
bool ShiftTimes(AVPacket* p, std::int64_t by) {
  std::int64_t pts = p->pts, dts = p->dts;
  if (pts != AV_NOPTS_VALUE && __builtin_add_overflow(pts, by, &pts)) return false;
  if (dts != AV_NOPTS_VALUE && __builtin_add_overflow(dts, by, &dts)) return false;
  p->pts = pts;
  p->dts = dts;
  return true;
}

// A picture the decoder made with parts missing or guessed (concealed errors, or
// predicted from such a picture).
bool IsPatchedUp(const AVFrame* frame) {
  return (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->decode_error_flags != 0;
}

// How long the source says its video is, in microseconds (0: it does not say): the
// video stream's own length, or for AVI the frames its header counts (the reader
// puts the length of the frames it finds in place of the header's, so that a cut
// file seems whole), else the file's length.
std::int64_t DeclaredVideoUs(const AVFormatContext* in, const AVStream* st) {
  const AVRational us{1, 1000000};
  std::int64_t declared = st->duration > 0 ? av_rescale_q(st->duration, st->time_base, us) : 0;
  if (std::string_view(in->iformat->name) == "avi" && st->nb_frames > 0) {
    declared = std::max(declared, av_rescale_q(st->nb_frames, st->time_base, us));
  }
  return declared > 0 ? declared : std::max<std::int64_t>(in->duration, 0);
}

// The most packets of one source group held back to see whether it can be copied;
// a longer group is decoded.
constexpr std::size_t kMaxHeldPackets = 600;

}  // namespace

struct Transcoder::State {
  ~State() { av_channel_layout_uninit(&swrLayout); }

  std::unique_ptr<AVFormatContext, FormatInDeleter> in;
  AVStream* vin = nullptr;
  AVStream* ain = nullptr;
  CodecPtr vdec;

  // Output.
  std::unique_ptr<AVFormatContext, FormatOutDeleter> out;
  AVStream* vout = nullptr;
  AVStream* aout = nullptr;
  EncoderSettings settings;
  AVRational encoderTimeBase{1, 25};
  std::unique_ptr<EncoderPool> pool;
  std::shared_ptr<Group> group;  // the group being filled
  std::size_t groupPictures = 0;  // the pictures put into it
  // On one core each picture is coded as it comes, while it is still in the cache,
  // in place of holding groups for a thread of the pool: the same bytes, less time.
  std::unique_ptr<GroupCoder> coder;
  std::int64_t videoWrittenUs = 0;  // the end of the video written so far
  std::deque<PacketPtr> audioQueue;  // audio waiting for the video of its time
  std::int64_t lastAudioDts = AV_NOPTS_VALUE;  // of the packet queued last, in the output's time base

  CodecPtr adec, aenc;  // only when the audio is encoded
  std::unique_ptr<SwrContext, SwrDeleter> swr;
  // What the resampler takes: a stream may change its channels, rate or sample
  // format part way (a broadcast's programme and its adverts).
  AVSampleFormat swrFormat = AV_SAMPLE_FMT_NONE;
  int swrRate = 0;
  AVChannelLayout swrLayout{};
  std::unique_ptr<AVAudioFifo, FifoDeleter> fifo;
  std::int64_t audioSamplesOut = 0;
  std::int64_t audioStart = AV_NOPTS_VALUE;  // first copied packet's time
  std::int64_t audioShift = AV_NOPTS_VALUE;  // added to every audio time, in the output's time base

  std::unique_ptr<SwsContext, SwsDeleter> sws;
  SubtitleOverlay overlay;
  // The output is constant-rate: each source picture takes the slot of its own
  // presentation time, and slots it leaves empty repeat the picture before them.
  std::int64_t origin = AV_NOPTS_VALUE;  // the stream's start, in the input's time base
  std::int64_t framesOut = 0;            // slots filled so far
  FramePtr lastPicture;                  // the picture of the latest slot (null after a copied group)
  bool lastPictureWhole = false;         // it is not one the decoder patched up
  // A source coded as our encoder codes (its stream headers the ones our encoder
  // writes, byte for byte) has each group of pictures that no subtitle touches
  // copied as it is, in place of decoding and coding it again: the same pictures,
  // at a fraction of the work.
  std::string copyHeaders;          // the stream headers of our key pictures; empty: no copying
  int timeIncrementBits = 1;        // of the VOP headers, for the layer's clock
  std::vector<PacketPtr> held;      // the source group read so far, from its key picture
  bool heldTooLong = false;         // the group outgrew held: the rest of it is decoded as read
  bool decoderFed = false;          // packets went to the decoder since it was last drained
  // The copied start of a group is decoded for the pictures after it: its pictures,
  // those before this time (in the input's time base), are not put in again.
  std::int64_t copiedBefore = AV_NOPTS_VALUE;
  std::int64_t damaged = 0;              // packets and pictures skipped as damaged
  std::int64_t patched = 0;              // damaged pictures used for want of a whole one
  std::int64_t durationUs = 0;
  int lastPercent = -1;
  const TranscodeJob* job = nullptr;
  TranscodeResult result;

  bool Fail(int status, std::string message) {
    if (result.status == kOk) {
      result.status = status;
      result.message = std::move(message);
    }
    return false;
  }
  bool FailAv(const char* what, int err) { return Fail(kFailed, std::string(what) + ": " + AvError(err)); }

  bool OpenOutput();
  void ChooseCopying();
  bool OpenVideoEncoder();
  bool OpenAudio();
  bool WriteVideoGroup();
  bool SubmitGroup();
  bool FinishVideo();
  void QueueAudio(AVPacket* pkt, AVRational from);
  bool WriteAudioUpTo(std::int64_t us);
  template <typename OnFrame>
  bool Decode(AVCodecContext* dec, const AVPacket* pkt, OnFrame onFrame);
  void SetOrigin(std::int64_t ts);
  bool SlotInRange(std::int64_t ts, std::int64_t* slot) const;
  std::int64_t SlotOf(const AVFrame* frame);
  std::int64_t MsOf(std::int64_t slot) const { return av_rescale_q(slot, encoderTimeBase, AVRational{1, 1000}); }
  bool ReadVideoPacket(AVPacket* pkt);
  bool HeldLooksCopyable() const;
  bool HeldTakesSlotsInTurn(const AVPacket* next, std::int64_t* first) const;
  std::size_t HeldBeforeSubtitles(std::int64_t first) const;
  bool EndHeldGroup(const AVPacket* next);
  bool DecodeHeld();
  bool DrainDecoder();
  bool EmitPicture(const AVFrame* picture);
  bool HandleVideoFrame(AVFrame* frame);
  bool DecodeVideo(const AVPacket* pkt);
  bool EncodeAudioFrames(bool flush);
  bool SetUpResampler(AVSampleFormat format, int rate, const AVChannelLayout& layout);
  bool ResampleInto(const AVFrame* frame);
  bool DecodeAudio(const AVPacket* pkt);
  void CopyAudio(AVPacket* pkt);
  void Progress(std::int64_t us);
};

Transcoder::Transcoder() : s_(std::make_unique<State>()) {}
Transcoder::~Transcoder() = default;

TranscodeResult Transcoder::Open(const std::string& video) {
  State& s = *s_;
  AVFormatContext* in = nullptr;
  // Through the file protocol: a name is only ever that file, never a URL, a pipe or
  // a list of other files. Nothing a demuxer opens on its own may be more than a
  // file; QuickTime's references to other files are not followed, nor a picture's
  // name taken for a pattern.
  AVDictionary* options = nullptr;
  if (av_dict_set(&options, "format_whitelist", kSingleFileFormats, 0) < 0 ||
      av_dict_set(&options, "protocol_whitelist", "file", 0) < 0 || av_dict_set(&options, "enable_drefs", "0", 0) < 0 ||
      av_dict_set(&options, "pattern_type", "none", 0) < 0) {
    av_dict_free(&options);
    s.Fail(kFailed, "メモリが足りません");
    return s.result;
  }
  int err = avformat_open_input(&in, ("file:" + video).c_str(), nullptr, &options);
  av_dict_free(&options);
  if (err < 0) {
    s.Fail(kBadVideo, "動画ファイルを開けません");
    return s.result;
  }
  s.in.reset(in);
  if ((err = avformat_find_stream_info(in, nullptr)) < 0) {
    s.Fail(kBadVideo, "動画ファイルを読めません");
    return s.result;
  }
  // The video stream: a cover picture of an audio file is not a video.
  for (unsigned i = 0; i < in->nb_streams && !s.vin; ++i) {
    AVStream* st = in->streams[i];
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
        st->codecpar->width > 0 && st->codecpar->height > 0) {
      s.vin = st;
    }
  }
  if (!s.vin) {
    s.Fail(kBadVideo, "動画ファイルに映像がありません");
    return s.result;
  }
  if (IsStillImage(in, s.vin)) {
    s.Fail(kBadVideo, "動画ファイルに動く映像がありません（静止画です）");
    return s.result;
  }
  int a = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, s.vin->index, nullptr, 0);
  if (a >= 0) s.ain = in->streams[a];

  const AVCodec* dec = avcodec_find_decoder(s.vin->codecpar->codec_id);
  if (dec) s.vdec.reset(avcodec_alloc_context3(dec));
  if (!dec || !s.vdec || avcodec_parameters_to_context(s.vdec.get(), s.vin->codecpar) < 0) {
    s.Fail(kBadVideo, "映像の形式に対応していません");
    return s.result;
  }
  s.vdec->pkt_timebase = s.vin->time_base;
  // A few decoding threads: its pictures depend on each other, so more threads
  // mostly wait, and take cores from the encoders.
  s.vdec->thread_count = std::clamp(UsableCores(), 1, 4);
  s.vdec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if ((err = avcodec_open2(s.vdec.get(), dec, nullptr)) < 0) {
    s.Fail(kBadVideo, "映像の形式に対応していません");
    return s.result;
  }
  EncoderSettings& es = s.settings;
  es.width = s.vdec->width;
  es.height = s.vdec->height;
  es.sampleAspect = s.vin->sample_aspect_ratio.num > 0 ? s.vin->sample_aspect_ratio : s.vdec->sample_aspect_ratio;
  AVRational fr = av_guess_frame_rate(in, s.vin, nullptr);
  if (fr.num > 0 && fr.den > 0) {
    // MPEG-4 Visual counts time in at most 65535 ticks a second.
    av_reduce(&es.frameRate.num, &es.frameRate.den, fr.num, fr.den, 65535);
  }
  if (in->duration > 0) s.durationUs = in->duration;
  return s.result;
}

// Copying needs the source's stream headers to be what our encoder writes: the same
// size, clock, aspect and coding tools, and the same encoder (its name and version
// decide how decoders read the pictures). A source coded with resync markers (as
// several encoder threads write) matches an encoder that allows them.
void Transcoder::State::ChooseCopying() {
  const AVCodecParameters* par = vin->codecpar;
  const std::string_view source = BytesOf(par->extradata, par->extradata_size);
  if (par->codec_id != AV_CODEC_ID_MPEG4 || source.empty()) return;
  for (bool resync : {false, true}) {
    EncoderSettings es = settings;
    es.resyncMarkers = resync;
    if (KeyPictureHeaders(es) == source) {
      settings = es;
      copyHeaders = source;
      timeIncrementBits = TimeIncrementBits(settings.frameRate.num);
      return;
    }
  }
}

bool Transcoder::State::OpenVideoEncoder() {
  settings.quality = job->quality;
  // One encoder here for the stream's parameters; the pool opens its own.
  ChooseCopying();
  CodecPtr probe;
  int err = OpenMpeg4Encoder(settings, &probe);
  if (err < 0) return FailAv("MPEG-4 の符号化器を開けません", err);
  encoderTimeBase = probe->time_base;
  vout = avformat_new_stream(out.get(), nullptr);
  if (!vout) return Fail(kFailed, "メモリが足りません");
  if ((err = avcodec_parameters_from_context(vout->codecpar, probe.get())) < 0) return FailAv("AVI を作れません", err);
  vout->time_base = probe->time_base;
  vout->avg_frame_rate = settings.frameRate;
  vout->r_frame_rate = settings.frameRate;
  vout->sample_aspect_ratio = probe->sample_aspect_ratio;
  // Encoding costs most: every core but the reading one encodes (two on two cores,
  // the encoders yielding to the decoder), at most eight, which bounds the pictures
  // in flight. Measured on 2 and 4 cores, this is 30 % faster than half the cores.
  // One core codes on the reading thread, each picture as it is decoded (measured:
  // a fifth faster than handing groups to a thread of its own).
  const int cores = UsableCores();
  const int threads = cores == 1 ? 0 : std::clamp(cores - 1, 2, 8);
  pool = std::make_unique<EncoderPool>(settings, threads);
  if (threads == 0) coder = std::make_unique<GroupCoder>(settings);
  group = std::make_shared<Group>();
  return true;
}

bool Transcoder::State::OpenAudio() {
  if (!ain) return true;
  if (AviHoldsAudio(ain->codecpar->codec_id)) {
    aout = avformat_new_stream(out.get(), nullptr);
    if (!aout) return Fail(kFailed, "メモリが足りません");
    if (int err = avcodec_parameters_copy(aout->codecpar, ain->codecpar); err < 0) return FailAv("AVI を作れません", err);
    aout->codecpar->codec_tag = 0;
    // Each MP3 or AC3 packet is one frame. The AVI writer takes a block size for the
    // size of the stream's samples and counts its length in them: the source's wave
    // header (1152 for MP3, 3840 for AC3) would count the bytes in blocks, and
    // players would take the sound for a fraction of its length. With none, the
    // header counts frames, as FFmpeg's own stream copy writes it.
    const AVCodecID id = ain->codecpar->codec_id;
    if (id == AV_CODEC_ID_MP3 || id == AV_CODEC_ID_AC3) aout->codecpar->block_align = 0;
    aout->time_base = ain->time_base;
    return true;
  }
  // Anything else becomes MP3.
  const AVCodec* dec = avcodec_find_decoder(ain->codecpar->codec_id);
  if (dec) adec.reset(avcodec_alloc_context3(dec));
  if (!dec || !adec || avcodec_parameters_to_context(adec.get(), ain->codecpar) < 0) {
    return Fail(kBadVideo, "音声の形式に対応していません");
  }
  adec->pkt_timebase = ain->time_base;
  int err = avcodec_open2(adec.get(), dec, nullptr);
  if (err < 0) return Fail(kBadVideo, "音声の形式に対応していません");

  const AVCodec* enc = avcodec_find_encoder(AV_CODEC_ID_MP3);
  if (!enc) return Fail(kFailed, "MP3 の符号化器がありません");
  aenc.reset(avcodec_alloc_context3(enc));
  AVCodecContext* c = aenc.get();
  int inRate = adec->sample_rate > 0 ? adec->sample_rate : 48000;
  // The highest rate MP3 has at or below the source's (44.1 kHz when there is none).
  int rate = 0;
  for (const int* r = enc->supported_samplerates; r && *r; ++r) {
    if (*r <= inRate && *r > rate) rate = *r;
  }
  if (rate == 0) rate = 44100;
  c->sample_rate = rate;
  int channels = adec->ch_layout.nb_channels >= 2 ? 2 : 1;
  av_channel_layout_default(&c->ch_layout, channels);
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->bit_rate = channels == 2 ? 192000 : 128000;
  c->time_base = AVRational{1, rate};
  if ((err = avcodec_open2(c, enc, nullptr)) < 0) return FailAv("MP3 の符号化器を開けません", err);

  if (!SetUpResampler(adec->sample_fmt, inRate, adec->ch_layout)) return false;
  fifo.reset(av_audio_fifo_alloc(c->sample_fmt, channels, std::max(c->frame_size, 1152) * 4));
  if (!fifo) return Fail(kFailed, "メモリが足りません");

  aout = avformat_new_stream(out.get(), nullptr);
  if (!aout) return Fail(kFailed, "メモリが足りません");
  if ((err = avcodec_parameters_from_context(aout->codecpar, c)) < 0) return FailAv("AVI を作れません", err);
  aout->time_base = c->time_base;
  return true;
}

bool Transcoder::State::OpenOutput() {
  AVFormatContext* oc = nullptr;
  const std::string url = "file:" + job->output;  // a file, whatever its name holds
  int err = avformat_alloc_output_context2(&oc, nullptr, "avi", url.c_str());
  if (err < 0 || !oc) return FailAv("AVI を作れません", err);
  out.reset(oc);
  if (!OpenVideoEncoder() || !OpenAudio()) return false;
  if ((err = avio_open(&oc->pb, url.c_str(), AVIO_FLAG_WRITE)) < 0) {
    return Fail(kBadOutput, "出力ファイルを書けません");
  }
  if ((err = avformat_write_header(oc, nullptr)) < 0) return FailAv("AVI を書けません", err);
  return true;
}

void Transcoder::State::Progress(std::int64_t us) {
  if (durationUs <= 0 || !job->progress) return;
  int p = static_cast<int>(std::clamp<std::int64_t>(av_rescale(us, 100, durationUs), 0, 99));
  if (p > lastPercent) {
    lastPercent = p;
    job->progress(p);
  }
}

// Audio is written once the video of its time is in the file, so that the two
// interleave closely however far the encoders run behind the reading.
// AVI holds no time before 0: audio that starts earlier (the MP3 encoder's priming)
// starts at 0 instead, a few tens of milliseconds late. Left to the writer, the
// shift would move the video after its first frame by a whole frame.
void Transcoder::State::QueueAudio(AVPacket* pkt, AVRational from) {
  av_packet_rescale_ts(pkt, from, aout->time_base);
  std::int64_t t = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
  if (audioShift == AV_NOPTS_VALUE && t != AV_NOPTS_VALUE) audioShift = t < 0 ? -t : 0;
  if (audioShift > 0 && !ShiftTimes(pkt, audioShift)) {
    ++damaged;
    return;
  }
  // The writer takes only times that rise: a damaged source's packet whose time
  // does not (its index or headers garbled) goes after the one before it, as
  // ffmpeg does when it copies, in place of ending the run. AVI's sound plays packet
  // after packet whatever the times say, so the sound stays where it was.
  if (pkt->dts != AV_NOPTS_VALUE && lastAudioDts != AV_NOPTS_VALUE && pkt->dts <= lastAudioDts) {
    if (lastAudioDts == INT64_MAX) {
      ++damaged;  // no time left after it (only a crafted file's times come near)
      return;
    }
    pkt->dts = lastAudioDts + 1;
  }
  if (pkt->dts != AV_NOPTS_VALUE) {
    if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < pkt->dts) pkt->pts = pkt->dts;
    lastAudioDts = pkt->dts;
  }
  pkt->stream_index = aout->index;
  pkt->pos = -1;
  audioQueue.emplace_back(av_packet_clone(pkt));
}

bool Transcoder::State::WriteAudioUpTo(std::int64_t us) {
  while (!audioQueue.empty()) {
    AVPacket* p = audioQueue.front().get();
    if (!p) return Fail(kFailed, "メモリが足りません");
    std::int64_t t = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
    if (t != AV_NOPTS_VALUE && av_rescale_q(t, aout->time_base, AVRational{1, 1000000}) > us) break;
    int err = av_interleaved_write_frame(out.get(), p);
    audioQueue.pop_front();
    if (err < 0) return FailAv("出力ファイルに書けません", err);
  }
  return true;
}

bool Transcoder::State::WriteVideoGroup() {
  std::shared_ptr<Group> g = pool->TakeOldest();
  if (!g) return true;
  if (g->error < 0) return FailAv("映像を符号化できません", g->error);
  for (PacketPtr& p : g->packets) {
    if (!p) return Fail(kFailed, "メモリが足りません");
    std::int64_t end = p->pts + 1;
    av_packet_rescale_ts(p.get(), encoderTimeBase, vout->time_base);
    p->stream_index = vout->index;
    int err = av_interleaved_write_frame(out.get(), p.get());
    if (err < 0) return FailAv("出力ファイルに書けません", err);
    videoWrittenUs = std::max(videoWrittenUs, av_rescale_q(end, encoderTimeBase, AVRational{1, 1000000}));
  }
  if (!WriteAudioUpTo(videoWrittenUs)) return false;
  Progress(videoWrittenUs);
  return true;
}

bool Transcoder::State::SubmitGroup() {
  if (groupPictures > 0) {
    if (coder) {
      int err = coder->Finish(group.get());
      if (err < 0) return FailAv("映像を符号化できません", err);
      pool->AddMade(std::move(group));
      coder = std::make_unique<GroupCoder>(settings);
    } else {
      pool->Submit(std::move(group));
    }
    group = std::make_shared<Group>();
    groupPictures = 0;
  }
  // Two groups a thread in flight keep every thread busy and the memory bounded.
  while (pool->InFlight() > static_cast<std::size_t>(2 * pool->Threads())) {
    if (!WriteVideoGroup()) return false;
  }
  return true;
}

bool Transcoder::State::FinishVideo() {
  if (!SubmitGroup()) return false;
  while (pool->InFlight() > 0) {
    if (!WriteVideoGroup()) return false;
  }
  return WriteAudioUpTo(INT64_MAX);
}

// The stream's start: its own start time, or the first picture's when that is earlier.
void Transcoder::State::SetOrigin(std::int64_t ts) {
  if (origin == AV_NOPTS_VALUE) origin = vin->start_time != AV_NOPTS_VALUE && vin->start_time <= ts ? vin->start_time : ts;
}

// The slot of a time (in the input's time base) from the origin, to the nearest
// frame time; false when it is past the file's length and a second, or, in a file
// of unknown length, more than a minute ahead of the slots filled (or when the
// arithmetic would overflow: a crafted file's times may be anything, and each slot
// up to the one reached is filled).
bool Transcoder::State::SlotInRange(std::int64_t ts, std::int64_t* slot) const {
  std::int64_t since = 0;
  if (origin == AV_NOPTS_VALUE || __builtin_sub_overflow(ts, origin, &since)) return false;
  *slot = av_rescale_q_rnd(since, vin->time_base, encoderTimeBase,
                           static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
  const std::int64_t second = av_rescale_q(1, AVRational{1, 1}, encoderTimeBase);
  std::int64_t last = 0;
  const bool overflow =
      durationUs > 0
          ? __builtin_add_overflow(av_rescale_q(durationUs, AVRational{1, 1000000}, encoderTimeBase), second, &last)
          : __builtin_add_overflow(framesOut, 60 * second, &last);
  return !overflow && *slot <= last;
}

// The output slot of a picture: its presentation time from the stream's start, to
// the nearest frame time. A jump of the clock (a join of two recordings) further
// than the file's length ahead or a second back carries on from the slot reached.
std::int64_t Transcoder::State::SlotOf(const AVFrame* frame) {
  std::int64_t ts = frame->best_effort_timestamp;
  if (ts == AV_NOPTS_VALUE) return framesOut;
  SetOrigin(ts);
  const std::int64_t second = av_rescale_q(1, AVRational{1, 1}, encoderTimeBase);
  std::int64_t slot = 0;
  if (!SlotInRange(ts, &slot) || slot < framesOut - second) {
    if (__builtin_sub_overflow(ts, av_rescale_q(framesOut, encoderTimeBase, vin->time_base), &origin)) origin = ts;
    slot = framesOut;
  }
  return std::max<std::int64_t>(slot, 0);
}

// Puts a picture into the next slot, with the subtitle of that slot's time.
bool Transcoder::State::EmitPicture(const AVFrame* picture) {
  FramePtr f(av_frame_clone(picture));
  if (!f) return Fail(kFailed, "メモリが足りません");
  f->pts = framesOut;
  const std::int64_t ms = MsOf(framesOut++);
  GroupPicture coded{std::move(f), overlay.Update(ms) ? overlay.Picture() : nullptr};
  if (coder) {
    int err = coder->Add(coded, group.get());
    if (err < 0) return FailAv("映像を符号化できません", err);
  } else {
    group->pictures.push_back(std::move(coded));
  }
  if (++groupPictures >= static_cast<std::size_t>(kGroupFrames)) return SubmitGroup();
  return true;
}

bool Transcoder::State::HandleVideoFrame(AVFrame* frame) {
  if (copiedBefore != AV_NOPTS_VALUE) {
    // A picture of a copied start of a group, decoded for those after it: not put
    // in again, but kept to fill an empty slot after it, should one come.
    const std::int64_t ts = frame->best_effort_timestamp;
    if (ts != AV_NOPTS_VALUE && ts < copiedBefore) {
      lastPicture.reset(av_frame_clone(frame));
      lastPictureWhole = !IsPatchedUp(frame);
      return true;
    }
    copiedBefore = AV_NOPTS_VALUE;
  }
  // A picture the decoder could only patch up is left out and counted, in place of
  // a smeared guess: its slot (and any empty ones before it) repeats the whole
  // picture before it, so that the video keeps its length. With no whole picture
  // before it (the damage began at the first one), it is used as it came: a video
  // of the source's moving pictures, as players show them, rather than none.
  const bool patchedUp = IsPatchedUp(frame);
  if (patchedUp && lastPicture && lastPictureWhole) {
    ++damaged;
    const std::int64_t slot = SlotOf(frame);
    while (framesOut <= slot) {
      if (!EmitPicture(lastPicture.get())) return false;
    }
    return true;
  }
  FramePtr pic;
  if (frame->format != AV_PIX_FMT_YUV420P || frame->width != settings.width || frame->height != settings.height) {
    sws.reset(sws_getCachedContext(sws.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                   settings.width, settings.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr,
                                   nullptr));
    if (!sws) {
      ++damaged;  // a size or form no scaler takes: a garbled header's
      return true;
    }
    pic.reset(av_frame_alloc());
    if (!pic) return Fail(kFailed, "メモリが足りません");
    pic->format = AV_PIX_FMT_YUV420P;
    pic->width = settings.width;
    pic->height = settings.height;
    if (av_frame_get_buffer(pic.get(), 0) < 0) return Fail(kFailed, "メモリが足りません");
    sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, pic->data, pic->linesize);
    av_frame_copy_props(pic.get(), frame);
  } else {
    pic.reset(av_frame_clone(frame));
    if (!pic) return Fail(kFailed, "メモリが足りません");
  }
  std::int64_t slot = SlotOf(frame);
  // Empty slots before this picture repeat the one before it (at the start, this one).
  while (framesOut < slot) {
    if (!EmitPicture(lastPicture ? lastPicture.get() : pic.get())) return false;
  }
  // A second picture for a slot already filled is left out; later empty slots
  // repeat it all the same, as the newest picture.
  if (slot == framesOut && !EmitPicture(pic.get())) return false;
  if (patchedUp) ++patched;
  lastPicture = std::move(pic);
  lastPictureWhole = !patchedUp;
  return true;
}

// Sends a packet (null: the end of the stream) to a decoder and hands each frame it
// gives to onFrame. A packet or frame the decoder refuses is skipped and counted, as
// players and ffmpeg do, whatever the error: a damaged header makes decoders fail
// in many ways (a picture size too large to allocate gives "out of memory"), and
// each failure costs only that frame, never the run.
template <typename OnFrame>
bool Transcoder::State::Decode(AVCodecContext* dec, const AVPacket* pkt, OnFrame onFrame) {
  if (pkt && (pkt->flags & AV_PKT_FLAG_CORRUPT)) {
    ++damaged;  // cut short or marked damaged by the reader
    return true;
  }
  int err = avcodec_send_packet(dec, pkt);
  if (err < 0 && err != AVERROR_EOF) ++damaged;
  FramePtr frame(av_frame_alloc());
  if (!frame) return Fail(kFailed, "メモリが足りません");
  // A decoder that keeps failing to give a frame is given up on for this packet
  // (what it holds comes out with the next one).
  for (int failures = 0; failures < 64;) {
    err = avcodec_receive_frame(dec, frame.get());
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return true;
    if (err < 0) {
      ++damaged;
      ++failures;
      continue;
    }
    bool ok = onFrame(frame.get());
    av_frame_unref(frame.get());
    if (!ok) return false;
  }
  return true;
}

bool Transcoder::State::DecodeVideo(const AVPacket* pkt) {
  if (pkt) decoderFed = true;
  return Decode(vdec.get(), pkt, [this](AVFrame* f) { return HandleVideoFrame(f); });
}

// A video packet: decoded at once, or, when groups may be copied, held until the
// next key picture shows where its group ends.
bool Transcoder::State::ReadVideoPacket(AVPacket* pkt) {
  if (copyHeaders.empty()) return DecodeVideo(pkt);
  if (pkt->flags & AV_PKT_FLAG_KEY) {
    if (!EndHeldGroup(pkt)) return false;
    heldTooLong = false;
  } else if (held.empty() || heldTooLong) {
    return DecodeVideo(pkt);  // not in a group that began with a key picture
  } else if (held.size() >= kMaxHeldPackets) {
    heldTooLong = true;
    return DecodeHeld() && DecodeVideo(pkt);
  }
  PacketPtr p(av_packet_alloc());
  if (!p) return Fail(kFailed, "メモリが足りません");
  av_packet_move_ref(p.get(), pkt);
  held.push_back(std::move(p));
  return true;
}

// The held group is as our encoder would code it: our stream headers on its key
// picture, then one coded picture a packet, each predicted from the one before it,
// undamaged, and at the asked quantiser or a coarser one (coding it again could keep
// no detail its pictures lack, and would add a loss of its own).
bool Transcoder::State::HeldLooksCopyable() const {
  for (std::size_t i = 0; i < held.size(); ++i) {
    const AVPacket* p = held[i].get();
    if ((p->flags & AV_PKT_FLAG_CORRUPT) || p->size <= 0 || p->pts == AV_NOPTS_VALUE ||
        (p->dts != AV_NOPTS_VALUE && p->dts != p->pts)) {
      return false;
    }
    const std::size_t size = static_cast<std::size_t>(p->size);
    if (i == 0 && StreamHeadersOf(p->data, size) != copyHeaders) return false;
    const VopHeader vop = ReadVopHeader(p->data, size, timeIncrementBits);
    if (!vop.ok || !vop.coded || vop.type != (i == 0 ? VopType::I : VopType::P) || vop.quant < job->quality) {
      return false;
    }
  }
  return true;
}

// The held pictures take slots one after another from *first, and the next group
// (if any) starts right after them, so that no slot in or after them needs a
// picture the decoder did not make.
bool Transcoder::State::HeldTakesSlotsInTurn(const AVPacket* next, std::int64_t* first) const {
  const std::int64_t n = static_cast<std::int64_t>(held.size());
  std::int64_t slot = 0;
  if (!SlotInRange(held.front()->pts, first)) return false;
  for (std::int64_t i = 1; i < n; ++i) {
    if (!SlotInRange(held[static_cast<std::size_t>(i)]->pts, &slot) || slot != *first + i) return false;
  }
  return !next || (next->pts != AV_NOPTS_VALUE && SlotInRange(next->pts, &slot) && slot == *first + n);
}

// How many of the held pictures, taking slots from first, come before the first
// one a subtitle is shown on: those can be copied.
std::size_t Transcoder::State::HeldBeforeSubtitles(std::int64_t first) const {
  const std::int64_t n = static_cast<std::int64_t>(held.size());
  if (!overlay.AnyShownBetween(MsOf(first), MsOf(first + n - 1))) return held.size();
  std::int64_t i = 0;
  while (i < n && !overlay.AnyShownBetween(MsOf(first + i), MsOf(first + i))) ++i;
  return static_cast<std::size_t>(i);
}

// Ends the held group, next being the key picture that starts the following one
// (null at the end of the stream): copied up to the first picture a subtitle is
// shown on, the rest (or all of it, when it cannot be copied) decoded.
bool Transcoder::State::EndHeldGroup(const AVPacket* next) {
  if (held.empty()) return true;
  if (!HeldLooksCopyable()) return DecodeHeld();
  if (origin == AV_NOPTS_VALUE && !decoderFed) SetOrigin(held.front()->pts);
  std::int64_t first = 0;
  if (!HeldTakesSlotsInTurn(next, &first) || HeldBeforeSubtitles(first) == 0) return DecodeHeld();
  // The slots filled so far are known once the decoder has given every picture it
  // holds (the draining stalls its threads, so it comes after the other checks);
  // a clock jump among those pictures moves the origin, so the slots are taken again.
  if (!DrainDecoder()) return false;
  if (!HeldTakesSlotsInTurn(next, &first) || first != framesOut) return DecodeHeld();
  const std::size_t n = HeldBeforeSubtitles(first);
  if (n == 0) return DecodeHeld();
  // The pictures so far go to the encoders first, so that the groups stay in order.
  if (!SubmitGroup()) return false;
  auto copied = std::make_shared<Group>();
  for (std::size_t i = 0; i < n; ++i) {
    PacketPtr p(av_packet_clone(held[i].get()));  // the same data: the rest may need it decoded
    if (!p) return Fail(kFailed, "メモリが足りません");
    p->pts = p->dts = framesOut++;
    p->duration = 1;
    p->pos = -1;
    copied->packets.push_back(std::move(p));
  }
  lastPicture.reset();
  pool->AddMade(std::move(copied));
  // No group is being filled here: this only bounds the groups in flight. (After the
  // decoding below, it would end the new group at a point that depends on how many
  // pictures the decoder's threads hold back, and so on the cores.)
  if (!SubmitGroup()) return false;
  if (n == held.size()) {
    held.clear();
    return true;
  }
  // The pictures from the first subtitled one are coded anew, from the group's key
  // picture decoded on.
  copiedBefore = held[n]->pts;
  return DecodeHeld();
}

bool Transcoder::State::DecodeHeld() {
  bool ok = true;
  for (PacketPtr& p : held) {
    if (ok) ok = DecodeVideo(p.get());
  }
  held.clear();
  return ok;
}

// Takes every picture the decoder still holds, and readies it for a new group.
bool Transcoder::State::DrainDecoder() {
  if (!decoderFed) return true;
  if (!DecodeVideo(nullptr)) return false;
  avcodec_flush_buffers(vdec.get());
  decoderFed = false;
  return true;
}

void Transcoder::State::CopyAudio(AVPacket* pkt) {
  if (pkt->flags & AV_PKT_FLAG_CORRUPT) {
    ++damaged;  // cut short: a player would stumble on it
    return;
  }
  std::int64_t t = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
  if (t != AV_NOPTS_VALUE) {
    // The audio starts with the video, at 0.
    if (audioStart == AV_NOPTS_VALUE) {
      audioStart = ain->start_time != AV_NOPTS_VALUE ? std::min(ain->start_time, t) : t;
    }
    if (!ShiftTimes(pkt, -audioStart)) {
      ++damaged;
      return;
    }
  }
  QueueAudio(pkt, ain->time_base);
}

bool Transcoder::State::EncodeAudioFrames(bool flush) {
  AVCodecContext* c = aenc.get();
  int frameSize = c->frame_size > 0 ? c->frame_size : 1152;
  PacketPtr pkt(av_packet_alloc());
  if (!pkt) return Fail(kFailed, "メモリが足りません");
  auto drain = [&]() {
    for (;;) {
      int err = avcodec_receive_packet(c, pkt.get());
      if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return true;
      if (err < 0) return FailAv("音声を符号化できません", err);
      QueueAudio(pkt.get(), c->time_base);
      av_packet_unref(pkt.get());
    }
  };
  while (av_audio_fifo_size(fifo.get()) >= frameSize || (flush && av_audio_fifo_size(fifo.get()) > 0)) {
    int n = std::min(frameSize, av_audio_fifo_size(fifo.get()));
    FramePtr f(av_frame_alloc());
    if (!f) return Fail(kFailed, "メモリが足りません");
    f->nb_samples = n;
    f->format = c->sample_fmt;
    f->sample_rate = c->sample_rate;
    av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
    if (av_frame_get_buffer(f.get(), 0) < 0) return Fail(kFailed, "メモリが足りません");
    av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(f->data), n);
    f->pts = audioSamplesOut;
    audioSamplesOut += n;
    int err = avcodec_send_frame(c, f.get());
    if (err < 0) return FailAv("音声を符号化できません", err);
    if (!drain()) return false;
  }
  if (flush) {
    int err = avcodec_send_frame(c, nullptr);
    if (err < 0 && err != AVERROR_EOF) return FailAv("音声を符号化できません", err);
    if (!drain()) return false;
  }
  return true;
}

// A resampler from the given audio to the MP3 encoder's.
bool Transcoder::State::SetUpResampler(AVSampleFormat format, int rate, const AVChannelLayout& layout) {
  av_channel_layout_uninit(&swrLayout);
  if (layout.order == AV_CHANNEL_ORDER_UNSPEC || layout.nb_channels <= 0) {
    av_channel_layout_default(&swrLayout, std::max(1, layout.nb_channels));
  } else if (av_channel_layout_copy(&swrLayout, &layout) < 0) {
    return Fail(kFailed, "メモリが足りません");
  }
  swrFormat = format;
  swrRate = rate;
  SwrContext* made = nullptr;
  AVCodecContext* c = aenc.get();
  int err = swr_alloc_set_opts2(&made, &c->ch_layout, c->sample_fmt, c->sample_rate, &swrLayout, format, rate, 0, nullptr);
  swr.reset(made);
  if (err < 0 || (err = swr_init(swr.get())) < 0) return FailAv("音声を変換できません", err);
  return true;
}

// Resamples a decoded frame (or, with null, what the resampler still holds) into
// the FIFO in front of the MP3 encoder.
bool Transcoder::State::ResampleInto(const AVFrame* frame) {
  if (frame && (frame->format != swrFormat || frame->sample_rate != swrRate ||
                frame->ch_layout.nb_channels != swrLayout.nb_channels ||
                (frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC &&
                 av_channel_layout_compare(&frame->ch_layout, &swrLayout) != 0))) {
    // The audio changed its form: what the old resampler holds first, then a new one.
    if (!ResampleInto(nullptr) ||
        !SetUpResampler(static_cast<AVSampleFormat>(frame->format), frame->sample_rate, frame->ch_layout)) {
      return false;
    }
  }
  int outMax = swr_get_out_samples(swr.get(), frame ? frame->nb_samples : 0);
  if (outMax <= 0) return true;
  uint8_t** buf = nullptr;
  if (av_samples_alloc_array_and_samples(&buf, nullptr, aenc->ch_layout.nb_channels, outMax, aenc->sample_fmt, 0) < 0) {
    return Fail(kFailed, "メモリが足りません");
  }
  int got = swr_convert(swr.get(), buf, outMax, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                        frame ? frame->nb_samples : 0);
  bool ok = true;
  if (got > 0 && av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(buf), got) < got) {
    ok = Fail(kFailed, "メモリが足りません");
  }
  av_freep(&buf[0]);
  av_freep(&buf);
  return ok;
}

bool Transcoder::State::DecodeAudio(const AVPacket* pkt) {
  if (!Decode(adec.get(), pkt, [this](AVFrame* f) { return ResampleInto(f) && EncodeAudioFrames(false); })) {
    return false;
  }
  if (!pkt) return ResampleInto(nullptr) && EncodeAudioFrames(true);
  return true;
}

TranscodeResult Transcoder::Run(const TranscodeJob& job) {
  State& s = *s_;
  s.job = &job;
  if (s.result.status != kOk) return s.result;

  AVRational sar = s.settings.sampleAspect;
  double pixelAspect = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
  bool hd = s.vdec->colorspace == AVCOL_SPC_BT709 || (s.vdec->colorspace == AVCOL_SPC_UNSPECIFIED && s.vdec->height > 576);
  std::string error;
  if (!s.overlay.Init(s.vdec->width, s.vdec->height, pixelAspect, hd ? ColorMatrix::Bt709 : ColorMatrix::Bt601,
                      job.entries, &error)) {
    s.Fail(kFailed, error);
    return s.result;
  }
  if (!s.OpenOutput()) return s.result;
  if (job.progress) {
    s.lastPercent = 0;
    job.progress(0);
  }

  PacketPtr pkt(av_packet_alloc());
  if (!pkt) {
    s.Fail(kFailed, "メモリが足りません");
    return s.result;
  }
  bool readAny = false;
  for (;;) {
    // A read that fails part way (data the reader cannot make sense of, a packet
    // size too large to allocate, a disk error) ends the input, as it does in
    // players and ffmpeg, and counts as damage: the video is made of what was read,
    // and says so. A file that gives nothing at all cannot be read.
    if (int err = av_read_frame(s.in.get(), pkt.get()); err < 0) {
      if (err == AVERROR_EOF) break;
      if (!readAny) {
        s.FailAv("動画ファイルを読めません", err);
        return s.result;
      }
      ++s.damaged;
      break;
    }
    readAny = true;
    bool ok = true;
    if (pkt->stream_index == s.vin->index) {
      ok = s.ReadVideoPacket(pkt.get());
    } else if (s.ain && pkt->stream_index == s.ain->index) {
      if (s.aenc) {
        ok = s.DecodeAudio(pkt.get());
      } else {
        s.CopyAudio(pkt.get());
      }
    }
    av_packet_unref(pkt.get());
    if (!ok) return s.result;
  }
  if (!s.EndHeldGroup(nullptr) || !s.DecodeVideo(nullptr) || !s.FinishVideo()) return s.result;
  if (s.aenc && (!s.DecodeAudio(nullptr) || !s.WriteAudioUpTo(INT64_MAX))) return s.result;
  if (s.framesOut == 0) {
    s.Fail(kBadVideo, "動画ファイルに映像がありません");
    return s.result;
  }
  int err = av_write_trailer(s.out.get());
  if (err >= 0 && s.out->pb->error < 0) err = s.out->pb->error;
  if (err >= 0) err = avio_closep(&s.out->pb);
  if (err < 0) {
    s.FailAv("出力ファイルに書けません", err);
    return s.result;
  }
  s.result.damagedFrames = s.damaged;
  s.result.patchedFrames = s.patched;
  s.result.madeUs = s.videoWrittenUs;
  s.result.declaredUs = DeclaredVideoUs(s.in.get(), s.vin);
  s.result.frameUs = av_rescale_q(1, s.encoderTimeBase, AVRational{1, 1000000});
  return s.result;
}

}  // namespace muxer
