// Placeholder: replaced by the real implementation.
#include "timing/time_order.h"
namespace timing {
void CheckTimeOrder(plat::Window) {}
}  // namespace timing
