// The envelope: its levels against a plain scan, the decode of tones at known times in
// the file formats an author meets (on one thread and in parallel segments), files
// without sound, several audio tracks, damaged files, and the cache.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
}

#include "sound/envelope.h"
#include "sound/envelope_cache.h"
#include "sound/envelope_source.h"
#include "sound_clips.h"

namespace {

using kr_test::SoundClip;
using kr_test::Tone;
using kr_test::Tones;
using sound::Envelope;
using sound::EnvelopeRequest;
using sound::EnvelopeSource;
using sound::EnvelopeState;
using sound::Peak;

// Waits, boundedly, for a source to end its work.
EnvelopeState Finish(const EnvelopeSource& source) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < until) {
    EnvelopeState s = source.State();
    // Any other state ends the wait, NoSound and Failed included, so the caller has to compare the
    // result itself.
    if (s != EnvelopeState::Probing && s != EnvelopeState::Decoding) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "the envelope was not finished in 90 s";
  // ADD_FAILURE records the failure and goes on, where an ASSERT would not compile in a function
  // that returns a value.
  return source.State();
}

// The stretches whose peaks pass a tenth of full scale, in milliseconds.
std::vector<Tone> Loud(const Envelope& e) {
  std::vector<Tone> out;
  bool in = false;
  for (int64_t ms = 0; ms < e.LengthMs(); ++ms) {
    Peak p = e.Range(ms, ms + 1);
    // A tenth of 32767 is 3277, rounded. A gap counts as quiet, so one undecoded millisecond
    // inside a tone splits it into two stretches.
    bool loud = !p.IsGap() && (p.max > 3277 || p.min < -3277);
    if (loud && !in) out.push_back({ms, ms});
    // The end is exclusive: loud milliseconds 2000 to 4999 give {2000, 5000}. The stretch was
    // pushed just above, at its first loud millisecond, so back() exists here.
    if (loud) out.back().toMs = ms + 1;
    in = loud;
  }
  return out;
}

// Where the player's time of a sound's time 0 is: the video's start after the file's
// (MPEG-TS keeps AAC's priming samples before the picture), 0 without a picture.
int64_t PictureOffsetMs(const std::string& path) {
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return 0;
  int64_t offset = 0;
  if (avformat_find_stream_info(in, nullptr) >= 0 && in->start_time != AV_NOPTS_VALUE)
    for (unsigned i = 0; i < in->nb_streams; ++i) {
      const AVStream* s = in->streams[i];
      // The stream's start is in its own time base and the file's in microseconds, so the first is
      // rescaled before they are subtracted. A picture at 1.423 s in a file starting at 1.400 s
      // gives 23000 microseconds, or 23 ms.
      if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && s->start_time != AV_NOPTS_VALUE)
        offset = (av_rescale_q(s->start_time, s->time_base, AVRational{1, 1000000}) - in->start_time) / 1000;
    }
  avformat_close_input(&in);
  return offset;
}

// The offset moves the expected tones from the sound's own time to the player's. A failed ASSERT
// leaves only this helper, not the calling test.
void ExpectTones(const Envelope& e, int64_t tolerance, const std::string& what, int64_t offset = 0) {
  std::vector<Tone> loud = Loud(e);
  // The counts must agree before the loop, which indexes Tones() by the stretches found.
  ASSERT_EQ(loud.size(), Tones().size()) << what;
  for (size_t i = 0; i < loud.size(); ++i) {
    EXPECT_NEAR(loud[i].fromMs, Tones()[i].fromMs + offset, tolerance) << what << ", start of tone " << i;
    EXPECT_NEAR(loud[i].toMs, Tones()[i].toMs + offset, tolerance) << what << ", end of tone " << i;
  }
}

// The callers pass the result to Finish before they look at its tracks, its envelope or whether it
// came from the cache.
std::unique_ptr<EnvelopeSource> Open(const std::string& path, int threads, const std::string& cache = {},
                                     int track = 0) {
  EnvelopeRequest r;
  r.path = path;
  r.threads = threads;
  r.cacheDir = cache;
  r.track = track;
  return std::make_unique<EnvelopeSource>(r);
}

