#include "subfiles/frame_rate.h"

#include <cstring>

#include "entries/time_text.h"
#include "platform/codepage.h"
#include "ui/ids.h"

namespace subfiles {

namespace {
// The frame-rate texts; the list sorts them, and sorted they keep this order.
constexpr const char* kFrameRates[] = {"15", "20", "23.976", "23.978", "24", "25", "29.97", "29.971", "30"};
constexpr int kDefaultIndex = 7;  // "29.971"
}  // namespace

void FillFrameRateList(plat::Window dlg) {
  plat::Window list = plat::GetDlgItem(dlg, ids::kFrameRateList);
  for (const char* text : kFrameRates) plat::ComboAddString(list, text);
  plat::ComboSetCurSel(list, kDefaultIndex);
}

std::int32_t ReadFrameRateValue(plat::Window dlg) {
  char text[8];
  plat::GetDlgItemText(dlg, ids::kFrameRateList, text, sizeof text);
  if (text[0] == '\0') {
    plat::MessageBox(dlg, plat::Lit("FPSを選択して下さい。"), "Message", plat::kMbOk);
    return 0;
  }
  const std::uint32_t whole = static_cast<std::uint32_t>(entries::ParseDecimal(text)) * 1000u;
  const char* point = std::strchr(text, '.');
  if (!point) return static_cast<std::int32_t>(whole);
  // Thousandths: the first three digits after the point count 100, 10 and 1;
  // digits beyond the third are below a thousandth and are not counted.
  std::uint32_t fraction = 0;
  std::uint32_t weight = 100;
  for (const char* p = point + 1; *p >= '0' && *p <= '9' && weight > 0; ++p, weight /= 10)
    fraction += static_cast<std::uint32_t>(*p - '0') * weight;
  return static_cast<std::int32_t>(whole + fraction);
}

}  // namespace subfiles
