// The spectrum of the stretch on screen: the 1 kHz tones in their band and nowhere
// else, silence dark, made on demand without the caller waiting, and a stretch
// shifted by whole pixels taking the columns already made.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sound/spectrum.h"
#include "sound_clips.h"

namespace {

using kr_test::SoundClip;

// Asks until the stretch is made (boundedly); the longest a single ask took.
double AskUntilMade(sound::SpectrumSource& s, double from, double mpp, int pixels, int bands,
                    std::vector<uint8_t>* out) {
  double longest = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    auto a = std::chrono::steady_clock::now();
    bool made = s.Columns(from, mpp, pixels, bands, out);
    longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
    if (made) return longest;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ADD_FAILURE() << "the spectrum was not made in 60 s";
  return longest;
}

TEST(Spectrum, TheTonesStandInTheirBandWhereTheyAreAndSilenceIsDark) {
  for (const char* name : {"tones.wav", "tones.m4a"}) {
    std::string path = std::string(name) == "tones.wav" ? SoundClip(name, {"-c:a", "pcm_s16le"})
                                                        : SoundClip(name, {"-c:a", "aac", "-b:a", "128k"});
    sound::SpectrumSource s(path, 0);
    const int bands = 64, pixels = 400;
    std::vector<uint8_t> cols;
    const uint64_t before = s.Version();
    AskUntilMade(s, 1000, 10, pixels, bands, &cols);  // 1 s to 5 s, 10 ms a pixel
    EXPECT_GT(s.Version(), before);
    ASSERT_EQ(cols.size(), static_cast<size_t>(pixels * bands));
    // 1 kHz in 64 bands up to 11025 Hz: band 5.
    const int toneBand = static_cast<int>(1000.0 / sound::SpectrumSource::kTopHz * bands);
    auto at = [&](double ms, int band) { return cols[static_cast<size_t>((ms - 1000) / 10) * bands + band]; };
    for (double ms : {2200.0, 2800.0, 3300.0}) {
      EXPECT_GT(at(ms, toneBand), 180) << name << " at " << ms;
      EXPECT_LT(at(ms, toneBand + 12), 100) << name << ": a band far above the tone";
    }
    for (double ms : {1200.0, 1800.0, 3800.0, 4800.0}) EXPECT_LT(at(ms, toneBand), 40) << name << " silent at " << ms;
  }
}

TEST(Spectrum, CallersNeverWaitAndAShiftedStretchKeepsWhatWasMade) {
  sound::SpectrumSource s(SoundClip("tones.wav", {"-c:a", "pcm_s16le"}), 0);
  std::vector<uint8_t> cols;
  const double longest = AskUntilMade(s, 0, 30, 1000, 128, &cols);
  EXPECT_LT(longest, 0.05) << "an ask only copies what is made";
  // Ten pixels later: the columns already made come at once, the new ones are asked for.
  std::vector<uint8_t> shifted;
  EXPECT_FALSE(s.Columns(300, 30, 1000, 128, &shifted));
  for (int x = 0; x < 990; ++x)
    for (int b = 0; b < 128; b += 17) ASSERT_EQ(shifted[x * 128 + b], cols[(x + 10) * 128 + b]) << x << " " << b;
  AskUntilMade(s, 300, 30, 1000, 128, &shifted);
  // A file with no sound, or none at all, gives silence and no wait.
  sound::SpectrumSource none(SoundClip("picture.mp4", {"-an"}, true), 0);
  std::vector<uint8_t> dark;
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(none.Columns(0, 10, 100, 16, &dark));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(dark, std::vector<uint8_t>(1600, 0));
}

}  // namespace
