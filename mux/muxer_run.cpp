// Placeholder: replaced by the real implementation.
#include "mux/muxer_run.h"
namespace mux {
void RunMuxer(plat::Window) {}
}  // namespace mux
