// IDD_READCHECK (the problems of the table, with the mends) and IDD_READRULES (the
// reading rules).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "encoding/codepage.h"
#include "entries/document.h"
#include "entries/entry_table.h"
#include "timing/reading_check.h"
#include "ui/ids.h"
#include "ui/shell.h"

namespace timing {
namespace {

// Runs two dialogs over the main one: a modeless list of the problems found, with buttons that
// mend them, and a modal form for the rules. The check dialog keeps its problems in g_problems in
// list order, so a chosen list row leads straight back to a table row. It also keeps the state
// they were found at, and FollowTable fills the list again only when that state differs. The form
// works on its own fields until OK, when SetReadingRules puts the rules in force and has an open
// check dialog follow them.
std::string Bytes(const std::string& utf8) { return plat::Utf8ToCodePage(utf8); }

// ---- The check dialog -------------------------------------------------------

// The dialog while it is open (one at a time), the problems it lists, and what they
// were found at: the table's change count, the rules and the gap's frame rate.
plat::Window g_checkDialog = nullptr;
std::vector<readability::Problem> g_problems;
std::uint64_t g_checkedAt = 0;
readability::Rules g_checkedRules;
std::int32_t g_checkedFrameRate = 0;

plat::Window OwnerTable(plat::Window dlg) { return plat::GetDlgItem(plat::OwnerOf(dlg), ids::kEntryTable); }

// The dialog lists this many problems at most (a table of a million rows, each
// with some, would otherwise hold millions of rows twice); the summary counts all.
constexpr std::size_t kMostListed = 100000;

void FillProblems(plat::Window dlg) {
  plat::Window owner = plat::OwnerOf(dlg);
  g_problems = CheckReading(owner);
  // The three stamps are taken along with the problems. Were one left out, FollowTable would keep
  // seeing a difference and rebuild the list at every timer tick.
  g_checkedAt = plat::ListChangeCount(OwnerTable(dlg));
  g_checkedRules = CurrentRuleChoice().rules;
  g_checkedFrameRate = ReadingFrameRate(owner);
  plat::Window list = plat::GetDlgItem(dlg, ids::kCheckList);
  plat::ListDeleteAll(list);
  // List row i shows g_problems[i] for every i below this number. ShowChosenProblem relies on
  // that, so the list must not be sorted or filtered apart from the vector.
  const std::size_t listed = std::min(g_problems.size(), kMostListed);
  plat::ListBeginAppend(list, listed, listed * 32);
  int rows = 0;
  for (std::size_t i = 0; i < g_problems.size(); ++i) {
    const readability::Problem& p = g_problems[i];
    // Counts a table row when it differs from that of the problem before, so problems of one row
    // must stand together. Problems in rows 3, 3 and 5 give 2 rows.
    if (i == 0 || g_problems[i - 1].row != p.row) ++rows;
    // Goes on instead of stopping, so that the summary's row count covers the problems past the
    // limit too.
    if (i >= listed) continue;
    // Rows count from 0 inside the program and from 1 for the user.
    const std::string number = std::to_string(p.row + 1);
    const std::string kind = Bytes(readability::KindName(p.kind));
    // The figure and the limit are formatted by the kind of problem, since the kinds measure
    // different things.
    const std::string figure = Bytes(readability::FormatFigure(p.kind, p.figure));
    const std::string limit = Bytes(readability::FormatFigure(p.kind, p.limit));
    plat::ListInsertRowWithCells(list, static_cast<int>(i), {number, kind, figure, limit});
  }
  plat::ListEndAppend(list);
  std::string summary = "問題ありません。";
  if (!g_problems.empty()) {
    summary = "問題 " + std::to_string(g_problems.size()) + "件 (" + std::to_string(rows) + "行)";
    if (listed < g_problems.size()) summary += "、最初の" + std::to_string(listed) + "件を表示";
    summary += "。選ぶとその行を表示します。";
  }
  plat::SetDlgItemText(dlg, ids::kCheckSummary, Bytes(summary));
}

// The list follows every change of the table, of the rules and of the gap's frame
// rate, made from the dialog (mends, undo) or in the main window.
void FollowTable(plat::Window dlg) {
  // Any one difference is enough. The frame rate is compared last because it asks the playback
  // device, which is skipped when the table or the rules have already changed.
  if (plat::ListChangeCount(OwnerTable(dlg)) != g_checkedAt || CurrentRuleChoice().rules != g_checkedRules ||
      ReadingFrameRate(plat::OwnerOf(dlg)) != g_checkedFrameRate)
    FillProblems(dlg);
}

// The gap's frame rate may change with no change of the table (the FPS list, a
// video opened or closed): the dialog looks at it every so often.
constexpr unsigned kFrameRateTimer = 1;
// The list may lag behind a change of frame rate by about this long. A tick that finds nothing
// changed costs only the comparisons in FollowTable.
constexpr unsigned kFrameRatePeriodMs = 500;

// Beside the main window, on the right where the screen has room, else on the left,
// else over it; at the main window's top.
void PlaceBesideOwner(plat::Window dlg) {
  const plat::Rect owner = plat::GetWindowRect(plat::OwnerOf(dlg));
  const plat::Rect self = plat::GetWindowRect(dlg);
  const plat::Rect desktop = plat::GetDesktopRect();
  const int width = self.right - self.left, height = self.bottom - self.top;
  int x = owner.right;
  // On a desktop from 0 to 1920, with the owner from 300 to 1500 and a dialog 500 wide, the right
  // side would end at 2000 and the left side start at -200. The dialog then goes over the owner at
  // 1420.
  if (x + width > desktop.right) x = owner.left - width;
  if (x < desktop.left) x = std::max(desktop.left, desktop.right - width);
  // The inner max keeps the upper bound from falling below the lower one when the dialog is taller
  // than the desktop; std::clamp needs them in order.
  const int y = std::clamp(owner.top, desktop.top, std::max(desktop.top, desktop.bottom - height));
  plat::SetWindowPosAndShow(dlg, x, y, width, height);
}

void ShowChosenProblem(plat::Window dlg) {
  const int i = plat::ListNextSelected(plat::GetDlgItem(dlg, ids::kCheckList), -1);
  // Without a selection the result is negative. The upper test keeps the index inside g_problems.
  if (i < 0 || i >= static_cast<int>(g_problems.size())) return;
  entries::ShowEntry(plat::OwnerOf(dlg), g_problems[static_cast<std::size_t>(i)].row);
}

// Takes the mends that return a count, not the On... ones, which would show their own message over
// the main window. The function's address also tells which wording to use.
void Mend(plat::Window dlg, int (*mend)(plat::Window)) {
  const int count = mend(plat::OwnerOf(dlg));
  // Brings the list up to date before the message, so the user reads it over the new problems. If
  // the document observer has already refilled the list, this finds no difference and does
  // nothing.
  FollowTable(dlg);
  plat::MessageBox(dlg, Bytes(MendedText(count, mend == RemoveEmptyRows)), plat::Lit("ﾒｯｾｰｼﾞ"), plat::kMbOk);
}

// ---- The rules dialog -------------------------------------------------------

int PresetCount() { return static_cast<int>(readability::Presets().size()); }

void ShowRules(plat::Window dlg, const readability::Rules& r) {
  plat::SetDlgItemText(dlg, ids::kRulesCps, readability::FormatTenths(r.cpsTenths));
  plat::SetDlgItemText(dlg, ids::kRulesLine, std::to_string(r.maxLineChars));
  plat::SetDlgItemText(dlg, ids::kRulesLines, std::to_string(r.maxLines));
  plat::SetDlgItemText(dlg, ids::kRulesShortest, std::to_string(r.minDurationMs));
  plat::SetDlgItemText(dlg, ids::kRulesLongest, std::to_string(r.maxDurationMs));
  plat::SetDlgItemText(dlg, ids::kRulesGapFrames, std::to_string(r.gapFrames));
  // A rate of 0 is shown as an empty field, and ReadRules turns an empty field back into 0. The
  // two must stay in step.
  plat::SetDlgItemText(dlg, ids::kRulesGapFps,
                       r.gapFrameRate > 0 ? readability::FormatThousandths(r.gapFrameRate) : "");
  plat::SetChecked(plat::GetDlgItem(dlg, ids::kRulesHalfWidth), r.halfWidthAsHalf);
}

// The rules the fields hold; false, naming the first field that holds no figure.
bool ReadRules(plat::Window dlg, readability::Rules* r, const char** wrong) {
  // The rules are filled field by field, so after false they hold a mix of read and unread
  // figures. The caller reads into a local of its own and drops it on failure.
  auto text = [dlg](int id) { return plat::WindowText(plat::GetDlgItem(dlg, id)); };
  auto count = [&](int id, std::uint32_t* v, const char* name) {
    if (readability::ReadCount(text(id), v)) return true;
    *wrong = name;
    return false;
  };
  if (!readability::ReadTenths(text(ids::kRulesCps), &r->cpsTenths)) {
    *wrong = "読む速さ";
    return false;
  }
  // The chain stops at the first field that fails, so the name reported is the first wrong one in
  // this order.
  if (!count(ids::kRulesLine, &r->maxLineChars, "1行の文字数") || !count(ids::kRulesLines, &r->maxLines, "行数") ||
      !count(ids::kRulesShortest, &r->minDurationMs, "最短の表示") ||
      !count(ids::kRulesLongest, &r->maxDurationMs, "最長の表示") ||
      !count(ids::kRulesGapFrames, &r->gapFrames, "間隔"))
    return false;
  const std::string fps = text(ids::kRulesGapFps);
  // Set before the field is read, so that an empty one means the rules have no frame rate of their
  // own.
  r->gapFrameRate = 0;
  if (!fps.empty() && !readability::ReadThousandths(fps, &r->gapFrameRate)) {
    *wrong = "間隔のFPS";
    return false;
  }
  r->halfWidthAsHalf = plat::IsChecked(plat::GetDlgItem(dlg, ids::kRulesHalfWidth));
  return true;
}

void OnPresetChosen(plat::Window dlg) {
  const int i = plat::ComboGetCurSel(plat::GetDlgItem(dlg, ids::kRulesPreset));
  // The entry after the last preset stands for the user's own rules, and no selection is treated
  // the same way. Only the fields change here; nothing is in force before OK.
  if (i >= 0 && i < PresetCount())
    ShowRules(dlg, readability::Presets()[static_cast<std::size_t>(i)].rules);
  else
    ShowRules(dlg, CurrentRuleChoice().own);
}

void OnRulesOk(plat::Window dlg) {
  readability::Rules rules;
  const char* wrong = "";
  if (!ReadRules(dlg, &rules, &wrong)) {
    const std::string text = std::string(wrong) + "に数字を入力して下さい。";
    plat::MessageBox(dlg, Bytes(text), plat::Lit("ﾒｯｾｰｼﾞ"), plat::kMbOk);
    // The dialog stays open with what was typed, so that the wrong field can be corrected.
    return;
  }
  // A copy, so that the user's own rules are carried along when a preset is taken. The key is then
  // found from the figures, not from the combo box: own rules typed to equal a preset get the
  // preset's key.
  readability::RuleChoice choice = CurrentRuleChoice();
  // A preset's figures, changed by hand, are the author's own rules.
  choice.key = readability::PresetKeyOf(rules);
  choice.rules = rules;
  // The stored own rules are replaced only when the figures match no preset. Choosing a preset and
  // coming back later therefore finds them unchanged.
  if (choice.key == readability::kOwnRulesKey) choice.own = rules;
  SetReadingRules(plat::OwnerOf(dlg), choice);
  plat::EndDialog(dlg, ids::kRulesOk);
}

}  // namespace

plat::Result ReadCheckDlgProc(plat::Window dlg, unsigned msg, plat::WParam w, plat::LParam l) {
  switch (msg) {
    case plat::kMsgInitDialog: {
      plat::SetSmallIcon(dlg, plat::LoadIcon(plat::InstanceOf(dlg), ids::kAppIcon));
      plat::Window list = plat::GetDlgItem(dlg, ids::kCheckList);
      plat::ListSetExtendedStyle(list, plat::kLvsExFullRowSelect | plat::kLvsExGridLines);
      plat::ListInsertColumn(list, 0, "No.", 50, plat::kLvcfmtLeft);
      plat::ListInsertColumn(list, 1, plat::Lit("種類"), 90, plat::kLvcfmtLeft);
      plat::ListInsertColumn(list, 2, plat::Lit("値"), 120, plat::kLvcfmtLeft);
      plat::ListInsertColumn(list, 3, plat::Lit("基準"), 120, plat::kLvcfmtLeft);
      // Comes after the columns, which must exist before rows with four cells are inserted.
      FillProblems(dlg);
      PlaceBesideOwner(dlg);
      // Every change of the table's document, wherever it is made, and every so often
      // for the frame rate.
      entries::AddDocumentObserver(plat::OwnerOf(dlg), FollowReadingCheck);
      plat::SetTimer(dlg, kFrameRateTimer, kFrameRatePeriodMs);
      return plat::kTrue;
    }
    case plat::kMsgTimer:
      FollowTable(dlg);
      return plat::kTrue;
    case plat::kMsgDestroy:
      // Takes back the observer added at the start, with the same owner and function, so that the
      // document stops calling for this dialog.
      entries::RemoveDocumentObserver(plat::OwnerOf(dlg), FollowReadingCheck);
      // ShowReadingCheck may open a new dialog once this one has ended. The test keeps a late
      // destroy message from wiping the newer dialog's handle and problems.
      if (g_checkDialog == dlg) {
        g_checkDialog = nullptr;
        g_problems.clear();
        // Clearing alone would keep the capacity, which can be large after a check with many
        // problems.
        g_problems.shrink_to_fit();
      }
      return plat::kFalse;
    case plat::kMsgCommand:
      switch (plat::CommandId(w)) {
        case plat::kIdOk:
        case plat::kIdCancel:
        case ids::kCheckClose:
          plat::EndDialog(dlg, plat::kIdCancel);
          break;
        case ids::kCheckLengthen:
          Mend(dlg, LengthenShortRows);
          break;
        case ids::kCheckShortenOverlaps:
          Mend(dlg, ShortenOverlappingRows);
          break;
        case ids::kCheckOpenGaps:
          Mend(dlg, OpenRowGaps);
          break;
        case ids::kCheckRemoveEmpty:
          Mend(dlg, RemoveEmptyRows);
          break;
        case ids::kCheckUndo:
          entries::UndoEntries(plat::OwnerOf(dlg));
          FollowTable(dlg);
          break;
        default:
          break;
      }
      return plat::kFalse;
    case plat::kMsgNotify: {
      const auto* hdr = reinterpret_cast<const plat::NotifyHeader*>(l);
      if (hdr && hdr->id == ids::kCheckList && (hdr->code == plat::kNmClick || hdr->code == plat::kLvnKeyDown))
        ShowChosenProblem(dlg);
      return plat::kFalse;
    }
    default:
      return plat::kFalse;
  }
}

void ShowReadingCheck(plat::Window dlg) {
  // An empty table is refused before anything else, even when the check dialog is already open.
  if (entries::GetEntryCount(dlg) == 0) {
    plat::MessageBox(dlg, plat::Lit("ﾃﾞｰﾀがありません。"), plat::Lit("ﾒｯｾｰｼﾞ"), plat::kMbOk);
    return;
  }
  // Open already: its list as the table stands, at the front.
  if (g_checkDialog && !plat::IsDialogEnded(g_checkDialog)) {
    FollowTable(g_checkDialog);
    plat::ActivateDialog(g_checkDialog);
    return;
  }
  g_checkDialog = plat::CreateModelessDialog(plat::InstanceOf(dlg), "IDD_READCHECK", dlg, ReadCheckDlgProc, 0);
}

plat::Window ReadingCheckDialog() {
  // A dialog that has ended counts as closed, although its handle is held until the destroy
  // message.
  return g_checkDialog && !plat::IsDialogEnded(g_checkDialog) ? g_checkDialog : nullptr;
}

void FollowReadingCheck(plat::Window dlg) {
  // Called for changes of the table's document and of the rules, often with no check dialog open.
  // The owner is compared so that only the dialog belonging to this window follows.
  if (plat::Window check = ReadingCheckDialog(); check && plat::OwnerOf(check) == dlg) FollowTable(check);
}

plat::Result ReadRulesDlgProc(plat::Window dlg, unsigned msg, plat::WParam w, plat::LParam) {
  switch (msg) {
    case plat::kMsgInitDialog: {
      plat::SetSmallIcon(dlg, plat::LoadIcon(plat::InstanceOf(dlg), ids::kAppIcon));
      plat::Window combo = plat::GetDlgItem(dlg, ids::kRulesPreset);
      // Starts at the own rules entry, one past the last preset, and stays there when the current
      // key matches no preset.
      int chosen = PresetCount();
      for (int i = 0; i < PresetCount(); ++i) {
        const readability::Preset& p = readability::Presets()[static_cast<std::size_t>(i)];
        // Added in the order of Presets(), so that a combo index can be used as a preset index in
        // OnPresetChosen. The own rules entry must stay last.
        plat::ComboAddString(combo, plat::Lit(p.label));
        if (CurrentRuleChoice().key == p.key) chosen = i;
      }
      plat::ComboAddString(combo, plat::Lit("自分の基準"));
      plat::ComboSetCurSel(combo, chosen);
      ShowRules(dlg, CurrentRuleChoice().rules);
      ui::CenterDialog(dlg);
      return plat::kTrue;
    }
    case plat::kMsgCommand:
      switch (plat::CommandId(w)) {
        case plat::kIdOk:
        case ids::kRulesOk:
          OnRulesOk(dlg);
          break;
        case plat::kIdCancel:
          plat::EndDialog(dlg, plat::kIdCancel);
          break;
        case ids::kRulesPreset:
          // The combo box sends other notices too. Acting on those would overwrite figures the
          // user has typed without choosing anything.
          if (plat::CommandCode(w) == plat::kCbnSelChange) OnPresetChosen(dlg);
          break;
        default:
          break;
      }
      return plat::kFalse;
    default:
      return plat::kFalse;
  }
}

void ChooseReadingRules(plat::Window dlg) {
  // Modal, so this returns after the dialog has closed. The result is not needed, because
  // OnRulesOk has put the rules in force by then and Cancel changes nothing.
  plat::DialogBoxParam(plat::InstanceOf(dlg), "IDD_READRULES", dlg, ReadRulesDlgProc, 0);
}

}  // namespace timing
