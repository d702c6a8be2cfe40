// Reading MPEG-4 Visual stream and VOP headers from coded pictures: what ffmpeg's
// encoder writes, and packets cut short or holding no picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "muxer/av_handles.h"
#include "muxer/mpeg4_headers.h"
#include "tests/muxrun/mux_test_util.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The packets of a clip of ffmpeg's test pattern coded as MPEG-4 Visual at a
// quantiser, and its stream headers (those in the file's stream description).
struct Coded {
  std::vector<Bytes> packets;
  std::string headers;
};

Coded CodePattern(const std::string& dir, int quant) {
  const std::string clip = dir + "/q" + std::to_string(quant) + ".avi";
  const std::string cmd =
      "/usr/bin/ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 14 "
      "-c:v mpeg4 -q:v " +
      std::to_string(quant) + " '" + clip + "'";
  Coded out;
  if (std::system(cmd.c_str()) != 0) return out;
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, clip.c_str(), nullptr, nullptr) < 0) return out;
  std::unique_ptr<AVFormatContext, muxer::FormatInDeleter> input(in);
  if (avformat_find_stream_info(in, nullptr) < 0 || in->nb_streams < 1) return out;
  const AVCodecParameters* par = in->streams[0]->codecpar;
  out.headers.assign(reinterpret_cast<const char*>(par->extradata), static_cast<std::size_t>(par->extradata_size));
  muxer::PacketPtr pkt(av_packet_alloc());
  while (av_read_frame(in, pkt.get()) >= 0) {
    if (pkt->size > 0) out.packets.emplace_back(pkt->data, pkt->data + pkt->size);
    av_packet_unref(pkt.get());
  }
  return out;
}

TEST(Mpeg4Headers, ReadsWhatFfmpegsEncoderWrites) {
  muxtest::TempDir dir;
  // 25 ticks a second: five bits of time increment.
  const int bits = muxer::TimeIncrementBits(25);
  EXPECT_EQ(bits, 5);
  for (int quant : {2, 7, 31}) {
    Coded c = CodePattern(dir.path(), quant);
    ASSERT_EQ(c.packets.size(), 14u) << "ffmpeg's test pattern";
    ASSERT_FALSE(c.headers.empty());
    for (std::size_t i = 0; i < c.packets.size(); ++i) {
      const Bytes& p = c.packets[i];
      const bool key = i % 12 == 0;
      // Key pictures carry the stream headers in front; the others none.
      EXPECT_EQ(std::string(muxer::StreamHeadersOf(p.data(), p.size())), key ? c.headers : "") << "picture " << i;
      muxer::VopHeader vop = muxer::ReadVopHeader(p.data(), p.size(), bits);
      EXPECT_TRUE(vop.ok) << "picture " << i;
      EXPECT_TRUE(vop.coded) << "picture " << i;
      EXPECT_EQ(vop.type, key ? muxer::VopType::I : muxer::VopType::P) << "picture " << i;
      EXPECT_EQ(vop.quant, quant) << "picture " << i;
    }
  }
}

TEST(Mpeg4Headers, ShortOrForeignBytesReadAsNoPicture) {
  muxtest::TempDir dir;
  Coded c = CodePattern(dir.path(), 4);
  ASSERT_GE(c.packets.size(), 2u) << "ffmpeg's test pattern";
  const Bytes& key = c.packets[0];
  const std::string vopCode("\0\0\1\xB6", 4);
  const std::size_t vopAt = std::string(key.begin(), key.end()).find(vopCode);
  ASSERT_NE(vopAt, std::string::npos);
  // The first picture's VOP header up to its quantiser: its start code, then 19 bits
  // (type 2, time 1 + 1 + 5 + 1, coded 1, DC threshold 3, quantiser 5).
  const std::size_t whole = vopAt + 4 + 3;
  // Every cut short of that reads no header, and reads no byte past the cut
  // (AddressSanitizer sees each cut as an allocation of its own).
  for (std::size_t cut = 0; cut <= whole; ++cut) {
    Bytes part(key.begin(), key.begin() + static_cast<long>(cut));
    muxer::VopHeader vop = muxer::ReadVopHeader(part.data(), part.size(), 5);
    EXPECT_EQ(vop.ok, cut == whole) << "cut at " << cut;
    if (cut == whole) {
      EXPECT_EQ(vop.quant, 4);
    }
    EXPECT_EQ(muxer::StreamHeadersOf(part.data(), part.size()), cut >= c.headers.size() + 4 ? c.headers : "")
        << "cut at " << cut;
  }
  const struct {
    const char* name;
    Bytes bytes;
  } foreign[] = {
      {"Empty", {}},
      {"NoStartCode", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"OnlyStreamHeaders", Bytes(c.headers.begin(), c.headers.end())},
      {"StartCodeAtTheEnd", {9, 9, 0, 0, 1}},
      {"VopStartCodeAlone", {0, 0, 1, 0xB6}},
  };
  for (const auto& f : foreign) {
    EXPECT_FALSE(muxer::ReadVopHeader(f.bytes.data(), f.bytes.size(), 5).ok) << f.name;
    EXPECT_EQ(muxer::StreamHeadersOf(f.bytes.data(), f.bytes.size()), "") << f.name;
  }
}

TEST(Mpeg4Headers, TimeIncrementBitsFollowTheClock) {
  const struct {
    int resolution, bits;
  } cases[] = {{1, 1}, {2, 1}, {3, 2}, {24, 5}, {25, 5}, {32, 5}, {33, 6}, {30000, 15}, {65535, 16}};
  for (const auto& c : cases) EXPECT_EQ(muxer::TimeIncrementBits(c.resolution), c.bits) << c.resolution;
}

}  // namespace
