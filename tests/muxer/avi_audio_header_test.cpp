// The AVI header of the sound DivXMux.exe copies: its stream header and wave format
// read back from the file, against what FFmpeg's own stream copy writes for the
// same source.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/process.h"
#include "tests/muxrun/mux_test_util.h"

namespace {

plat::ProcessOutcome Exec(std::vector<std::string> argv) { return plat::RunProcessBlocking(argv); }

std::uint32_t Le32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint32_t Le16(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}

// What an AVI file's header says of its sound stream.
struct AudioHeader {
  std::uint32_t scale = 0, rate = 0, length = 0, sampleSize = 0;  // strh
  std::uint32_t formatTag = 0, blockAlign = 0;                    // strf
  double Seconds() const { return rate ? static_cast<double>(length) * scale / rate : 0; }
};

// The chunks of a RIFF list's body: id, then body.
std::vector<std::pair<std::string_view, std::string_view>> Chunks(std::string_view body) {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  std::size_t at = 0;
  while (at + 8 <= body.size()) {
    const std::size_t size = Le32(body, at + 4);
    if (size > body.size() - at - 8) break;
    out.emplace_back(body.substr(at, 4), body.substr(at + 8, size));
    at += 8 + size + (size & 1);
  }
  return out;
}

// The first stream list of the header whose stream header is of sound.
std::optional<AudioHeader> ReadAudioHeader(const std::string& file) {
  const std::string bytes = muxtest::ReadFile(file);
  const std::string_view all(bytes);
  if (all.size() < 12 || all.substr(0, 4) != "RIFF" || all.substr(8, 4) != "AVI ") return std::nullopt;
  for (auto [id, body] : Chunks(all.substr(12))) {
    if (id != "LIST" || body.substr(0, 4) != "hdrl") continue;
    for (auto [sid, list] : Chunks(body.substr(4))) {
      if (sid != "LIST" || list.substr(0, 4) != "strl") continue;
      AudioHeader h;
      bool audio = false, format = false;
      for (auto [cid, chunk] : Chunks(list.substr(4))) {
        if (cid == "strh" && chunk.size() >= 48 && chunk.substr(0, 4) == "auds") {
          audio = true;
          h.scale = Le32(chunk, 20);
          h.rate = Le32(chunk, 24);
          h.length = Le32(chunk, 32);
          h.sampleSize = Le32(chunk, 44);
        } else if (cid == "strf" && chunk.size() >= 14) {
          format = true;
          h.formatTag = Le16(chunk, 0);
          h.blockAlign = Le16(chunk, 12);
        }
      }
      if (audio && format) return h;
    }
  }
  return std::nullopt;
}

// Sound copied from sources of each kind AVI holds: the length counted in frames
// with no sample size for MP3 (whatever its rate) and AC3, in samples for PCM.
TEST(MuxerAudioHeader, CopiedSoundHasTheHeaderOfFfmpegsStreamCopy) {
  muxtest::TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  muxtest::WriteFile(dir / "subs.srt", "1\r\n00:00:00,500 --> 00:00:01,200\r\nHello\r\n");
  const struct {
    const char* name;
    std::vector<std::string> sound;
    const char* container;
  } cases[] = {
      {"Mp3", {"-c:a", "libmp3lame", "-b:a", "96k", "-ar", "44100"}, "avi"},
      {"Mp3MonoAt22050", {"-c:a", "libmp3lame", "-ac", "1", "-ar", "22050"}, "avi"},
      {"Ac3", {"-c:a", "ac3", "-ac", "2", "-ar", "48000"}, "avi"},
      {"Pcm", {"-c:a", "pcm_s16le", "-ac", "2", "-ar", "44100"}, "avi"},
      {"Mp3FromMatroska", {"-c:a", "libmp3lame", "-ar", "48000"}, "mkv"},
  };
  for (const auto& c : cases) {
    const std::string source = dir / (std::string("source ") + c.name + "." + c.container);
    std::vector<std::string> make = {"/usr/bin/ffmpeg",
                                     "-nostdin",
                                     "-v",
                                     "error",
                                     "-y",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "testsrc2=size=320x240:rate=25",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "sine=frequency=440",
                                     "-t",
                                     "3",
                                     "-c:v",
                                     "mpeg4"};
    make.insert(make.end(), c.sound.begin(), c.sound.end());
    make.push_back(source);
    ASSERT_EQ(Exec(make).exitStatus, 0) << c.name;
    const std::string ref = dir / (std::string("ref ") + c.name + ".avi");
    ASSERT_EQ(Exec({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-i", source, "-c", "copy", ref}).exitStatus, 0)
        << c.name;
    const std::string out = dir / (std::string("out ") + c.name + ".avi");
    plat::ProcessOutcome o = Exec({DIVXMUX_PATH, "-v", source, "-s", dir / "subs.srt", "-o", out});
    ASSERT_EQ(o.exitStatus, 0) << c.name << ": " << o.lastErrorLine;

    const std::optional<AudioHeader> want = ReadAudioHeader(ref), got = ReadAudioHeader(out);
    ASSERT_TRUE(want) << c.name;
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->formatTag, want->formatTag) << c.name;
    EXPECT_EQ(got->length, want->length) << c.name;
    EXPECT_EQ(got->sampleSize, want->sampleSize) << c.name;
    EXPECT_EQ(got->scale, want->scale) << c.name;
    EXPECT_EQ(got->rate, want->rate) << c.name;
    EXPECT_EQ(got->blockAlign, want->blockAlign) << c.name;
    // The header gives the sound its length: the three seconds of the source.
    EXPECT_NEAR(got->Seconds(), 3.0, 0.1) << c.name;
  }
}

}  // namespace
