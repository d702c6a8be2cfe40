// The MicroDVD reader and the load loop on any file contents.
#include "formats/microdvd.h"
#include "tests/formats/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  subfiles_fuzz::ReadAll(subfiles::microdvd::kFormat, data, size);
  return 0;
}
