// Reading MPEG-4 Visual start codes and VOP headers, within the packet's bytes.
#include "muxer/mpeg4_headers.h"

#include <cstring>

namespace muxer {
namespace {

constexpr std::uint8_t kGroupOfVopCode = 0xB3, kVopCode = 0xB6;

// The offset of the next start code (00 00 01 xx) at or after from; size if none.
std::size_t NextStartCode(const std::uint8_t* data, std::size_t size, std::size_t from) {
  // Every offset returned below size has its code byte at + 3 inside the buffer, so callers may
  // read it unchecked. Testing size >= 4 first keeps the unsigned size - 4 from wrapping.
  while (size >= 4 && from <= size - 4) {
    const void* zero = std::memchr(data + from, 0, size - 3 - from);
    if (!zero) break;
    std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data);
    if (data[at + 1] == 0 && data[at + 2] == 1) return at;
    // Moves on by one byte only, so in 00 00 00 01 the start code is still found at offset 1.
    from = at + 1;
  }
  return size;
}

class BitReader {
 public:
  BitReader(const std::uint8_t* data, std::size_t size) : data_(data), bits_(size * 8) {}
  // The next n bits (n <= 16), or -1 past the end.
  int Read(int n) {
    // pos_ never passes bits_, so the subtraction cannot wrap; a refused read consumes nothing.
    if (bits_ - pos_ < static_cast<std::size_t>(n)) return -1;
    int v = 0;
    for (int i = 0; i < n; ++i, ++pos_) v = (v << 1) | ((data_[pos_ / 8] >> (7 - pos_ % 8)) & 1);
    return v;
  }

 private:
  const std::uint8_t* data_;
  std::size_t bits_, pos_ = 0;
};

}  // namespace

std::string_view StreamHeadersOf(const std::uint8_t* data, std::size_t size) {
  if (NextStartCode(data, size, 0) != 0) return {};
  for (std::size_t at = 0; at < size; at = NextStartCode(data, size, at + 3)) {
    const std::uint8_t code = data[at + 3];
    // The view borrows the packet's bytes, and is empty when this code comes first (at is 0).
    if (code == kGroupOfVopCode || code == kVopCode) return {reinterpret_cast<const char*>(data), at};
  }
  return {};
}

VopHeader ReadVopHeader(const std::uint8_t* data, std::size_t size, int timeIncrementBits) {
  VopHeader h;
  std::size_t at = NextStartCode(data, size, 0);
  while (at < size && data[at + 3] != kVopCode) at = NextStartCode(data, size, at + 3);
  if (at >= size || timeIncrementBits < 1 || timeIncrementBits > 16) return h;
  BitReader r(data + at + 4, size - at - 4);
  const int type = r.Read(2);
  int moduloTime;
  // A run of 1 bits ended by a 0; running out of data gives -1, which also ends the loop.
  while ((moduloTime = r.Read(1)) == 1) {
  }
  // The order matters, as each Read consumes bits: marker, time increment, marker.
  if (type < 0 || moduloTime < 0 || r.Read(1) != 1 || r.Read(timeIncrementBits) < 0 || r.Read(1) != 1) return h;
  const int coded = r.Read(1);
  if (coded < 0) return h;
  h.type = static_cast<VopType>(type);
  h.coded = coded == 1;
  if (h.coded) {
    if (h.type == VopType::P && r.Read(1) < 0) return h;  // rounding type
    if (r.Read(3) < 0) return h;                          // intra DC VLC threshold
    h.quant = r.Read(5);
    if (h.quant <= 0) return h;
  }
  // A picture that is not coded gets here with quant still 0.
  h.ok = true;
  return h;
}

int TimeIncrementBits(int resolution) {
  // For 25 ticks: 16 < 25 <= 32, so 5 bits; a resolution of 1 still takes one.
  int bits = 1;
  while (bits < 16 && (1 << bits) < resolution) ++bits;
  return bits;
}

}  // namespace muxer
