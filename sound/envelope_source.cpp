#include "sound/envelope_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <new>

#include "sound/envelope_cache.h"
#include "sound/media_input.h"

namespace sound {

namespace {

// Samples before a segment's start that are decoded and dropped, so that decoders
// which need the frames before (MP3's bit reservoir, AAC's and Opus's overlap) give
// the segment's first samples as a decode from the start would.
constexpr int64_t kPrerollMs = 200;
// Above this a file's length is taken as wrong and the envelope kept to it.
constexpr int64_t kMaxLengthMs = int64_t{24} * 3600 * 1000;
// Without a length from the file, this much is made room for.
constexpr int64_t kUnknownLengthMs = int64_t{3} * 3600 * 1000;

using media::AudioStreamIndex;
using media::CodecPtr;
using media::FrameFree;
using media::InputPtr;
using media::Mix;
using media::OpenInput;
using media::PacketFree;

std::vector<AudioTrack> ListTracks(const AVFormatContext* in) {
  std::vector<AudioTrack> out;
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const AVStream* s = in->streams[i];
    if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    AudioTrack t;
    t.ordinal = static_cast<int>(out.size());
    t.codec = avcodec_get_name(s->codecpar->codec_id);
    if (const AVDictionaryEntry* lang = av_dict_get(s->metadata, "language", nullptr, 0)) t.language = lang->value;
    t.channels = s->codecpar->ch_layout.nb_channels;
    t.sampleRate = s->codecpar->sample_rate;
    out.push_back(std::move(t));
  }
  return out;
}

// The frame rate of the first moving picture, in frames a thousand seconds; 0 without one.
int64_t PictureRate(const AVFormatContext* in) {
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const AVStream* s = in->streams[i];
    if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (s->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
    AVRational rate = s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0 ? s->avg_frame_rate : s->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) return 0;
    double perSecond = av_q2d(rate);
    if (!(perSecond > 0 && perSecond < 1000)) return 0;
    return std::llround(perSecond * 1000);
  }
  return 0;
}

// Formats whose seeking guesses a byte position from the bit rate: their times after
// a seek are estimates, so they are decoded in one run from the start, as the player
// plays them.
bool SeeksExactly(const AVFormatContext* in) {
  static const char* const kEstimated[] = {"mp3", "aac", "ac3", "eac3", "dts", "truehd", "mlp", "loas", "mpc"};
  for (const char* name : kEstimated)
    if (std::strcmp(in->iformat->name, name) == 0) return false;
  return true;
}

int16_t ToPeak(float v) {
  float s = v * 32767.0f;
  if (!(s > -32767.0f)) return -32767;  // NaN as well
  if (s > 32767.0f) return 32767;
  return static_cast<int16_t>(std::lround(s));
}

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Packets copied side by side into one buffer, so that a piece costs the demuxer and
// its decoder a few allocations rather than several a packet (which the two threads'
// allocator arenas would hand back and forth). A packet with side data (a skip of
// priming samples, new parameters) is kept whole.
class Packets {
 public:
  Packets() = default;
  Packets(const Packets&) = delete;
  Packets& operator=(const Packets&) = delete;
  ~Packets() { Clear(); }

  void Clear() {
    for (Entry& e : entries_) av_packet_free(&e.whole);
    entries_.clear();
    bytes_.clear();
  }
  // Throws std::bad_alloc when memory runs out.
  void Append(const AVPacket* p) {
    Entry e;
    e.size = std::max(0, p->size);
    e.flags = p->flags;
    e.pts = p->pts;
    e.dts = p->dts;
    e.duration = p->duration;
    entries_.reserve(entries_.size() + 1);
    if (p->side_data_elems > 0) {
      e.whole = av_packet_clone(p);
      if (!e.whole) throw std::bad_alloc();
    } else {
      e.offset = bytes_.size();
      if (e.size > 0) bytes_.insert(bytes_.end(), p->data, p->data + e.size);
      bytes_.insert(bytes_.end(), AV_INPUT_BUFFER_PADDING_SIZE, 0);
    }
    entries_.push_back(e);
  }
  size_t Count() const { return entries_.size(); }
  size_t Bytes() const { return bytes_.size() + entries_.size() * sizeof(Entry); }
  // Packet i, through `view` (an allocated packet that is only pointed, never owned).
  const AVPacket* At(size_t i, AVPacket* view) const {
    const Entry& e = entries_[i];
    if (e.whole) return e.whole;
    view->buf = nullptr;
    view->data = const_cast<uint8_t*>(bytes_.data() + e.offset);
    view->size = e.size;
    view->flags = e.flags;
    view->pts = e.pts;
    view->dts = e.dts;
    view->duration = e.duration;
    view->side_data = nullptr;
    view->side_data_elems = 0;
    return view;
  }

