#include "muxer/video_encoding.h"

#include <algorithm>

namespace muxer {

EncoderSettings VideoSettingsOf(const Input& in) {
  EncoderSettings es;
  const AVCodecContext* vdec = in.videoDecoder.get();
  es.width = vdec->width;
  es.height = vdec->height;
  es.sampleAspect = in.video->sample_aspect_ratio.num > 0 ? in.video->sample_aspect_ratio : vdec->sample_aspect_ratio;
  AVRational fr = av_guess_frame_rate(in.format.get(), in.video, nullptr);
  if (fr.num > 0 && fr.den > 0) {
    // MPEG-4 Visual counts time in at most 65535 ticks a second.
    av_reduce(&es.frameRate.num, &es.frameRate.den, fr.num, fr.den, 65535);
  }
  return es;
}

bool OpenVideoEncoding(VideoEncoding* v, Output* out, Progress* progress, Outcome* outcome) {
  v->output = out;
  v->progress = progress;
  v->oneStream = v->settings.codec == AV_CODEC_ID_H264;
  if (v->oneStream) v->settings.globalHeader = (out->format->oformat->flags & AVFMT_GLOBALHEADER) != 0;
  // One encoder here for the stream's parameters; the pool opens its own.
  CodecPtr probe;
  int err = OpenVideoEncoder(v->settings, &probe);
  if (err < 0) return outcome->FailAv((std::string(out->kind->shownVideo) + " の符号化器を開けません").c_str(), err);
  v->slotBase = probe->time_base;
  AVStream* vout = AddStream(out, outcome);
  if (!vout) return false;
  if ((err = avcodec_parameters_from_context(vout->codecpar, probe.get())) < 0) {
    return outcome->FailAv((std::string(out->kind->shownName) + " を作れません").c_str(), err);
  }
  vout->time_base = probe->time_base;
  vout->avg_frame_rate = v->settings.frameRate;
  vout->r_frame_rate = v->settings.frameRate;
  vout->sample_aspect_ratio = probe->sample_aspect_ratio;
  out->video = vout;
  // Encoding costs most: every core but the reading one encodes (two on two cores,
  // the encoders yielding to the decoder), at most eight, which bounds the pictures
  // in flight. Measured on 2 and 4 cores, this is 30 % faster than half the cores.
  // One core codes on the reading thread, each picture as it is decoded (measured:
  // a fifth faster than handing groups to a thread of its own).
  const int cores = UsableCores();
  const int threads = cores == 1 || v->oneStream ? 0 : std::clamp(cores - 1, 2, 8);
  v->pool = std::make_unique<EncoderPool>(v->settings, threads);
  if (threads == 0) v->coder = std::make_unique<GroupCoder>(v->settings);
  v->group = std::make_shared<Group>();
  return true;
}

namespace {

// Writes the oldest group once it is coded, the audio up to its end, and the progress.
bool WriteVideoGroup(VideoEncoding* v, Outcome* outcome) {
  std::shared_ptr<Group> g = v->pool->TakeOldest();
  if (!g) return true;
  if (g->error < 0) return outcome->FailAv("映像を符号化できません", g->error);
  for (PacketPtr& p : g->packets) {
    if (!p) return outcome->NoMemory();
    if (!WriteVideo(v->output, p.get(), v->slotBase, outcome)) return false;
  }
  if (!WriteAudioUpTo(v->output, v->output->videoWrittenUs, outcome)) return false;
  ReportProgress(v->progress, v->output->videoWrittenUs);
  return true;
}

}  // namespace

bool AddPicture(VideoEncoding* v, GroupPicture picture, Outcome* outcome) {
  if (v->coder) {
    int err = v->coder->Add(picture, v->group.get());
    if (err < 0) return outcome->FailAv("映像を符号化できません", err);
  } else {
    v->group->pictures.push_back(std::move(picture));
  }
  if (++v->groupPictures >= static_cast<std::size_t>(kGroupFrames)) return SubmitGroup(v, outcome);
  return true;
}

bool SubmitGroup(VideoEncoding* v, Outcome* outcome) {
  if (v->groupPictures > 0 || !v->group->packets.empty()) {
    if (v->oneStream) {
      v->pool->AddMade(std::move(v->group));  // the packets out so far; the encoder goes on
    } else if (v->coder) {
      int err = v->coder->Finish(v->group.get());
      if (err < 0) return outcome->FailAv("映像を符号化できません", err);
      v->pool->AddMade(std::move(v->group));
      v->coder = std::make_unique<GroupCoder>(v->settings);
    } else {
      v->pool->Submit(std::move(v->group));
    }
    v->group = std::make_shared<Group>();
    v->groupPictures = 0;
  }
  // Two groups a thread in flight keep every thread busy and the memory bounded.
  while (v->pool->InFlight() > static_cast<std::size_t>(2 * v->pool->Threads())) {
    if (!WriteVideoGroup(v, outcome)) return false;
  }
  return true;
}

bool AddCopiedGroup(VideoEncoding* v, std::shared_ptr<Group> copied, Outcome* outcome) {
  // The pictures so far go to the encoders first, so that the groups stay in order.
  if (!SubmitGroup(v, outcome)) return false;
  v->pool->AddMade(std::move(copied));
  // No group is being filled here: this only bounds the groups in flight.
  return SubmitGroup(v, outcome);
}

bool FinishVideo(VideoEncoding* v, Outcome* outcome) {
  if (v->oneStream) {
    int err = v->coder->Finish(v->group.get());
    if (err < 0) return outcome->FailAv("映像を符号化できません", err);
  }
  if (!SubmitGroup(v, outcome)) return false;
  while (v->pool->InFlight() > 0) {
    if (!WriteVideoGroup(v, outcome)) return false;
  }
  return WriteAudioUpTo(v->output, INT64_MAX, outcome);
}

}  // namespace muxer
