// The frame-rate list (control 117): its texts, the value of the selected one, and
// selecting the one a file states.
#include "subfiles/frame_rate.h"

#include <string_view>

#include "encoding/codepage.h"
#include "timetext/time_text.h"
#include "ui/ids.h"

namespace subfiles {

namespace {
// The frame-rate texts; the list sorts them, and sorted they keep this order.
constexpr const char* kFrameRates[] = {"15",    "20",     "23.976", "23.978", "24",    "25",
                                       "29.97", "29.971", "30",     "50",     "59.94", "60"};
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
  return entries::ReadFrameRateText(text).thousandths;
}

bool SelectFrameRateOfText(plat::Window dlg, std::string_view text) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  // The whole text must be the number: "23.976" names a rate, "23.976 fps" or "1:1" do not.
  for (char c : text) {
    if ((c < '0' || c > '9') && c != '.') return false;
  }
  const std::int32_t value = entries::ReadFrameRateText(text).thousandths;
  plat::Window list = plat::GetDlgItem(dlg, ids::kFrameRateList);
  for (int i = 0; i < plat::ComboCount(list); ++i) {
    if (entries::ReadFrameRateText(plat::ComboItem(list, i)).thousandths == value) {
      plat::ComboSetCurSel(list, i);
      return true;
    }
  }
  return false;
}

}  // namespace subfiles
