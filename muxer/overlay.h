// The subtitle picture burned into the frames: libass renders the entries shown at a
// time once, whenever that set of entries changes; the result is kept as one small
// premultiplied YUV 4:2:0 rectangle with its alpha, and only that rectangle is
// blended onto each frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "muxer/subrip.h"

struct ass_library;
struct ass_renderer;
struct ass_track;

namespace muxer {

enum class ColorMatrix { Bt601, Bt709 };

// SubRip text (UTF-8) as the text of a libass event: line breaks become \N, the
// usual SubRip tags <i> <b> <u> <s> and <font color> become override tags, and
// every other byte shows as it stands (braces and backslashes are escaped).
std::string SubRipToAssText(const std::string& text);

class SubtitleOverlay {
 public:
  SubtitleOverlay() = default;
  ~SubtitleOverlay();
  SubtitleOverlay(const SubtitleOverlay&) = delete;
  SubtitleOverlay& operator=(const SubtitleOverlay&) = delete;

  // width and height: the frame size; pixelAspect: the sample aspect ratio (1 for
  // square pixels). False with a reason when libass cannot be set up.
  bool Init(int width, int height, double pixelAspect, ColorMatrix matrix,
            const std::vector<SubEntry>& entries, std::string* error);
  // Brings the picture up to date for a time in milliseconds; true when there is
  // something to draw at that time.
  bool Update(std::int64_t ms);
  // Blends the current picture onto a YUV 4:2:0 frame of the size given to Init.
  void Blend(std::uint8_t* const planes[3], const int linesizes[3]) const;
  // How many times libass was asked for a picture (for tests and benchmarks).
  int RenderCount() const { return renders_; }

 private:
  void Rebuild(std::int64_t ms);

  ass_library* library_ = nullptr;
  ass_renderer* renderer_ = nullptr;
  ass_track* track_ = nullptr;
  int width_ = 0, height_ = 0;
  ColorMatrix matrix_ = ColorMatrix::Bt601;
  std::vector<SubEntry> entries_;
  // A sweep over the entries in order of their start: those started and not yet
  // ended are the candidates; libass is given only the shown ones, so that a file
  // of very many entries costs no more per change than one of a few.
  std::vector<int> byStart_;   // entry indices, sorted by start time
  std::size_t nextStart_ = 0;  // the first entry of byStart_ not yet started
  std::vector<int> started_;   // started and not yet ended, by index
  std::int64_t sweptTo_ = INT64_MIN;  // the time of the last sweep
  std::int64_t validTo_ = INT64_MIN;  // the shown entries stay until this time
  std::vector<int> shown_;            // the entries shown now, by index (none: no picture)
  int renders_ = 0;

  // The picture: an even-aligned rectangle; luma at full size, chroma at half.
  int x_ = 0, y_ = 0, w_ = 0, h_ = 0;
  std::vector<std::uint8_t> lumaAlpha_, chromaAlpha_;
  std::vector<std::uint16_t> lumaPm_, uPm_, vPm_;  // colour × alpha
};

}  // namespace muxer
