// Format detection on any first bytes of a file.
#include <cstdint>
#include <cstdlib>

#include "formats/subtitle_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const subfiles::SubtitleFormat* format = subfiles::DetectFormatOfBytes(reinterpret_cast<const char*>(data), size);
  if (format == nullptr) return 0;
  for (const subfiles::SubtitleFormat* f : subfiles::SubtitleFormats())
    if (f == format) return 0;
  std::abort();
}
