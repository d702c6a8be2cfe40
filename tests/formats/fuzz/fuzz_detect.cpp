// Format detection on any first bytes of a file.
#include <cstdint>
#include <cstdlib>

#include "formats/file_kind.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  subfiles::FileKind kind = subfiles::DetectKindOfBytes(reinterpret_cast<const char*>(data), size);
  if (kind != subfiles::FileKind::Unsupported && kind != subfiles::FileKind::MicroDvd &&
      kind != subfiles::FileKind::SubRip) {
    std::abort();
  }
  return 0;
}