 private:
  struct Entry {
    size_t offset = 0;
    int size = 0;
    int flags = 0;
    int64_t pts = AV_NOPTS_VALUE, dts = AV_NOPTS_VALUE, duration = 0;
    AVPacket* whole = nullptr;
  };
  std::vector<uint8_t> bytes_;
  std::vector<Entry> entries_;
};

// A piece of the file for a decoder: the packets of blocks [first, end) of the
// envelope, with the packets of the preroll before them.
struct Job {
  int64_t firstBlock = 0;
  int64_t endBlock = 0;
  Packets packets;
  size_t bytes = 0;
};

// The pieces between the demuxer and the decoders, bounded in bytes so that a
// fast demuxer never holds much of the file.
class JobQueue {
 public:
  explicit JobQueue(size_t maxBytes) : maxBytes_(maxBytes) {}
  // Waits while full; false when stopped.
  bool Push(std::unique_ptr<Job> job, const std::atomic<bool>& stop) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!jobs_.empty() && bytes_ + job->bytes > maxBytes_) {
      if (stop.load(std::memory_order_relaxed)) return false;
      changed_.wait_for(lock, std::chrono::milliseconds(20));
    }
    bytes_ += job->bytes;
    jobs_.push_back(std::move(job));
    changed_.notify_all();
    return true;
  }
  // The next piece; null once closed and empty.
  std::unique_ptr<Job> Pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !jobs_.empty() || closed_; });
    if (jobs_.empty()) return nullptr;
    std::unique_ptr<Job> job = std::move(jobs_.front());
    jobs_.pop_front();
    bytes_ -= job->bytes;
    changed_.notify_all();
    return job;
  }
  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

 private:
  size_t maxBytes_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Job>> jobs_;
  size_t bytes_ = 0;
  bool closed_ = false;
};

// What the decoders share: the stream's parameters and times, the envelope.
struct StreamFacts {
  const AVCodecParameters* parameters = nullptr;
  AVRational timeBase{1, 1};
  int64_t startTimeUs = 0;
};

// One worker's decoder: a codec of its own, decoding piece after piece.
class PieceDecoder {
 public:
  PieceDecoder(Envelope* envelope, const StreamFacts& facts, std::atomic<int64_t>* damaged)
      : envelope_(envelope), facts_(facts), damaged_(damaged) {}

  bool Open() {
    const AVCodec* codec = avcodec_find_decoder(facts_.parameters->codec_id);
    if (!codec) return false;
    codec_.reset(avcodec_alloc_context3(codec));
    if (!codec_ || avcodec_parameters_to_context(codec_.get(), facts_.parameters) < 0) return false;
    codec_->thread_count = 1;  // the pieces are the parallel part
    codec_->pkt_timebase = facts_.timeBase;
    if (avcodec_open2(codec_.get(), codec, nullptr) < 0) return false;
    frame_.reset(av_frame_alloc());
    view_.reset(av_packet_alloc());
    return frame_ && view_;
  }

  // Decodes a piece's packets from a fresh state and publishes its blocks.
  void Decode(const Job& job) {
    beginMs_ = job.firstBlock * kBlockMs;
    endMs_ = job.endBlock * kBlockMs;
    nextPublish_ = job.firstBlock;
    endBlock_ = job.endBlock;
    expectedSample_ = INT64_MIN;
    avcodec_flush_buffers(codec_.get());
    bool past = false;
    for (size_t i = 0; i < job.packets.Count(); ++i) {
      int sent = avcodec_send_packet(codec_.get(), job.packets.At(i, view_.get()));
      if (sent < 0 && sent != AVERROR(EAGAIN)) damaged_->fetch_add(1, std::memory_order_relaxed);
      if ((past = Receive())) break;
    }
    if (!past) {
      avcodec_send_packet(codec_.get(), nullptr);  // the frames the decoder still holds
      Receive();
    }
    PublishUpTo(job.endBlock);
  }

