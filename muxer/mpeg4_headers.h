// Reads the few parts of MPEG-4 Visual coded pictures that decide whether a
// source's group of pictures can go into the output as it is: the stream headers in
// front of a key picture, and the type, coding and quantiser of a picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace muxer {

// The stream headers a key picture carries (visual object sequence, visual object,
// object layer, user data): the bytes before its group-of-VOP or VOP start code.
// Empty when the packet does not start with a start code or holds no VOP.
std::string_view StreamHeadersOf(const std::uint8_t* data, std::size_t size);

enum class VopType { I = 0, P = 1, B = 2, S = 3 };

struct VopHeader {
  bool ok = false;  // false: no VOP, or its header is cut short
  VopType type = VopType::I;
  bool coded = false;  // false: a "not coded" picture, which repeats the one before
  int quant = 0;       // the picture's quantiser (1..31)
};

// The header of the first VOP in a packet, read as an object layer that is
// progressive, rectangular, without sprites and with 5-bit quantisers (which is how
// our encoder's layer is coded) whose times take timeIncrementBits bits.
VopHeader ReadVopHeader(const std::uint8_t* data, std::size_t size, int timeIncrementBits);

// The bits of a VOP's time increment for a layer counting resolution ticks a second.
int TimeIncrementBits(int resolution);

}  // namespace muxer
