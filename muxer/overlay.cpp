#include "muxer/overlay.h"

extern "C" {
#include <ass/ass.h>
}

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

namespace muxer {
namespace {

// libass releases the strings of its styles and events with free(), so they have to come from
// malloc, as strdup's do, and not from new.
char* Dup(const std::string& s) { return strdup(s.c_str()); }

void QuietLibass(int, const char*, va_list, void*) {}

// std::lround for the composite's values, never negative and far below 2^31, without
// a library call for each of them: in double, v + 0.5 is exact, so truncating it
// rounds halves up as lround does.
inline unsigned RoundUp(float v) { return static_cast<unsigned>(static_cast<double>(v) + 0.5); }

}  // namespace

SubtitleOverlay::~SubtitleOverlay() { Reset(); }

void SubtitleOverlay::Reset() {
  if (track_) ass_free_track(track_);
  if (renderer_) ass_renderer_done(renderer_);
  if (library_) ass_library_done(library_);
  track_ = nullptr;
  renderer_ = nullptr;
  library_ = nullptr;
  entries_.clear();
  byStart_.clear();
  endsUpTo_.clear();
  nextStart_ = 0;
  started_.clear();
  sweptTo_ = validTo_ = INT64_MIN;
  shown_.clear();
  pictureRendered_ = false;
  renders_ = 0;
  picture_.reset();
}

bool SubtitleOverlay::Init(int width, int height, double pixelAspect, ColorMatrix matrix,
                           const std::vector<SubEntry>& entries, std::string* error) {
  Reset();  // a second Init starts over with its own entries and size
  width_ = width;
  height_ = height;
  matrix_ = matrix;
  entries_ = entries;
  // Each text in ASS form once, not again at every change of what is shown.
  for (SubEntry& e : entries_) e.text = mux::SubRipToAssText(e.text);
  library_ = ass_library_init();
  if (library_) {
    ass_set_message_cb(library_, QuietLibass, nullptr);
    renderer_ = ass_renderer_init(library_);
  }
  if (!renderer_) {
    *error = "字幕の描画を準備できません";
    return false;
  }
  ass_set_frame_size(renderer_, width, height);
  ass_set_storage_size(renderer_, width, height);
  if (pixelAspect > 0.0) ass_set_pixel_aspect(renderer_, pixelAspect);
  ass_set_fonts(renderer_, mux::kSubtitleFontFamily, "sans-serif", ASS_FONTPROVIDER_FONTCONFIG, nullptr, 1);

  track_ = ass_new_track(library_);
  if (!track_) {
    *error = "字幕の描画を準備できません";
    return false;
  }
  track_->PlayResX = width;
  track_->PlayResY = height;
  track_->ScaledBorderAndShadow = 1;
  track_->WrapStyle = 0;  // long lines wrap, evenly

  int sid = ass_alloc_style(track_);
  ASS_Style* st = &track_->styles[sid];
  st->Name = Dup("Default");
  st->FontName = Dup(mux::kSubtitleFontFamily);
  // The look the editor's preview gives its subtitles too.
  const mux::SubtitleStyle look = mux::SubtitleStyleFor(width, height);
  st->FontSize = look.fontSize;
  st->PrimaryColour = look.primaryColour;
  st->SecondaryColour = look.secondaryColour;
  st->OutlineColour = look.outlineColour;
  st->BackColour = look.backColour;
  st->ScaleX = 1.0;
  st->ScaleY = 1.0;
  st->BorderStyle = 1;
  st->Outline = look.outline;
  st->Shadow = look.shadow;
  st->Alignment = VALIGN_SUB | HALIGN_CENTER;
  st->MarginL = look.marginL;
  st->MarginR = look.marginR;
  st->MarginV = look.marginV;
  st->Encoding = 1;
  track_->default_style = sid;

  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].endMs > entries_[i].startMs) byStart_.push_back(static_cast<int>(i));  // else never shown
  }
  std::stable_sort(byStart_.begin(), byStart_.end(), [&](int a, int b) {
    return entries_[static_cast<std::size_t>(a)].startMs < entries_[static_cast<std::size_t>(b)].startMs;
  });
  endsUpTo_.reserve(byStart_.size());
  for (int i : byStart_) {
    const std::int64_t end = entries_[static_cast<std::size_t>(i)].endMs;
    endsUpTo_.push_back(endsUpTo_.empty() ? end : std::max(endsUpTo_.back(), end));
  }
  return true;
}

bool SubtitleOverlay::AnyShownBetween(std::int64_t fromMs, std::int64_t toMs) const {
  // The entries started by toMs are a prefix of byStart_; one of them is still shown
  // at fromMs when the latest end among them is after it.
  auto started = std::upper_bound(byStart_.begin(), byStart_.end(), toMs, [&](std::int64_t t, int i) {
    return t < entries_[static_cast<std::size_t>(i)].startMs;
  });
  if (started == byStart_.begin()) return false;
  // An end time is exclusive, hence > and not >=. With entries 0–5000 and 1000–2000, asking for
  // 3000 to 4000 takes both as started and finds 5000 > 3000: true.
  return endsUpTo_[static_cast<std::size_t>(started - byStart_.begin()) - 1] > fromMs;
}