 private:
  // Takes every frame the decoder has; true when past the piece's end.
  bool Receive() {
    for (;;) {
      int r = avcodec_receive_frame(codec_.get(), frame_.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return false;
      if (r < 0) {
        damaged_->fetch_add(1, std::memory_order_relaxed);
        return false;
      }
      bool past = Take(frame_.get());
      av_frame_unref(frame_.get());
      if (past) return true;
    }
  }

  // Adds a frame's samples to the level-0 peaks of this piece; true once a sample
  // at or after the piece's end has been seen.
  bool Take(const AVFrame* f) {
    int rate = f->sample_rate;
    int n = f->nb_samples;
    if (rate <= 0 || n <= 0) return false;
    // The frame's first sample, counted in samples from the file's start time.
    int64_t first;
    if (f->best_effort_timestamp != AV_NOPTS_VALUE) {
      int64_t us =
          av_rescale_q(f->best_effort_timestamp, facts_.timeBase, AVRational{1, AV_TIME_BASE}) - facts_.startTimeUs;
      first = av_rescale(us, rate, AV_TIME_BASE);
    } else if (expectedSample_ != INT64_MIN) {
      first = expectedSample_;
    } else {
      return false;
    }
    expectedSample_ = first + n;
    if (static_cast<size_t>(n) > mix_.size()) {
      try {
        mix_.resize(static_cast<size_t>(n));
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
    if (!Mix(f, mix_.data())) return false;
    std::span<Peak> peaks = envelope_->Level0();
    int64_t i = 0;
    // Samples before the piece's start (preroll, or before the file's start) are dropped.
    int64_t beginSample = (beginMs_ * rate + 999) / 1000;
    if (first < beginSample) i = std::min<int64_t>(n, beginSample - first);
    bool past = false;
    while (i < n) {
      int64_t s = first + i;
      int64_t ms = FloorDiv(s * 1000, rate);
      if (ms >= endMs_) {
        past = true;
        break;
      }
      int64_t nextSample = ((ms + 1) * rate + 999) / 1000;
      int64_t j = std::min<int64_t>(n, i + (nextSample - s));
      // Never into a block already published (times that went back).
      if (ms / kBlockMs >= nextPublish_ && ms < static_cast<int64_t>(peaks.size())) {
        // The lowest and highest of the millisecond in floats, rounded once.
        const float* m = mix_.data();
        float lo = m[i], hi = m[i];
        for (int64_t k = i + 1; k < j; ++k) {
          lo = m[k] < lo ? m[k] : lo;
          hi = m[k] > hi ? m[k] : hi;
        }
        Peak& p = peaks[static_cast<size_t>(ms)];
        p.Merge({ToPeak(lo), ToPeak(hi)});
      }
      i = j;
    }
    // Every millisecond before the next sample's is final.
    int64_t finalMs = past ? endMs_ : FloorDiv((first + n) * 1000, rate);
    PublishUpTo(std::min(endBlock_, FloorDiv(finalMs, kBlockMs)));
    return past;
  }

  void PublishUpTo(int64_t block) {
    for (; nextPublish_ < std::min(block, endBlock_); ++nextPublish_) envelope_->Publish(nextPublish_);
  }

  Envelope* envelope_;
  StreamFacts facts_;
  std::atomic<int64_t>* damaged_;
  CodecPtr codec_;
  std::unique_ptr<AVFrame, FrameFree> frame_;
  std::unique_ptr<AVPacket, PacketFree> view_;
  std::vector<float> mix_;
  int64_t beginMs_ = 0, endMs_ = 0, nextPublish_ = 0, endBlock_ = 0;
  int64_t expectedSample_ = INT64_MIN;
};

// The demuxer: reads the file once, in the order the segments are taken, and cuts it
// into pieces of a few blocks for the decoders; seeks only where the next piece is
// not where the last one ended.
class PieceCutter {
 public:
  static constexpr int64_t kPieceBlocks = 8;

  PieceCutter(AVFormatContext* in, int stream, bool exact, const StreamFacts& facts, std::atomic<bool>* stop)
      : in_(in),
        stream_(stream),
        exact_(exact),
        facts_(facts),
        stop_(stop),
        read_(av_packet_alloc()),
        view_(av_packet_alloc()) {
    if (!read_ || !view_) throw std::bad_alloc();
  }

  // The packets of blocks [first, end), with their preroll. Throws std::bad_alloc
  // when memory runs out.
  std::unique_ptr<Job> Cut(int64_t firstBlock, int64_t endBlock) {
    auto job = std::make_unique<Job>();
    job->firstBlock = firstBlock;
    job->endBlock = endBlock;
    int64_t beginMs = firstBlock * kBlockMs, endMs = endBlock * kBlockMs;
    if (readToMs_ != beginMs) {
      if (!exact_ && readToMs_ > beginMs) return job;  // cannot go back: gaps
      if (exact_) Seek(beginMs);
    }
    for (size_t i = 0; i < recent_.Count(); ++i) job->packets.Append(recent_.At(i, view_.get()));
    recent_.Clear();
    for (;;) {
      if (!hasRead_) {
        if (atEnd_ || stop_->load(std::memory_order_relaxed)) break;
        int r = av_read_frame(in_, read_.get());
        if (r < 0) {
          if (r == AVERROR(EAGAIN)) continue;
          // The end, or damage the demuxer cannot read past.
          if (r == AVERROR_EOF || !in_->pb || avio_feof(in_->pb) || ++readErrors_ > 1000) atEnd_ = true;
          continue;
        }
        if (read_->stream_index != stream_ || EndMs(read_.get()) < beginMs - 2 * kPrerollMs) {
          av_packet_unref(read_.get());
          continue;
        }
        hasRead_ = true;
      }
      int64_t at = StartMs(read_.get());
      if (at != INT64_MIN && at >= endMs) break;  // the next piece's
      job->packets.Append(read_.get());
      // The piece's last packets are the next piece's preroll.
      if (at == INT64_MIN || at >= endMs - kPrerollMs) recent_.Append(read_.get());
      av_packet_unref(read_.get());
      hasRead_ = false;
    }
    job->bytes = job->packets.Bytes();
    readToMs_ = endMs;
    return job;
  }

 private:
  int64_t StartMs(const AVPacket* p) const {
    if (p->pts == AV_NOPTS_VALUE) return INT64_MIN;
    return FloorDiv(av_rescale_q(p->pts, facts_.timeBase, AVRational{1, AV_TIME_BASE}) - facts_.startTimeUs, 1000);
  }
  int64_t EndMs(const AVPacket* p) const {
    if (p->pts == AV_NOPTS_VALUE || p->duration <= 0) return INT64_MAX;
    return FloorDiv(
        av_rescale_q(p->pts + p->duration, facts_.timeBase, AVRational{1, AV_TIME_BASE}) - facts_.startTimeUs, 1000);
  }
  void Seek(int64_t beginMs) {
    recent_.Clear();
    av_packet_unref(read_.get());
    hasRead_ = false;
    atEnd_ = false;
    int64_t targetUs = std::max<int64_t>(0, beginMs - kPrerollMs) * 1000 + facts_.startTimeUs;
    int64_t ts = av_rescale_q(targetUs, AVRational{1, AV_TIME_BASE}, facts_.timeBase);
    const AVStream* s = in_->streams[stream_];
    if (beginMs == 0 && s->start_time != AV_NOPTS_VALUE) ts = s->start_time;
    if (av_seek_frame(in_, stream_, ts, AVSEEK_FLAG_BACKWARD) < 0)
      avformat_seek_file(in_, stream_, INT64_MIN, ts, ts, 0);
  }

  AVFormatContext* in_;
  int stream_;
  bool exact_;
  StreamFacts facts_;
  std::atomic<bool>* stop_;
  std::unique_ptr<AVPacket, PacketFree> read_;  // the packet last read, while hasRead_
  std::unique_ptr<AVPacket, PacketFree> view_;
  bool hasRead_ = false;
  Packets recent_;
  int64_t readToMs_ = 0;  // a freshly opened file reads from its start
  bool atEnd_ = false;
  int readErrors_ = 0;
};

// In flight between the demuxer and the decoders: at most this many bytes of packets.
constexpr size_t kQueueBytes = size_t{4} << 20;

}  // namespace

EnvelopeSource::EnvelopeSource(EnvelopeRequest request) : request_(std::move(request)) {
  focusFrom_ = request_.focusFromMs;
  focusTo_ = request_.focusToMs;
  try {
    coordinator_ = std::thread([this] { Run(); });
  } catch (...) {
    state_.store(EnvelopeState::Failed, std::memory_order_release);
  }
}

EnvelopeSource::~EnvelopeSource() {
  stop_.store(true, std::memory_order_relaxed);
  if (coordinator_.joinable()) coordinator_.join();
}

std::vector<AudioTrack> EnvelopeSource::Tracks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tracks_;
}

void EnvelopeSource::Focus(int64_t fromMs, int64_t toMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  focusFrom_ = fromMs;
  focusTo_ = toMs;
}

bool EnvelopeSource::TakeSegment(Segment* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pending_.empty()) return false;
  // Nearest the part on screen; what lies after it before what lies before it, as
  // the author reads on.
  int64_t from = FloorDiv(focusFrom_, kBlockMs), to = FloorDiv(focusTo_ + kBlockMs - 1, kBlockMs);
  auto distance = [&](const Segment& s) -> int64_t {
    if (s.endBlock > from && s.firstBlock < to) return 0;
    return s.firstBlock >= to ? s.firstBlock - to : 2 * (from - s.endBlock) + 1;
  };
  auto best = std::min_element(pending_.begin(), pending_.end(),
                               [&](const Segment& a, const Segment& b) { return distance(a) < distance(b); });
  *out = *best;
  pending_.erase(best);
  return true;
}

