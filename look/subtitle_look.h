// How a subtitle looks burned into the video: the face, size, outline, shadow,
// colours and place that DivXMux.exe gives libass, and the SubRip-to-ASS text rules.
// The preview draws the table's subtitles over the playing video with the same
// look, so what it shows is what the muxer makes. Plain code: no platform, no
// libass; the muxer and the editor both link it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mux {

// The face of every text: IPA's proportional Gothic, so that Latin letters are not
// spread out; fontconfig falls back to any sans-serif face that has the glyphs.
inline constexpr const char* kSubtitleFontFamily = "IPAPGothic";

// The style for a picture of width × height pixels, in those pixels. Colours are
// RGBA with A the transparency (0 opaque), as libass keeps them.
struct SubtitleStyle {
  double fontSize;
  double outline;
  double shadow;
  int marginL, marginR, marginV;
  std::uint32_t primaryColour, secondaryColour, outlineColour, backColour;
};
SubtitleStyle SubtitleStyleFor(int width, int height);

// SubRip text (UTF-8) as the text of a libass event: line breaks become \N, the
// usual SubRip tags <i> <b> <u> <s> and <font color> become override tags, and
// every other byte shows as it stands (braces and backslashes are escaped).
std::string SubRipToAssText(std::string_view text);

// An ASS document in that style for a picture of width × height pixels: the script
// header and the style, up to and with the events' format line. Events follow it.
std::string AssDocumentHeader(int width, int height);
// Appends one event (times in milliseconds, text already in ASS form). ASS counts
// in hundredths of a second, so the times are cut down to them: only a frame less
// than 10 ms before a start or an end can fall on the other side of it, never a
// frame whose own time is the entry's (a captured time).
void AppendAssEvent(std::string* document, std::int64_t startMs, std::int64_t endMs, std::string_view assText);

}  // namespace mux
