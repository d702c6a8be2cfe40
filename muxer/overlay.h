// The subtitle picture burned into the frames: libass renders the entries shown at a
// time once, whenever that set of entries changes, from one track that each entry
// joins as it starts, so that libass lays out lines shown together as a player
// does (a line stays where it is while it is shown; a new one takes free room);
// the result is kept as one small premultiplied YUV 4:2:0 rectangle with its
// alpha, and only that rectangle is blended onto each frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "look/subtitle_look.h"
#include "muxer/subrip.h"

struct ass_library;
struct ass_renderer;
struct ass_track;

namespace muxer {

enum class ColorMatrix { Bt601, Bt709 };

using mux::SubRipToAssText;

// One rendered subtitle picture: an even-aligned rectangle, luma at full size and
// chroma at half, premultiplied colour with its alpha. It never changes once made, so
// encoder threads blend it onto their frames while the next one is rendered.
struct OverlayPicture {
  int frameWidth = 0, frameHeight = 0;
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<std::uint8_t> lumaAlpha, chromaAlpha;
  std::vector<std::uint16_t> lumaPm, uPm, vPm;  // colour × alpha

  // Blends onto a YUV 4:2:0 frame of frameWidth × frameHeight.
  void Blend(std::uint8_t* const planes[3], const int linesizes[3]) const;
};

class SubtitleOverlay {
 public:
  SubtitleOverlay() = default;
  ~SubtitleOverlay();
  SubtitleOverlay(const SubtitleOverlay&) = delete;
  SubtitleOverlay& operator=(const SubtitleOverlay&) = delete;

  // width and height: the frame size; pixelAspect: the sample aspect ratio (1 for
  // square pixels). False with a reason when libass cannot be set up. Each Init
  // starts over: nothing of an earlier one stays.
  bool Init(int width, int height, double pixelAspect, ColorMatrix matrix, const std::vector<SubEntry>& entries,
            std::string* error);
  // Brings the picture up to date for a time in milliseconds; true when there is
  // something to draw at that time.
  bool Update(std::int64_t ms);
  // Whether any entry is shown at some time from fromMs to toMs (both included),
  // without changing the picture; an entry that draws nothing counts as shown.
  bool AnyShownBetween(std::int64_t fromMs, std::int64_t toMs) const;
  // The picture for the time of the last Update; null when there is nothing to draw.
  std::shared_ptr<const OverlayPicture> Picture() const { return picture_; }
  // Blends the current picture onto a YUV 4:2:0 frame of the size given to Init.
  void Blend(std::uint8_t* const planes[3], const int linesizes[3]) const {
    if (picture_) picture_->Blend(planes, linesizes);
  }
  // How many times libass was asked for a picture (for tests and benchmarks).
  int RenderCount() const { return renders_; }

 private:
  // Adds entry i to the track, to be shown from its start to its end.
  void AddEvent(int i);
  // Renders the track at a time; the picture is made again only when libass draws
  // something else than at its last render.
  void Render(std::int64_t ms);
  // Frees libass and forgets the entries and everything shown.
  void Reset();

  ass_library* library_ = nullptr;
  ass_renderer* renderer_ = nullptr;
  ass_track* track_ = nullptr;
  int width_ = 0, height_ = 0;
  ColorMatrix matrix_ = ColorMatrix::Bt601;
  std::vector<SubEntry> entries_;  // texts in ASS form
  // A sweep over the entries in order of their start: those started and not yet
  // ended are the candidates. An entry joins the track as the sweep reaches its
  // start; the track is emptied whenever nothing is shown (so that a file of very
  // many entries, in runs with time between them, costs no more per change than one
  // of a few). libass keeps each line's place within the track: it is never rebuilt
  // while a line is shown, and an entry's event stays until the track is emptied
  // (libass allows events only to be added between renders).
  std::vector<int> byStart_;            // entry indices, sorted by start time
  std::vector<std::int64_t> endsUpTo_;  // the latest end among byStart_[0..i]
  std::size_t nextStart_ = 0;           // the first entry of byStart_ not yet started
  std::vector<int> started_;            // started and not yet ended, by index
  std::int64_t sweptTo_ = INT64_MIN;    // the time of the last sweep
  std::int64_t validTo_ = INT64_MIN;    // the shown entries stay until this time
  std::vector<int> shown_;              // the entries shown now, by index (none: no picture)
  bool pictureRendered_ = false;        // picture_ is what libass drew at its last render
  int renders_ = 0;
  std::shared_ptr<const OverlayPicture> picture_;
};

}  // namespace muxer
