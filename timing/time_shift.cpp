// The time shift (menu "時間ｼﾌﾄ"): IDD_TIMEMOVE asks for a range of rows (1-based
// positions) and an amount of milliseconds; the start and end cells of those rows
// are then rewritten as dot time texts, moved by the amount.
//
// Three choices of our own:
// - A time that would fall below zero becomes 00:00:00.000: a subtitle cannot start
//   before the video, and a negative count written unsigned would give a text such
//   as 1193:02:46.296 that no longer means the time.
// - A time that the shift's 32-bit milliseconds cannot hold (597 hours and more, a
//   negative one, or a cell longer than any time text) is left as it is, and the
//   closing message says how many were left.
// - Numbers too large for a signed 32-bit integer (in the range fields, the amount,
//   or the sum of a time and the amount) stop at the bound instead of wrapping, so
//   "4294967297" never turns into row 1 or an amount of 1 ms.
#include "timing/time_shift.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "entries/entry_table.h"
#include "timetext/time_text.h"
#include "encoding/codepage.h"
#include "ui/ids.h"
#include "ui/shell.h"

namespace timing {
namespace {

// What the dialog hands back to ShiftTimes: the range, the amount as typed (empty:
// do not shift) and the direction.
std::int32_t g_shiftFirst = 1;
std::int32_t g_shiftLast = 0;
char g_shiftAmountText[32] = "";
signed char g_shiftSign = 1;

constexpr std::int64_t kMin32 = INT32_MIN;
constexpr std::int64_t kMax32 = INT32_MAX;

std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(v < kMin32 ? kMin32 : (v > kMax32 ? kMax32 : v));
}

// A decimal number as the time fields read it (leading white space, an optional
// sign, digits up to the first non-digit, 0 without a digit), but stopping at the
// bounds of a signed 32-bit integer instead of wrapping.
std::int32_t ReadBoundedDecimal(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  std::int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > kMax32 + 1) value = kMax32 + 1;  // enough to saturate either way
  }
  return Clamp32(negative ? -value : value);
}

std::int32_t ReadBoundedField(plat::Window dlg, int id) {
  char text[16];
  plat::GetDlgItemText(dlg, id, text, sizeof text);
  return ReadBoundedDecimal(text);
}

// Moves one time cell; false when it holds a time the shift cannot read, which
// stays as it is.
bool ShiftCell(plat::Window dlg, int row, int column, std::int32_t amount) {
  char holder[entries::kTimeTextSize + 1];
  if (entries::GetEntryText(dlg, row, column, holder, sizeof holder) >= entries::kTimeTextSize) return false;
  const std::int64_t exact = entries::TimeTextMilliseconds(holder);
  if (exact < 0 || exact > kMax32) return false;
  std::int64_t time = exact + amount;
  if (time < 0) time = 0;
  if (time > kMax32) time = kMax32;
  entries::FormatDotTimeText(static_cast<std::uint32_t>(time), holder);
  entries::SetEntryText(dlg, row, column, holder);
  return true;
}

void OnShiftOk(plat::Window dlg) {
  const char* caption = plat::Lit("ﾒｯｾｰｼﾞ");
  const std::int32_t start = ReadBoundedField(dlg, ids::kShiftFirst);
  const std::int32_t end = ReadBoundedField(dlg, ids::kShiftLast);
  if (start > end) {
    plat::MessageBox(dlg, plat::Lit("No.の開始が終了より大きくなっています。"), caption, plat::kMbOk);
    return;
  }
  if (start > g_shiftLast || end > g_shiftLast || start < g_shiftFirst || end < g_shiftFirst) {
    plat::MessageBox(dlg, plat::Lit("No.が範囲を超えています。"), caption, plat::kMbOk);
    return;
  }
  plat::GetDlgItemText(dlg, ids::kShiftAmount, g_shiftAmountText, sizeof g_shiftAmountText);
  g_shiftFirst = start;
  g_shiftLast = end;
  plat::EndDialog(dlg, plat::kIdCancel);
}

}  // namespace

plat::Result TimeMoveDlgProc(plat::Window dlg, unsigned msg, plat::WParam w, plat::LParam) {
  switch (msg) {
    case plat::kMsgInitDialog: {
      plat::SetSmallIcon(dlg, plat::LoadIcon(plat::InstanceOf(dlg), ids::kAppIcon));
      char number[16];
      std::snprintf(number, sizeof number, "%d", g_shiftFirst);
      plat::SetDlgItemText(dlg, ids::kShiftFirst, number);
      std::snprintf(number, sizeof number, "%d", g_shiftLast);
      plat::SetDlgItemText(dlg, ids::kShiftLast, number);
      g_shiftSign = 1;
      ui::CenterDialog(dlg);
      return plat::kTrue;
    }
    case plat::kMsgCommand:
      switch (plat::CommandId(w)) {
        case plat::kIdOk:
        case plat::kIdCancel:
          g_shiftAmountText[0] = '\0';
          plat::EndDialog(dlg, plat::kIdCancel);
          break;
        case ids::kShiftOk:
          OnShiftOk(dlg);
          break;
        case ids::kShiftMinus:
          // The check box ticks and clears itself; the sign follows each click.
          g_shiftSign = g_shiftSign == 1 ? -1 : 1;
          break;
        default:
          break;
      }
      return plat::kFalse;
    default:
      return plat::kFalse;
  }
}

void ShiftTimes(plat::Window dlg) {
  const char* caption = plat::Lit("ﾒｯｾｰｼﾞ");
  g_shiftFirst = 1;
  g_shiftLast = entries::GetEntryCount(dlg);
  if (g_shiftLast == 0) {
    plat::MessageBox(dlg, plat::Lit("ﾃﾞｰﾀがありません。"), caption, plat::kMbOk);
    return;
  }
  // Only a confirmed dialog leaves an amount: a dialog that could not run, or ended
  // some other way, must not replay the amount of an earlier shift.
  g_shiftAmountText[0] = '\0';
  plat::DialogBoxParam(plat::InstanceOf(dlg), "IDD_TIMEMOVE", dlg, TimeMoveDlgProc, 0);
  if (g_shiftAmountText[0] == '\0') return;

  const std::int32_t amount =
      Clamp32(std::int64_t{ReadBoundedDecimal(g_shiftAmountText)} * g_shiftSign);
  // The whole shift is one undo step.
  entries::BeginEntryEdit(dlg);
  long long leftAlone = 0;
  for (std::int32_t row = g_shiftFirst - 1; row <= g_shiftLast - 1; ++row) {
    leftAlone += !ShiftCell(dlg, row, entries::kStartColumn, amount);
    leftAlone += !ShiftCell(dlg, row, entries::kEndColumn, amount);
  }
  entries::EndEntryEdit(dlg);
  std::string done = plat::Lit("時間ｼﾌﾄ完了しました。");
  if (leftAlone > 0) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely of overlapping copies
    // in a chain of string additions.
    done += '\n';
    done += plat::Lit("範囲外の時間");
    done += std::to_string(leftAlone);
    done += plat::Lit("個はそのままにしました。");
  }
  plat::MessageBox(dlg, done, caption, plat::kMbOk);
}

}  // namespace timing
