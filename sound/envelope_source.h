// One file's envelope in the making: the file is probed and read once with
// libavformat, the part asked for first, and cut into pieces of a few seconds that
// decoders on worker threads (libavcodec) decode side by side; or it is read back
// from the cache when it was made before.
// Nothing here waits for a worker except the destructor, which stops them first.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sound/envelope.h"

namespace sound {

// An audio track of a file, as the track choice lists it.
struct AudioTrack {
  int ordinal = 0;       // 0 for the file's first audio stream, 1 for the second, ...
  std::string codec;     // the decoder's short name
  std::string language;  // the stream's language tag, or empty
  int channels = 0;
  int sampleRate = 0;
};

struct EnvelopeRequest {
  std::string path;
  int track = 0;            // ordinal of the audio track
  std::string cacheDir;     // empty: no cache
  int threads = 0;          // 0: the machine's cores, at most 8
  int64_t focusFromMs = 0;  // the part on screen, decoded first
  int64_t focusToMs = 30000;
};

enum class EnvelopeState {
  Probing,   // the file is being opened
  Decoding,  // envelope() is there, blocks being published
  Complete,  // every block published
  NoSound,   // the file opened and has no audio track of that ordinal
  Failed,    // the file could not be opened as media
};

class EnvelopeSource {
 public:
  explicit EnvelopeSource(EnvelopeRequest request);
  ~EnvelopeSource();
  EnvelopeSource(const EnvelopeSource&) = delete;
  EnvelopeSource& operator=(const EnvelopeSource&) = delete;

  EnvelopeState State() const { return state_.load(std::memory_order_acquire); }
  // Null while probing and when there is no sound.
  const Envelope* Get() const {
    return State() == EnvelopeState::Decoding || State() == EnvelopeState::Complete ? envelope_.get() : nullptr;
  }
  // The audio tracks of the file, once probed (empty before).
  std::vector<AudioTrack> Tracks() const;
  // True when the envelope was read from the cache.
  bool FromCache() const { return fromCache_.load(std::memory_order_acquire); }
  // Moves the part on screen: segments not yet started are taken nearest it first.
  void Focus(int64_t fromMs, int64_t toMs);
  // The frame rate of the file's picture in frames a thousand seconds (23976 for
  // 23.976 fps), once probed; 0 without a picture.
  int64_t FramesPer1000s() const { return framesPer1000s_.load(std::memory_order_acquire); }
  // Stretches the decoder could not decode (damaged packets), for a word to the user.
  int64_t DamagedPackets() const { return damaged_.load(std::memory_order_relaxed); }

 private:
  struct Segment {
    int64_t firstBlock = 0;
    int64_t endBlock = 0;  // exclusive
  };
  void Run();
  void Make();
  bool TakeSegment(Segment* out);

  EnvelopeRequest request_;
  std::atomic<EnvelopeState> state_{EnvelopeState::Probing};
  std::atomic<bool> stop_{false};
  std::atomic<bool> fromCache_{false};
  std::atomic<int64_t> damaged_{0};
  std::atomic<int64_t> framesPer1000s_{0};
  std::unique_ptr<Envelope> envelope_;
  mutable std::mutex mutex_;  // guards the fields below
  std::vector<AudioTrack> tracks_;
  std::vector<Segment> pending_;
  int64_t focusFrom_ = 0, focusTo_ = 0;
  std::thread coordinator_;  // probes, reads the file and cuts it into pieces for the decoders
};

}  // namespace sound