bool SubtitleOverlay::Update(std::int64_t ms) {
  if (ms >= sweptTo_ && ms < validTo_) return picture_ != nullptr;
  if (ms < sweptTo_) {
    // Back in time (frames come in order, so only a caller that seeks): sweep again,
    // laying the lines out afresh.
    nextStart_ = 0;
    started_.clear();
    ass_flush_events(track_);
  }
  sweptTo_ = ms;
  while (nextStart_ < byStart_.size() && entries_[static_cast<std::size_t>(byStart_[nextStart_])].startMs <= ms) {
    const int i = byStart_[nextStart_++];
    if (entries_[static_cast<std::size_t>(i)].endMs <= ms) continue;  // over before this time
    started_.push_back(i);
    AddEvent(i);
  }
  std::vector<int> shown;
  validTo_ =
      nextStart_ < byStart_.size() ? entries_[static_cast<std::size_t>(byStart_[nextStart_])].startMs : INT64_MAX;
  for (int i : started_) {
    const SubEntry& e = entries_[static_cast<std::size_t>(i)];
    if (e.endMs > ms) {
      shown.push_back(i);
      validTo_ = std::min(validTo_, e.endMs);
    }
  }
  std::sort(shown.begin(), shown.end());
  started_ = shown;  // the ended ones never come back while time goes forward
  if (shown != shown_) {
    shown_ = std::move(shown);
    if (shown_.empty()) {
      // Nothing shown: the lines to come are laid out afresh, on an empty track.
      ass_flush_events(track_);
      picture_.reset();
      pictureRendered_ = false;
    } else {
      Render(ms);
    }
  }
  return picture_ != nullptr;
}

void SubtitleOverlay::AddEvent(int i) {
  const SubEntry& e = entries_[static_cast<std::size_t>(i)];
  int eid = ass_alloc_event(track_);
  if (eid < 0) return;  // no memory: the entry is not drawn
  ASS_Event* ev = &track_->events[eid];
  ev->Start = e.startMs;
  ev->Duration = e.endMs - e.startMs;
  ev->ReadOrder = i;  // lines that start together stack in the order of the file
  ev->Layer = 0;
  ev->Style = track_->default_style;
  ev->Name = Dup("");
  ev->Effect = Dup("");
  ev->Text = Dup(e.text);
  if (!ev->Name || !ev->Effect || !ev->Text) {
    ass_free_event(track_, eid);
    track_->n_events = eid;
  }
}

void SubtitleOverlay::Render(std::int64_t ms) {
  ++renders_;
  int change = 2;
  ASS_Image* images = ass_render_frame(renderer_, track_, ms, &change);
  if (change == 0 && pictureRendered_) return;  // libass draws just what it drew
  pictureRendered_ = true;
  int x0 = width_, y0 = height_, x1 = 0, y1 = 0;
  for (ASS_Image* im = images; im; im = im->next) {
    if (im->w <= 0 || im->h <= 0) continue;
    x0 = std::min(x0, im->dst_x);
    y0 = std::min(y0, im->dst_y);
    x1 = std::max(x1, im->dst_x + im->w);
    y1 = std::max(y1, im->dst_y + im->h);
  }
  x0 = std::max(0, x0) & ~1;
  y0 = std::max(0, y0) & ~1;
  x1 = std::min(width_, x1);
  y1 = std::min(height_, y1);
  picture_.reset();
  if (x1 <= x0 || y1 <= y0) return;
  // Round the far edge up to even, within the chroma planes' coverage.
  x1 = std::min((width_ + 1) & ~1, (x1 + 1) & ~1);
  y1 = std::min((height_ + 1) & ~1, (y1 + 1) & ~1);
  auto pic = std::make_shared<OverlayPicture>();
  pic->frameWidth = width_;
  pic->frameHeight = height_;
  const int x = pic->x = x0, y = pic->y = y0, w = pic->w = x1 - x0, h = pic->h = y1 - y0;

  // Composite the glyph images in order (outline, shadow, fill) into premultiplied
  // Y, U, V and alpha, in floating point over this small area.
  std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  std::vector<float> a(n, 0.f), py(n, 0.f), pu(n, 0.f), pv(n, 0.f);
  const double kr = matrix_ == ColorMatrix::Bt709 ? 0.2126 : 0.299;
  const double kb = matrix_ == ColorMatrix::Bt709 ? 0.0722 : 0.114;
  for (ASS_Image* im = images; im; im = im->next) {
    double r = (im->color >> 24) & 0xFF, g = (im->color >> 16) & 0xFF, b = (im->color >> 8) & 0xFF;
    double opacity = (255 - (im->color & 0xFF)) / 255.0;
    double ey = kr * r + (1 - kr - kb) * g + kb * b;
    float cy = static_cast<float>(16 + ey * 219 / 255);
    float cu = static_cast<float>(128 + (b - ey) / (2 * (1 - kb)) * 224 / 255);
    float cv = static_cast<float>(128 + (r - ey) / (2 * (1 - kr)) * 224 / 255);
    for (int j = 0; j < im->h; ++j) {
      int yy = im->dst_y + j;
      if (yy < y || yy >= y + h) continue;
      const unsigned char* row = im->bitmap + static_cast<std::ptrdiff_t>(j) * im->stride;
      for (int i = 0; i < im->w; ++i) {
        int xx = im->dst_x + i;
        if (xx < x || xx >= x + w || row[i] == 0) continue;
        float sa = static_cast<float>(row[i] / 255.0 * opacity);
        std::size_t k =
            static_cast<std::size_t>(yy - y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(xx - x);
        float keep = 1.f - sa;
        a[k] = sa + a[k] * keep;
        py[k] = cy * sa + py[k] * keep;
        pu[k] = cu * sa + pu[k] * keep;
        pv[k] = cv * sa + pv[k] * keep;
      }
    }
  }
  pic->lumaAlpha.assign(n, 0);
  pic->lumaPm.assign(n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    pic->lumaAlpha[k] = static_cast<std::uint8_t>(RoundUp(a[k] * 255));
    pic->lumaPm[k] = static_cast<std::uint16_t>(RoundUp(py[k] * 255));
  }
  int cw = w / 2, ch = h / 2;
  std::size_t cn = static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch);
  pic->chromaAlpha.assign(cn, 0);
  pic->uPm.assign(cn, 0);
  pic->vPm.assign(cn, 0);
  for (int j = 0; j < ch; ++j) {
    for (int i = 0; i < cw; ++i) {
      float sa = 0, su = 0, sv = 0;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          std::size_t k =
              static_cast<std::size_t>(2 * j + dy) * static_cast<std::size_t>(w) + static_cast<std::size_t>(2 * i + dx);
          sa += a[k];
          su += pu[k];
          sv += pv[k];
        }
      }
      std::size_t c = static_cast<std::size_t>(j) * static_cast<std::size_t>(cw) + static_cast<std::size_t>(i);
      pic->chromaAlpha[c] = static_cast<std::uint8_t>(RoundUp(sa / 4 * 255));
      pic->uPm[c] = static_cast<std::uint16_t>(RoundUp(su / 4 * 255));
      pic->vPm[c] = static_cast<std::uint16_t>(RoundUp(sv / 4 * 255));
    }
  }
  picture_ = std::move(pic);
}

