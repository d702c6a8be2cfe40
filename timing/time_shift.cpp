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
#include <memory>
#include <string>

#include "encoding/codepage.h"
#include "entries/entry_table.h"
#include "timetext/time_text.h"
#include "ui/ids.h"
#include "ui/shell.h"

namespace timing {
namespace {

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

// The request the dialog fills, kept as its data from its initialisation.
ShiftRequest& RequestOf(plat::Window dlg) { return *static_cast<ShiftRequest*>(plat::DialogUserData(dlg)); }

void OnShiftOk(plat::Window dlg) {
  ShiftRequest& request = RequestOf(dlg);
  const char* caption = plat::Lit("ﾒｯｾｰｼﾞ");
  const std::int32_t start = ReadBoundedField(dlg, ids::kShiftFirst);
  const std::int32_t end = ReadBoundedField(dlg, ids::kShiftLast);
  if (start > end) {
    plat::MessageBox(dlg, plat::Lit("No.の開始が終了より大きくなっています。"), caption, plat::kMbOk);
    return;
  }
  if (start > request.last || end > request.last || start < request.first || end < request.first) {
    plat::MessageBox(dlg, plat::Lit("No.が範囲を超えています。"), caption, plat::kMbOk);
    return;
  }
  plat::GetDlgItemText(dlg, ids::kShiftAmount, request.amountText, sizeof request.amountText);
  request.first = start;
  request.last = end;
  plat::EndDialog(dlg, plat::kIdCancel);
}

}  // namespace

plat::Result TimeMoveDlgProc(plat::Window dlg, unsigned msg, plat::WParam w, plat::LParam l) {
  switch (msg) {
    case plat::kMsgInitDialog: {
      // The caller's request, not owned; or one of the dialog's own.
      auto* given = reinterpret_cast<ShiftRequest*>(l);
      plat::SetDialogUserData(dlg, given ? std::shared_ptr<void>(given, [](void*) {})
                                         : std::static_pointer_cast<void>(std::make_shared<ShiftRequest>()));
      ShiftRequest& request = RequestOf(dlg);
      plat::SetSmallIcon(dlg, plat::LoadIcon(plat::InstanceOf(dlg), ids::kAppIcon));
      char number[16];
      std::snprintf(number, sizeof number, "%d", request.first);
      plat::SetDlgItemText(dlg, ids::kShiftFirst, number);
      std::snprintf(number, sizeof number, "%d", request.last);
      plat::SetDlgItemText(dlg, ids::kShiftLast, number);
      request.sign = 1;
      ui::CenterDialog(dlg);
      return plat::kTrue;
    }
    case plat::kMsgCommand:
      switch (plat::CommandId(w)) {
        case plat::kIdOk:
        case plat::kIdCancel:
          RequestOf(dlg).amountText[0] = '\0';
          plat::EndDialog(dlg, plat::kIdCancel);
          break;
        case ids::kShiftOk:
          OnShiftOk(dlg);
          break;
        case ids::kShiftMinus:
          // The check box ticks and clears itself; the sign follows each click.
          RequestOf(dlg).sign = RequestOf(dlg).sign == 1 ? -1 : 1;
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
  ShiftRequest request;
  request.last = entries::GetEntryCount(dlg);
  if (request.last == 0) {
    plat::MessageBox(dlg, plat::Lit("ﾃﾞｰﾀがありません。"), caption, plat::kMbOk);
    return;
  }
  // Only a confirmed dialog leaves an amount: a dialog that could not run, or ended
  // some other way, leaves the request's empty.
  plat::DialogBoxParam(plat::InstanceOf(dlg), "IDD_TIMEMOVE", dlg, TimeMoveDlgProc,
                       reinterpret_cast<plat::LParam>(&request));
  if (request.amountText[0] == '\0') return;

  const std::int32_t amount = Clamp32(std::int64_t{ReadBoundedDecimal(request.amountText)} * request.sign);
  // The whole shift is one undo step.
  entries::BeginEntryEdit(dlg);
  long long leftAlone = 0;
  for (std::int32_t row = request.first - 1; row <= request.last - 1; ++row) {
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
