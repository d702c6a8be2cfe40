// libFuzzer target: the muxer's reading of SubRip (the editor's readers, its
// encoding detection) and its libass text on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "encoding/encoding.h"
#include "muxer/overlay.h"
#include "muxer/subrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  muxer::SubRipResult r = muxer::ParseSubRip(bytes);
  if (r.ok == r.entries.empty()) std::abort();
  for (const muxer::SubEntry& e : r.entries) {
    if (!subfiles::IsValidUtf8(e.text)) std::abort();
    if (e.startMs < 0 || e.endMs < 0) std::abort();
    (void)muxer::SubRipToAssText(e.text);
  }
  return 0;
}