namespace {
inline std::uint8_t Mix(std::uint8_t under, std::uint8_t alpha, std::uint16_t pm) {
  // pm already holds colour × alpha, so only the frame's side is multiplied; 127 makes the
  // division round to nearest. Under 100, alpha 128 and pm 30080 (235 × 128) give 42907 / 255 =
  // 168.
  unsigned v = (static_cast<unsigned>(under) * (255u - alpha) + pm + 127u) / 255u;
  return static_cast<std::uint8_t>(v > 255u ? 255u : v);
}
}  // namespace

void OverlayPicture::Blend(std::uint8_t* const planes[3], const int linesizes[3]) const {
  if (w <= 0 || h <= 0) return;
  // In an odd-sized frame the even rectangle can reach one pixel past the edge. With frameWidth
  // 101, x 50 and w 52, only 51 columns are written.
  int rows = std::min(h, frameHeight - y), cols = std::min(w, frameWidth - x);
  for (int j = 0; j < rows; ++j) {
    std::uint8_t* dst = planes[0] + static_cast<std::ptrdiff_t>(y + j) * linesizes[0] + x;
    const std::uint8_t* al = &lumaAlpha[static_cast<std::size_t>(j) * static_cast<std::size_t>(w)];
    const std::uint16_t* pm = &lumaPm[static_cast<std::size_t>(j) * static_cast<std::size_t>(w)];
    for (int i = 0; i < cols; ++i) {
      if (al[i]) dst[i] = Mix(dst[i], al[i], pm[i]);
    }
  }
  int cw = w / 2;
  // Chroma planes round up, so the same example keeps all its columns: 51 - 25 = 26, which is w /
  // 2.
  int crows = std::min(h / 2, (frameHeight + 1) / 2 - y / 2), ccols = std::min(cw, (frameWidth + 1) / 2 - x / 2);
  for (int j = 0; j < crows; ++j) {
    std::uint8_t* du = planes[1] + static_cast<std::ptrdiff_t>(y / 2 + j) * linesizes[1] + x / 2;
    std::uint8_t* dv = planes[2] + static_cast<std::ptrdiff_t>(y / 2 + j) * linesizes[2] + x / 2;
    std::size_t base = static_cast<std::size_t>(j) * static_cast<std::size_t>(cw);
    for (int i = 0; i < ccols; ++i) {
      std::uint8_t al = chromaAlpha[base + static_cast<std::size_t>(i)];
      if (!al) continue;
      du[i] = Mix(du[i], al, uPm[base + static_cast<std::size_t>(i)]);
      dv[i] = Mix(dv[i], al, vPm[base + static_cast<std::size_t>(i)]);
    }
  }
}

}  // namespace muxer
