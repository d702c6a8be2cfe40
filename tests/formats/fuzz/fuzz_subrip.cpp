// The SubRip reader and the load loop on any file contents.
#include "formats/subrip.h"
#include "tests/formats/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  subfiles_fuzz::ReadAll(subfiles::subrip::kFormat, data, size);
  return 0;
}