void EnvelopeSource::Run() {
  try {
    Make();
  } catch (const std::bad_alloc&) {
    // Out of memory on the way: the workers are stopped and joined by Make's guard.
    state_.store(EnvelopeState::Failed, std::memory_order_release);
  }
}

void EnvelopeSource::Make() {
  CacheKey key;
  bool keyed = KeyOfFile(request_.path, request_.track, &key);
  if (keyed && !request_.cacheDir.empty()) {
    CachedEnvelope cached;
    if (ReadCachedEnvelope(request_.cacheDir, key, &cached)) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        tracks_ = std::move(cached.tracks);
      }
      damaged_.store(cached.damaged, std::memory_order_relaxed);
      framesPer1000s_.store(cached.framesPer1000s, std::memory_order_release);
      envelope_ = std::move(cached.envelope);
      fromCache_.store(true, std::memory_order_release);
      state_.store(EnvelopeState::Complete, std::memory_order_release);
      return;
    }
  }
  InputPtr in = OpenInput(request_.path, &stop_);
  if (!in) {
    state_.store(EnvelopeState::Failed, std::memory_order_release);
    return;
  }
  framesPer1000s_.store(PictureRate(in.get()), std::memory_order_release);
  {
    std::vector<AudioTrack> tracks = ListTracks(in.get());
    std::lock_guard<std::mutex> lock(mutex_);
    tracks_ = std::move(tracks);
  }
  int stream = AudioStreamIndex(in.get(), request_.track);
  if (stream < 0) {
    state_.store(EnvelopeState::NoSound, std::memory_order_release);
    return;
  }
  for (unsigned i = 0; i < in->nb_streams; ++i)
    in->streams[i]->discard = static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  StreamFacts facts;
  facts.parameters = in->streams[stream]->codecpar;
  facts.timeBase = in->streams[stream]->time_base;
  facts.startTimeUs = in->start_time != AV_NOPTS_VALUE ? in->start_time : 0;
  int64_t lengthMs = kUnknownLengthMs;
  if (in->duration != AV_NOPTS_VALUE && in->duration > 0) lengthMs = (in->duration + 999) / 1000;
  lengthMs = std::min(lengthMs, kMaxLengthMs);
  bool exact = SeeksExactly(in.get());
  envelope_ = Envelope::Make(lengthMs);
  if (!envelope_) {
    state_.store(EnvelopeState::Failed, std::memory_order_release);
    return;
  }
  // The decoders read the parameters while the demuxer reads on: a copy of their own.
  std::unique_ptr<AVCodecParameters, void (*)(AVCodecParameters*)> parameters(
      avcodec_parameters_alloc(), [](AVCodecParameters* p) { avcodec_parameters_free(&p); });
  if (!parameters || avcodec_parameters_copy(parameters.get(), facts.parameters) < 0) {
    state_.store(EnvelopeState::Failed, std::memory_order_release);
    return;
  }
  facts.parameters = parameters.get();
  int threads =
      request_.threads > 0 ? request_.threads : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
  int64_t blocks = envelope_->BlockCount();
  {
    // The part on screen first, then what follows it, then what comes before it. A
    // file whose seeking is an estimate is read once from its start.
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t from = exact ? std::clamp<int64_t>(FloorDiv(focusFrom_, kBlockMs), 0, blocks - 1) : 0;
    if (from > 0) pending_.push_back({0, from});
    pending_.push_back({from, blocks});
  }
  JobQueue queue(kQueueBytes);
  state_.store(EnvelopeState::Decoding, std::memory_order_release);
  std::atomic<bool> decoderFailed{false};
  auto work = [&] {
    try {
      PieceDecoder decoder(envelope_.get(), facts, &damaged_);
      bool open = decoder.Open();
      if (!open) decoderFailed.store(true, std::memory_order_relaxed);
      while (std::unique_ptr<Job> job = queue.Pop())
        if (open && !stop_.load(std::memory_order_relaxed)) decoder.Decode(*job);
    } catch (const std::bad_alloc&) {
      decoderFailed.store(true, std::memory_order_relaxed);
      while (queue.Pop()) {
      }
    }
  };
  std::vector<std::thread> workers;
  struct Joiner {
    JobQueue& queue;
    std::vector<std::thread>& workers;
    ~Joiner() {
      queue.Close();
      for (std::thread& w : workers) w.join();
    }
  } joiner{queue, workers};
  for (int t = 0; t < threads; ++t) {
    try {
      workers.emplace_back(work);
    } catch (...) {
      break;  // fewer threads do the same work
    }
  }
  // With no thread to be had, this one decodes too.
  std::unique_ptr<PieceDecoder> inlineDecoder;
  if (workers.empty()) {
    inlineDecoder = std::make_unique<PieceDecoder>(envelope_.get(), facts, &damaged_);
    if (!inlineDecoder->Open()) decoderFailed.store(true, std::memory_order_relaxed);
  }
  // After each piece: leaves the segment being read when the part on screen has moved
  // to where nothing is decoded or cut yet, splitting the segment where it lies.
  auto refocus = [&](const Segment& segment, int64_t next) {
    if (!exact || next >= segment.endBlock) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t from = std::clamp<int64_t>(FloorDiv(focusFrom_, kBlockMs), 0, blocks - 1);
    int64_t to = std::clamp<int64_t>(FloorDiv(focusTo_ + kBlockMs - 1, kBlockMs), from + 1, blocks);
    int64_t wanted = from;
    while (wanted < to && envelope_->IsPublished(wanted)) ++wanted;
    if (wanted == to) return false;                                                                   // all on screen
    if (wanted >= segment.firstBlock && wanted < next + 2 * PieceCutter::kPieceBlocks) return false;  // cut, or next
    if (wanted > next && wanted < segment.endBlock) {
      pending_.push_back({next, wanted});
      pending_.push_back({wanted, segment.endBlock});
      return true;
    }
    for (const Segment& s : pending_)
      if (wanted >= s.firstBlock && wanted < s.endBlock) {
        pending_.push_back({next, segment.endBlock});
        return true;
      }
    return false;
  };
  {
    PieceCutter cutter(in.get(), stream, exact, facts, &stop_);
    Segment segment;
    while (!stop_.load(std::memory_order_relaxed) && TakeSegment(&segment)) {
      for (int64_t b = segment.firstBlock; b < segment.endBlock && !stop_.load(std::memory_order_relaxed);) {
        int64_t e = std::min(segment.endBlock, b + PieceCutter::kPieceBlocks);
        std::unique_ptr<Job> job = cutter.Cut(b, e);
        if (inlineDecoder) {
          if (!decoderFailed.load(std::memory_order_relaxed)) inlineDecoder->Decode(*job);
        } else if (!queue.Push(std::move(job), stop_)) {
          break;
        }
        b = e;
        if (refocus(segment, b)) break;
      }
    }
  }
  queue.Close();
  for (std::thread& w : workers) w.join();
  workers.clear();
  if (stop_.load(std::memory_order_relaxed)) return;
  // Whatever could not be read is left as gaps.
  for (int64_t b = 0; b < blocks; ++b) envelope_->Publish(b);
  // Complete once the cache entry is written, so that a reopen after it finds it.
  if (keyed && !decoderFailed.load() && !request_.cacheDir.empty()) {
    std::vector<AudioTrack> tracks = Tracks();
    CacheKey now;
    // A file that changed while it was read is not cached under its old key.
    if (KeyOfFile(request_.path, request_.track, &now) && now.size == key.size && now.mtimeSec == key.mtimeSec &&
        now.mtimeNsec == key.mtimeNsec)
      WriteCachedEnvelope(request_.cacheDir, key, *envelope_, tracks, damaged_.load(std::memory_order_relaxed),
                          framesPer1000s_.load(std::memory_order_relaxed));
  }
  state_.store(EnvelopeState::Complete, std::memory_order_release);
}

}  // namespace sound
