// The time order check (menu "時間ﾁｪｯｸ"): every row must start no earlier than the
// row before it and no later than it ends. Times are compared by what they mean, as
// ParseTimeText reads the fields, so the colon and the dot form of the same second
// compare by their milliseconds, not by their separator.
#include "timing/time_order.h"

#include <cstdint>
#include <cstdio>

#include "encoding/codepage.h"
#include "entries/entry_table.h"
#include "timetext/time_text.h"

namespace timing {

void CheckTimeOrder(plat::Window dlg) {
  const char* caption = plat::Lit("ﾒｯｾｰｼﾞ");
  const int count = entries::GetEntryCount(dlg);
  if (count == 0) {
    plat::MessageBox(dlg, plat::Lit("ﾃﾞｰﾀがありません。"), caption, plat::kMbOk);
    return;
  }

  // Before the first row the previous start is time 0.
  std::int64_t previous = 0;
  char text[entries::kTimeTextSize];
  int offending = -1;
  for (int row = 0; row < count; ++row) {
    entries::GetEntryText(dlg, row, entries::kStartColumn, text, sizeof text);
    const std::int64_t start = entries::TimeTextMilliseconds(text);
    entries::GetEntryText(dlg, row, entries::kEndColumn, text, sizeof text);
    const std::int64_t end = entries::TimeTextMilliseconds(text);
    if (previous > start || start > end) {
      offending = row;
      break;
    }
    previous = start;
  }

  if (offending < 0) {
    plat::MessageBox(dlg, plat::Lit("問題ありません。"), caption, plat::kMbOk);
    return;
  }
  // The row is selected and scrolled into view (the editor loads it, as a click
  // would), so that the user sees it while reading the message.
  entries::ShowEntry(dlg, offending);
  // The row's position in the table.
  char message[128];
  std::snprintf(message, sizeof message, "%s%d%s", plat::Lit("No."), offending + 1,
                plat::Lit("の時間が逆になっています。"));
  plat::MessageBox(dlg, message, caption, plat::kMbOk);
}

}  // namespace timing