TEST(EnvelopeLevels, RangesOverEveryLevelAgreeWithAPlainScanAndSkipUnpublishedBlocks) {
  // The extra 100 ms need a fourth, partly filled block, which gives the test one to leave
  // unpublished.
  auto e = Envelope::Make(3 * sound::kBlockMs + 100);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->BlockCount(), 4);
  // A fixed seed, so that a failure comes back with the same peaks on the next run.
  std::mt19937 random(7);
  std::span<Peak> level0 = e->Level0();
  for (size_t i = 0; i < level0.size(); ++i) {
    // Entries 0, 997, 1994 and so on keep the value Make gave them, which has to read as a gap.
    // The case {0, 1} below therefore compares a gap with a gap.
    if (i % 997 == 0) continue;  // a gap here and there
    // Both values lie between -30000 and 29999 and so fit 16 bits; they are sorted below because a
    // peak's min may not be above its max.
    int16_t a = static_cast<int16_t>(random() % 60000 - 30000), b = static_cast<int16_t>(random() % 60000 - 30000);
    level0[i] = {std::min(a, b), std::max(a, b)};
  }
  // Level 0 is filled first and published afterwards. Block 3 has its peaks as well, so if Range
  // shows a gap there, it is the missing Publish that hides them.
  for (int64_t b = 0; b < 3; ++b) e->Publish(b);  // block 3 stays unpublished
  EXPECT_EQ(e->PublishedCount(), 3);
  // The reference reads level 0 directly and knows nothing of publishing, so it has to stop at the
  // end of block 3's predecessor by itself.
  auto plain = [&](int64_t from, int64_t to) {
    Peak p;
    for (int64_t i = std::max<int64_t>(0, from); i < std::min<int64_t>(to, 3 * sound::kBlockMs); ++i)
      p.Merge(level0[static_cast<size_t>(i)]);
    return p;
  };
  // The ranges include single milliseconds, unaligned ends and a pair around a multiple of 4096:
  // {8191, 8193} takes one millisecond from each side of 8192.
  struct Case {
    int64_t from, to;
  } cases[] = {{0, 1}, {5, 6}, {0, 16}, {3, 200}, {100, 5000}, {0, 3 * 4096}, {4000, 4200}, {8191, 8193}};
  for (const Case& c : cases) {
    // The levels cover a range to the peak of their own width at the two ends: a
    // range aligned to them is exact.
    Peak got = e->Range(c.from, c.to);
    Peak want = plain(c.from, c.to);
    // Short ranges must be exact. A longer one, such as {3, 200} with 197 ms, may take in
    // neighbours at its ends, so its peak may be wider than the plain one but never narrower.
    if (c.to - c.from < 160) {
      EXPECT_EQ(got.min, want.min) << c.from << ".." << c.to;
      EXPECT_EQ(got.max, want.max) << c.from << ".." << c.to;
    } else {
      EXPECT_LE(got.min, want.min);
      EXPECT_GE(got.max, want.max);
    }
  }
  EXPECT_TRUE(e->Range(3 * sound::kBlockMs, 3 * sound::kBlockMs + 50).IsGap()) << "an unpublished block";
  EXPECT_TRUE(e->Range(997, 998).IsGap()) << "a gap";
  std::vector<Peak> pixels(10);
  e->Pixels(100.0, 0.25, pixels);  // four pixels a millisecond
  // At 0.25 ms a pixel, pixels 0 to 3 show millisecond 100, 4 to 7 show 101, and 8 and 9 show 102;
  // the whole-number division i / 4 gives the same steps.
  for (size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(pixels[i].max, level0[100 + i / 4].max) << i;
}

// One row of the format table. The name serves as the clip's file name and, with its dots
// replaced, as the test's name; lossless decides whether the two decodes must agree exactly or
// only closely.
struct Format {
  const char* name;
  std::vector<std::string> args;
  bool video;
  int64_t toleranceMs;  // lossy coding smears a tone's edges
  bool lossless;
};

class EnvelopeFormats : public testing::TestWithParam<Format> {};

