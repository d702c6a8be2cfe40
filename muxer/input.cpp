#include "muxer/input.h"

extern "C" {
#include <libavutil/error.h>
}

#include <sched.h>

#include <algorithm>
#include <string_view>
#include <thread>

namespace muxer {

std::string AvError(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(err, buf, sizeof buf);
  return buf;
}

// taskset and cgroups' cpusets narrow the cores.
int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {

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

}  // namespace

bool OpenInput(const std::string& path, Input* input, Outcome* outcome) {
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
    return outcome->NoMemory();
  }
  int err = avformat_open_input(&in, ("file:" + path).c_str(), nullptr, &options);
  av_dict_free(&options);
  if (err < 0) return outcome->Fail(kBadVideo, "動画ファイルを開けません");
  input->format.reset(in);
  if ((err = avformat_find_stream_info(in, nullptr)) < 0) return outcome->Fail(kBadVideo, "動画ファイルを読めません");
  // The video stream: a cover picture of an audio file is not a video.
  for (unsigned i = 0; i < in->nb_streams && !input->video; ++i) {
    AVStream* st = in->streams[i];
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
        st->codecpar->width > 0 && st->codecpar->height > 0) {
      input->video = st;
    }
  }
  if (!input->video) return outcome->Fail(kBadVideo, "動画ファイルに映像がありません");
  if (IsStillImage(in, input->video))
    return outcome->Fail(kBadVideo, "動画ファイルに動く映像がありません（静止画です）");
  int a = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, input->video->index, nullptr, 0);
  if (a >= 0) input->audio = in->streams[a];

  const AVCodec* dec = avcodec_find_decoder(input->video->codecpar->codec_id);
  CodecPtr& vdec = input->videoDecoder;
  if (dec) vdec.reset(avcodec_alloc_context3(dec));
  if (!dec || !vdec || avcodec_parameters_to_context(vdec.get(), input->video->codecpar) < 0) {
    return outcome->Fail(kBadVideo, "映像の形式に対応していません");
  }
  vdec->pkt_timebase = input->video->time_base;
  // A few decoding threads: its pictures depend on each other, so more threads
  // mostly wait, and take cores from the encoders.
  vdec->thread_count = std::clamp(UsableCores(), 1, 4);
  vdec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if ((err = avcodec_open2(vdec.get(), dec, nullptr)) < 0)
    return outcome->Fail(kBadVideo, "映像の形式に対応していません");
  if (in->duration > 0) input->durationUs = in->duration;
  return true;
}

// The video stream's own length, or for AVI the frames its header counts (the
// reader puts the length of the frames it finds in place of the header's, so that
// a cut file seems whole), else the file's length.
std::int64_t DeclaredVideoUs(const Input& input) {
  const AVFormatContext* in = input.format.get();
  const AVStream* st = input.video;
  const AVRational us{1, 1000000};
  std::int64_t declared = st->duration > 0 ? av_rescale_q(st->duration, st->time_base, us) : 0;
  if (std::string_view(in->iformat->name) == "avi" && st->nb_frames > 0) {
    declared = std::max(declared, av_rescale_q(st->nb_frames, st->time_base, us));
  }
  return declared > 0 ? declared : std::max<std::int64_t>(in->duration, 0);
}

}  // namespace muxer
