// libFuzzer target: the MPEG-4 Visual header reader on any packet bytes, with any
// width of time increment (the first byte picks it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "muxer/mpeg4_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int bits = data[0] % 18;  // 0 and 17 lie outside what a layer can have
  ++data;
  --size;
  std::string_view headers = muxer::StreamHeadersOf(data, size);
  if (headers.size() > size || (!headers.empty() && headers.data() != reinterpret_cast<const char*>(data)))
    std::abort();
  muxer::VopHeader vop = muxer::ReadVopHeader(data, size, bits);
  if (vop.ok && (bits < 1 || bits > 16)) std::abort();
  if (vop.ok && vop.coded && (vop.quant < 1 || vop.quant > 31)) std::abort();
  return 0;
}