TEST_P(EnvelopeFormats, ShowTheTonesWhereTheyAreOnOneThreadAndInParallelSegmentsAlike) {
  const Format& f = GetParam();
  std::string path = SoundClip(f.name, f.args, f.video);
  auto one = Open(path, 1);
  auto four = Open(path, 4);
  ASSERT_EQ(Finish(*one), EnvelopeState::Complete);
  ASSERT_EQ(Finish(*four), EnvelopeState::Complete);
  ASSERT_EQ(one->Tracks().size(), 1u);
  EXPECT_EQ(one->Tracks()[0].channels, 2);
  // Lossy coders work in whole frames and may pad the ends, so the minute is only met to within
  // 100 ms.
  EXPECT_NEAR(static_cast<double>(one->Get()->LengthMs()), 60000.0, 100.0);
  int64_t offset = PictureOffsetMs(path);
  // Each decode is first held against the known tones and then against the other one, so an error
  // common to both would still show here.
  ExpectTones(*one->Get(), f.toleranceMs, std::string(f.name) + " on one thread", offset);
  ExpectTones(*four->Get(), f.toleranceMs, std::string(f.name) + " on four", offset);
  // The segments join without a seam: the same peaks as one decode from the start.
  int differ = 0;
  for (int64_t ms = 0; ms < one->Get()->LengthMs(); ++ms) {
    Peak a = one->Get()->Range(ms, ms + 1), b = four->Get()->Range(ms, ms + 1);
    // Lossy decoders carry state from frame to frame, so one started in mid-file may differ a
    // little: 64 is about 0.2 % of full scale. Lossless sound has no such excuse.
    int tolerance = f.lossless ? 0 : 64;
    if (a.IsGap() != b.IsGap() || std::abs(a.min - b.min) > tolerance || std::abs(a.max - b.max) > tolerance) {
      // Every difference is counted but only the first five are reported, as a shifted segment
      // could otherwise print thousands of lines.
      if (differ++ < 5)
        ADD_FAILURE() << f.name << " differs at " << ms << " ms: " << a.min << "/" << a.max << " against " << b.min
                      << "/" << b.max;
    }
  }
  EXPECT_EQ(differ, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, EnvelopeFormats,
    testing::Values(Format{"tones.wav", {"-c:a", "pcm_s16le"}, false, 1, true},
                    Format{"tones.flac", {"-c:a", "flac"}, false, 1, true},
                    Format{"tones.m4a", {"-c:a", "aac", "-b:a", "128k"}, false, 20, false},
                    Format{"tones.ogg", {"-c:a", "libopus", "-b:a", "96k"}, false, 20, false},
                    Format{"tones.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}, false, 20, false},
                    Format{"tones.mp4", {"-c:a", "aac", "-b:a", "128k"}, true, 20, false},
                    // MPEG-TS starts its times at 1.4 s: the envelope counts from the file's start, as the player.
                    Format{"tones.ts", {"-c:a", "aac", "-b:a", "128k"}, true, 20, false},
                    Format{"tones.mkv", {"-c:a", "flac"}, true, 1, true}),
    [](const testing::TestParamInfo<Format>& info) {
      // GoogleTest takes only letters, digits and underscores in a parameter's name, so
      // "tones.wav" becomes "tones_wav". Two rows may not end up with the same name.
      std::string n = info.param.name;
      for (char& c : n)
        if (c == '.') c = '_';
      return n;
    });

TEST(EnvelopeFiles, AFileWithoutSoundSaysSoAndOneThatIsNoMediaFails) {
  std::string silent = SoundClip("picture.mp4", {"-an"}, true);
  // No audio stream at all: the -an drops the one the clip maker gives.
  auto none = Open(silent, 4);
  EXPECT_EQ(Finish(*none), EnvelopeState::NoSound);
  EXPECT_TRUE(none->Tracks().empty());
  EXPECT_EQ(none->Get(), nullptr);

  std::string dir = kr_test::ScratchDir();
  // A subtitle file is media without sound.
  std::ofstream(dir + "/words.srt") << "1\n00:00:01,000 --> 00:00:02,000\nnot a sound\n";
  auto text = Open(dir + "/words.srt", 4);
  // NoSound is for a file that opens but lacks the track asked for; the files below that can't be
  // read at all give Failed.
  EXPECT_EQ(Finish(*text), EnvelopeState::NoSound);
  std::ofstream(dir + "/nothing.wav") << "RIFF";
  auto nothing = Open(dir + "/nothing.wav", 4);
  EXPECT_EQ(Finish(*nothing), EnvelopeState::Failed);
  auto missing = Open(dir + "/missing.wav", 4);
  EXPECT_EQ(Finish(*missing), EnvelopeState::Failed);
  // A second track asked of a file that has one.
  auto second = Open(SoundClip("tones.wav", {"-c:a", "pcm_s16le"}), 4, {}, 1);
  EXPECT_EQ(Finish(*second), EnvelopeState::NoSound);
  // The track list still names the one track there is, which tells a wrong track number from a
  // file without sound.
  EXPECT_EQ(second->Tracks().size(), 1u);
}

TEST(EnvelopeFiles, EachAudioTrackHasItsOwnEnvelopeAndCacheEntry) {
  std::string dir = kr_test::ScratchDir();
  std::string path = dir + "/two.mkv";
  std::string tones = SoundClip("tones.flac", {"-c:a", "flac"});
  // Track 0 is the clip with its tones and pauses, track 1 an unbroken 500 Hz sine of the same
  // length. In a pause of the tones only track 1 is loud, so a mix-up of the two shows.
  ASSERT_TRUE(kr_test::Run({"/usr/bin/ffmpeg",
                            "-nostdin",
                            "-v",
                            "error",
                            "-y",
                            "-i",
                            tones,
                            "-f",
                            "lavfi",
                            "-i",
                            "sine=frequency=500:duration=60:sample_rate=44100",
                            "-map",
                            "0:a",
                            "-map",
                            "1:a",
                            "-c:a",
                            "flac",
                            "-metadata:s:a:1",
                            "language=jpn",
                            path}));
  std::string cache = dir + "/cache";
  auto first = Open(path, 4, cache, 0);
  ASSERT_EQ(Finish(*first), EnvelopeState::Complete);
  ASSERT_EQ(first->Tracks().size(), 2u);
  EXPECT_EQ(first->Tracks()[1].language, "jpn");
  EXPECT_EQ(first->Tracks()[1].sampleRate, 44100);
  ExpectTones(*first->Get(), 1, "track 0");
  auto second = Open(path, 4, cache, 1);
  ASSERT_EQ(Finish(*second), EnvelopeState::Complete);
  // The cache already holds an entry for the same path, so the track has to be part of the key.
  EXPECT_FALSE(second->FromCache()) << "track 1 is not track 0's entry";
  Peak p = second->Get()->Range(5000, 5100);  // silent on track 0
  // ffmpeg's sine source peaks at an eighth of full scale, about 4095, so 3000 leaves some room.
  EXPECT_GT(p.max, 3000);
  auto again = Open(path, 4, cache, 1);
  ASSERT_EQ(Finish(*again), EnvelopeState::Complete);
  EXPECT_TRUE(again->FromCache());
  EXPECT_EQ(again->Get()->Range(5000, 5100).max, p.max);
  // An entry keeps the list of all the file's tracks, not just the one whose envelope it holds.
  EXPECT_EQ(again->Tracks().size(), 2u);
}

// Overwrites with noise the bytes of a file from its first audio packet at or after
// `seconds` to its first one a second later; false when there are none.
bool DamageSecond(const std::string& path, double seconds) {
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return false;
  // -1 stands for not found yet; a real position in the file is 0 or more.
  int64_t from = -1, to = -1;
  AVPacket* p = av_packet_alloc();
  if (p && avformat_find_stream_info(in, nullptr) >= 0) {
    while (to < 0 && av_read_frame(in, p) >= 0) {
      const AVStream* s = in->streams[p->stream_index];
      double t = static_cast<double>(p->pts) * av_q2d(s->time_base);
      // A packet may have no time, and its position is -1 when the demuxer doesn't know it. The
      // value of t is used only once the time is known to be there.
      if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && p->pts != AV_NOPTS_VALUE && p->pos >= 0) {
        if (from < 0 && t >= seconds) from = p->pos;
        if (t >= seconds + 1) to = p->pos;
      }
      av_packet_unref(p);
    }
  }
  av_packet_free(&p);
  avformat_close_input(&in);
  // If the first packet past `seconds` is already a second later, both positions are the same and
  // there is nothing to overwrite.
  if (from < 0 || to <= from) return false;
  // Opening for both in and out keeps the content, where out alone would empty the file. The size
  // and all later offsets stay the same.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(from));
  std::mt19937 random(11);
  // Only the low byte of each random number is written. The stretch runs over everything between
  // the two audio packets, so in a file with a picture its packets there are hit too.
  for (int64_t i = from; i < to; ++i) f.put(static_cast<char>(random()));
  return static_cast<bool>(f);
}

TEST(EnvelopeFiles, ADamagedOrCutShortFileStillGivesTheEnvelopeOfWhatCanBeDecoded) {
  std::string dir = kr_test::ScratchDir();
  struct Case {
    const char* clip;
    std::vector<std::string> args;
  } cases[] = {{"tones.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}},
               {"tones.mkv", {"-c:a", "flac"}},
               {"tones.m4a", {"-c:a", "aac", "-b:a", "128k"}}};
  for (const Case& c : cases) {
    std::string source = SoundClip(c.clip, c.args, std::string(c.clip) == "tones.mkv");
    std::string damaged = dir + "/damaged." + c.clip;
    // DamageSecond writes in place, so it gets a copy: other tests ask for the same clips.
    std::filesystem::copy_file(source, damaged);
    ASSERT_TRUE(DamageSecond(damaged, 27.0)) << c.clip;  // between the third tone and the fourth
    auto e = Open(damaged, 4);
    ASSERT_EQ(Finish(*e), EnvelopeState::Complete) << c.clip;
    std::vector<Tone> loud = Loud(*e->Get());
    // Looks for a stretch by its start alone, since noise decoded as sound may add stretches of
    // its own; for the same reason the number of stretches isn't checked.
    auto found = [&](const Tone& t) {
      for (const Tone& l : loud)
        if (std::abs(l.fromMs - t.fromMs) <= 20) return true;
      return false;
    };
    // The tones before the damage where they are; the one after it whole (MP3's times
    // after a damaged stretch run on from the frames that could be read, as the player's).
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(found(Tones()[i])) << c.clip << ": the tone at " << Tones()[i].fromMs;
    ASSERT_FALSE(loud.empty());
    // The last stretch is taken to be the tone from 41 s to 44 s, well after the damage. Its
    // length must hold to 20 ms, while its place may shift by up to 1.5 s, more than the one
    // second damaged.
    EXPECT_NEAR(loud.back().toMs - loud.back().fromMs, 3000, 20) << c.clip;
    EXPECT_NEAR(loud.back().fromMs, 41000, 1500) << c.clip;

    std::string cut = dir + "/cut." + c.clip;
    std::filesystem::copy_file(source, cut);
    // Six tenths of a minute is about 36 s if the bytes are spread evenly: past the third tone,
    // which ends before 27 s, and short of the one at 41 s.
    std::filesystem::resize_file(cut, std::filesystem::file_size(source) * 6 / 10);
    auto short_ = Open(cut, 4);
    EnvelopeState s = Finish(*short_);
    if (s == EnvelopeState::Failed) continue;  // a container whose index was at its end
    ASSERT_EQ(s, EnvelopeState::Complete) << c.clip;
    std::vector<Tone> head = Loud(*short_->Get());
    ASSERT_GE(head.size(), 3u) << c.clip;
    EXPECT_NEAR(head[0].fromMs, 2000, 20) << c.clip;
    // What was never decoded must be a gap and not silence, which would be a peak of zeros.
    EXPECT_TRUE(short_->Get()->Range(50000, 60000).IsGap()) << c.clip << ": nothing where the file is cut off";
  }
}

TEST(EnvelopeCache, AReopenReadsTheCacheUntilTheFileChanges) {
  std::string dir = kr_test::ScratchDir();
  std::string path = dir + "/film.flac";
  // A copy, as the film is replaced by another sound further down.
  std::filesystem::copy_file(SoundClip("tones.flac", {"-c:a", "flac"}), path);
  std::string cache = dir + "/cache/kirvo-ridaziz";
  auto first = Open(path, 4, cache);
  ASSERT_EQ(Finish(*first), EnvelopeState::Complete);
  EXPECT_FALSE(first->FromCache());
  sound::CacheKey key;
  ASSERT_TRUE(sound::KeyOfFile(path, 0, &key));
  // The test builds the key and the entry's path with the cache's own functions, so that it can
  // damage the very file the source has written.
  std::string entry = sound::CachePath(cache, key);
  ASSERT_TRUE(std::filesystem::exists(entry));
  struct stat st;
  ASSERT_EQ(stat((dir + "/cache/kirvo-ridaziz").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the cache folder is the user's alone";

  auto second = Open(path, 4, cache);
  ASSERT_EQ(Finish(*second), EnvelopeState::Complete);
  EXPECT_TRUE(second->FromCache());
  // Every seventh millisecond is enough here, and as 7 is odd the samples don't keep to the same
  // place within groups of 16 or 4096.
  for (int64_t ms = 0; ms < first->Get()->LengthMs(); ms += 7) {
    Peak a = first->Get()->Range(ms, ms + 1), b = second->Get()->Range(ms, ms + 1);
    ASSERT_EQ(a.min, b.min) << ms;
    ASSERT_EQ(a.max, b.max) << ms;
  }

  // A damaged entry is not believed: decoded again, and written anew.
  std::filesystem::resize_file(entry, std::filesystem::file_size(entry) - 1000);
  auto third = Open(path, 4, cache);
  ASSERT_EQ(Finish(*third), EnvelopeState::Complete);
  EXPECT_FALSE(third->FromCache());
  {
    // The entry keeps its length this time, so only its content can give the damage away. The
    // inner block closes the stream, which puts the byte in the file before the next open.
    std::fstream f(entry, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(100000);
    f.put('\x55');
  }
  auto flipped = Open(path, 4, cache);
  ASSERT_EQ(Finish(*flipped), EnvelopeState::Complete);
  EXPECT_FALSE(flipped->FromCache()) << "a changed byte among the peaks";

  // The file replaced by another sound of the same name: decoded again.
  std::filesystem::copy_file(SoundClip("tones.wav", {"-c:a", "pcm_s16le"}), dir + "/other.wav");
  ASSERT_TRUE(kr_test::Run({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "sine=frequency=300:duration=10", "-c:a", "flac", dir + "/replaced.flac"}));
  // The path stays the same, so the new file has to be told apart by something other than its
  // name.
  std::filesystem::rename(dir + "/replaced.flac", path);
  auto changed = Open(path, 4, cache);
  ASSERT_EQ(Finish(*changed), EnvelopeState::Complete);
  EXPECT_FALSE(changed->FromCache());
  EXPECT_NEAR(static_cast<double>(changed->Get()->LengthMs()), 10000.0, 100.0);
  // The earlier film is silent from 5000 to 5100 ms, so a loud peak here can only come from the
  // new sound.
  EXPECT_GT(changed->Get()->Range(5000, 5100).max, 3000);
}

TEST(EnvelopeCache, ThePicturesFrameRateIsKnownFreshAndFromTheCache) {
  std::string dir = kr_test::ScratchDir();
  std::string path = dir + "/film.mp4";
  std::filesystem::copy_file(SoundClip("tones.mp4", {"-c:a", "aac", "-b:a", "128k"}, true), path);
  auto fresh = Open(path, 4, dir + "/cache");
  ASSERT_EQ(Finish(*fresh), EnvelopeState::Complete);
  // Frames in 1000 seconds: 25 a second give 25000, and a rate such as 23.976 stays a whole
  // number, 23976.
  EXPECT_EQ(fresh->FramesPer1000s(), 25000);
  auto cached = Open(path, 4, dir + "/cache");
  ASSERT_EQ(Finish(*cached), EnvelopeState::Complete);
  EXPECT_TRUE(cached->FromCache());
  // Nothing is decoded on this path, so the rate has to be stored in the entry with the peaks.
  EXPECT_EQ(cached->FramesPer1000s(), 25000);
  auto sound = Open(SoundClip("tones.wav", {"-c:a", "pcm_s16le"}), 4);
  ASSERT_EQ(Finish(*sound), EnvelopeState::Complete);
  EXPECT_EQ(sound->FramesPer1000s(), 0) << "no picture";
}

TEST(EnvelopeCache, TheFolderKeepsItsNewestEntries) {
  std::string dir = kr_test::ScratchDir();
  std::string cache = dir + "/cache";
  auto e = Envelope::Make(1000);
  ASSERT_TRUE(e);
  e->Publish(0);
  for (int i = 0; i < 40; ++i) {
    // No files stand behind these paths, and the write has to succeed all the same. Path and third
    // value change with i, so the 40 keys are all different.
    sound::CacheKey key{dir + "/file" + std::to_string(i), 1000, i, 0, 0};
    ASSERT_TRUE(sound::WriteCachedEnvelope(cache, key, *e, {}, 0));
  }
  size_t entries = 0;
  for (const auto& f : std::filesystem::directory_iterator(cache)) {
    // Any other extension would be something a write had left behind, such as a half-finished
    // file.
    EXPECT_EQ(f.path().extension(), ".env") << "nothing left beside the entries: " << f.path();
    ++entries;
  }
  // Of the 40 entries written, 8 had to go.
  EXPECT_EQ(entries, 32u);
  sound::CachedEnvelope back;
  sound::CacheKey newest{dir + "/file39", 1000, 39, 0, 0};
  EXPECT_TRUE(sound::ReadCachedEnvelope(cache, newest, &back));
  sound::CacheKey otherTime = newest;
  // The rest of the key is the same, so a difference of one nanosecond must be enough to refuse
  // the entry.
  otherTime.mtimeNsec = 1;
  EXPECT_FALSE(sound::ReadCachedEnvelope(cache, otherTime, &back));
}

}  // namespace
