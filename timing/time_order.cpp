// The time order check (menu "時間ﾁｪｯｸ"): every row must start no earlier than the
// row before it and no later than it ends. Times are compared as whole texts, byte
// by byte, so a colon text and a dot text of the same second differ at the separator
// (':' sorts after '.').
#include "timing/time_order.h"

#include <cstdio>
#include <cstring>

#include "entries/entry_table.h"
#include "platform/codepage.h"

namespace timing {

void CheckTimeOrder(plat::Window dlg) {
  const char* caption = plat::Lit("ﾒｯｾｰｼﾞ");
  const int count = entries::GetEntryCount(dlg);
  if (count == 0) {
    plat::MessageBox(dlg, plat::Lit("ﾃﾞｰﾀがありません。"), caption, plat::kMbOk);
    return;
  }

  // Before the first row the previous start is the dot text of time 0.
  char previous[32] = "00:00:00.000";
  char start[32];
  char end[32];
  int offending = -1;
  for (int row = 0; row < count; ++row) {
    entries::GetEntryText(dlg, row, entries::kStartColumn, start, sizeof start);
    entries::GetEntryText(dlg, row, entries::kEndColumn, end, sizeof end);
    // strcmp compares the bytes as unsigned values, as the order of texts needs.
    if (std::strcmp(previous, start) > 0 || std::strcmp(start, end) > 0) {
      offending = row;
      break;
    }
    std::memcpy(previous, start, sizeof previous);
  }

  if (offending < 0) {
    plat::MessageBox(dlg, plat::Lit("問題ありません。"), caption, plat::kMbOk);
    return;
  }
  // The row's position in the table, not the text of its number column.
  char message[128];
  std::snprintf(message, sizeof message, "%s%d%s", plat::Lit("No."), offending + 1,
                plat::Lit("の時間が逆になっています。"));
  plat::MessageBox(dlg, message, caption, plat::kMbOk);
}

}  // namespace timing
