// The encoder pool: a group's coded pictures depend only on the group, never on
// which thread took it or what that thread coded before, and groups come back in
// the order they went in.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "muxer/encoder_pool.h"
#include "tests/muxrun/mux_test_util.h"

namespace {

constexpr int kW = 320, kH = 240;

muxer::EncoderSettings Settings() {
  muxer::EncoderSettings s;
  s.width = kW;
  s.height = kH;
  return s;
}

// The decoded pictures of ffmpeg's moving test pattern coded as MPEG-4 Visual, as
// the muxer takes them from its decoder (with the decoder's padded lines).
std::vector<muxer::FramePtr> DecodedPattern(const std::string& dir, int frames) {
  const std::string clip = dir + "/pattern.avi";
  const std::string cmd = "/usr/bin/ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(kW) + "x" +
                          std::to_string(kH) + ":rate=25 -frames:v " + std::to_string(frames) + " -c:v mpeg4 -q:v 2 '" +
                          clip + "'";
  std::vector<muxer::FramePtr> out;
  if (std::system(cmd.c_str()) != 0) return out;
  AVFormatContext* in = nullptr;
  if (avformat_open_input(&in, clip.c_str(), nullptr, nullptr) < 0) return out;
  std::unique_ptr<AVFormatContext, muxer::FormatInDeleter> input(in);
  if (avformat_find_stream_info(in, nullptr) < 0 || in->nb_streams < 1) return out;
  const AVCodec* codec = avcodec_find_decoder(in->streams[0]->codecpar->codec_id);
  muxer::CodecPtr dec(avcodec_alloc_context3(codec));
  if (!dec || avcodec_parameters_to_context(dec.get(), in->streams[0]->codecpar) < 0 ||
      avcodec_open2(dec.get(), codec, nullptr) < 0) {
    return out;
  }
  muxer::PacketPtr pkt(av_packet_alloc());
  auto receive = [&] {
    for (muxer::FramePtr f(av_frame_alloc()); avcodec_receive_frame(dec.get(), f.get()) == 0;
         f.reset(av_frame_alloc())) {
      f->pts = static_cast<std::int64_t>(out.size());
      out.push_back(std::move(f));
    }
  };
  while (av_read_frame(in, pkt.get()) >= 0) {
    if (avcodec_send_packet(dec.get(), pkt.get()) >= 0) receive();
    av_packet_unref(pkt.get());
  }
  if (avcodec_send_packet(dec.get(), nullptr) >= 0) receive();
  return out;
}

// A group of references to the pictures from the first given, with the subtitle
// drawn on those of them in [subFrom, subTo).
std::shared_ptr<muxer::Group> MakeGroup(const std::vector<muxer::FramePtr>& pictures, int first,
                                        const std::shared_ptr<const muxer::OverlayPicture>& subtitle, int subFrom,
                                        int subTo) {
  auto g = std::make_shared<muxer::Group>();
  for (int i = first; i < first + muxer::kGroupFrames; ++i) {
    g->pictures.push_back({muxer::FramePtr(av_frame_clone(pictures[static_cast<std::size_t>(i)].get())),
                           i >= subFrom && i < subTo ? subtitle : nullptr});
  }
  return g;
}

std::vector<std::string> Bytes(const muxer::Group& g) {
  std::vector<std::string> out;
  for (const muxer::PacketPtr& p : g.packets) out.emplace_back(reinterpret_cast<const char*>(p->data), p->size);
  return out;
}

// Every group of a clip coded on an encoder of its own, then each one straight
// after each earlier one on a single thread (as a thread of the pool takes whichever
// group is next when it is free), then all of them on pools of one to eight threads:
// the same bytes for a group every time, and the groups back in their order.
TEST(EncoderPool, AGroupCodesTheSameAfterAnyOtherGroup) {
  constexpr int kGroups = 6;
  muxtest::TempDir dir;
  const std::vector<muxer::FramePtr> pattern = DecodedPattern(dir.path(), kGroups * muxer::kGroupFrames);
  ASSERT_EQ(pattern.size(), static_cast<std::size_t>(kGroups * muxer::kGroupFrames)) << "ffmpeg's test pattern";
  muxer::SubtitleOverlay overlay;
  std::string error;
  ASSERT_TRUE(overlay.Init(kW, kH, 1.0, muxer::ColorMatrix::Bt601, {{0, 10000, "日本語の字幕\n二行目です"}}, &error))
      << error;
  ASSERT_TRUE(overlay.Update(0));
  // Subtitled from part way through the fifth group.
  auto group = [&](int k) { return MakeGroup(pattern, k * muxer::kGroupFrames, overlay.Picture(), 50, 65); };

  std::vector<std::vector<std::string>> alone;
  for (int k = 0; k < kGroups; ++k) {
    muxer::EncoderPool pool(Settings(), 1);
    pool.Submit(group(k));
    std::shared_ptr<muxer::Group> g = pool.TakeOldest();
    ASSERT_EQ(g->error, 0);
    ASSERT_EQ(g->packets.size(), static_cast<std::size_t>(muxer::kGroupFrames));
    alone.push_back(Bytes(*g));
  }
  for (int before = 0; before < kGroups; ++before) {
    for (int k = before + 1; k < kGroups; ++k) {
      muxer::EncoderPool pool(Settings(), 1);
      pool.Submit(group(before));
      pool.Submit(group(k));
      EXPECT_EQ(pool.TakeOldest()->error, 0);
      EXPECT_TRUE(Bytes(*pool.TakeOldest()) == alone[static_cast<std::size_t>(k)])
          << "group " << k << " codes otherwise after group " << before;
    }
  }
  for (int threads : {1, 3, 8}) {
    muxer::EncoderPool pool(Settings(), threads);
    for (int k = 0; k < kGroups; ++k) pool.Submit(group(k));
    for (int k = 0; k < kGroups; ++k) {
      std::shared_ptr<muxer::Group> g = pool.TakeOldest();
      ASSERT_EQ(g->error, 0);
      EXPECT_TRUE(Bytes(*g) == alone[static_cast<std::size_t>(k)]) << "group " << k << " on " << threads << " threads";
    }
    EXPECT_EQ(pool.TakeOldest(), nullptr);
  }
}

}  // namespace
