// libFuzzer target: the muxer's SubRip reader and its libass text on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "muxer/overlay.h"
#include "muxer/subrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  muxer::SubRipResult r = muxer::ParseSubRip(bytes);
  if (r.ok == r.entries.empty()) std::abort();
  for (const muxer::SubEntry& e : r.entries) {
    if (!muxer::IsValidUtf8(e.text) && r.encoding == "UTF-8") std::abort();
    if (e.startMs < 0 || e.endMs < 0) std::abort();
    (void)muxer::SubRipToAssText(e.text);
  }
  return 0;
}
