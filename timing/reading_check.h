// The reading rules on the main dialog: the rules in force (設定 → 字幕の基準, kept in
// the settings file), the table's 秒数 and 文字/秒 columns, the editor's figures as
// the user types, 編集 → 字幕の検査 with its dialog, and the mends of 字幕を直す.
#pragma once

#include <string>
#include <vector>

#include "readability/rule_settings.h"
#include "readability/rules.h"
#include "settings/settings_file.h"
#include "winapi/window.h"

namespace timing {

// Reads the rules from the settings file (at start); a damaged file is set aside
// and said so in a message over the dialog.
void LoadReadingRules(plat::Window dlg);
// The same from the settings file as read already (at path), by the one reading
// that every setting kept between runs shares.
void LoadReadingRules(plat::Window dlg, const settings::LoadResult& loaded, const std::string& path);
const readability::RuleChoice& CurrentRuleChoice();
// Puts the rules in force, shows them in the table and keeps them in the settings
// file (a message when it cannot be written).
void SetReadingRules(plat::Window dlg, const readability::RuleChoice& choice);
// The table's two columns after its four: 秒数 (duration) and 文字/秒 (reading speed);
// the window widens to show them.
void InstallReadingColumns(plat::Window dlg);
// The frame rate the least gap is measured at: the rules' own, else the open
// video's (asked of the playback device), else the FPS list's.
std::int32_t ReadingFrameRate(plat::Window dlg);
// The open video's frames a second in thousandths; 0 when none is open or its rate
// is not known.
std::int32_t VideoFrameRate();
// Every row's times and measured text.
std::vector<readability::RowFigures> TableFigures(plat::Window dlg);
// Every problem of the table under the rules in force.
std::vector<readability::Problem> CheckReading(plat::Window dlg);

// 編集 → 字幕の検査: IDD_READCHECK lists the problems, a modeless dialog beside the
// main window (one at a time: chosen again, it comes to the front).
void ShowReadingCheck(plat::Window dlg);
// The check dialog while it is open, else null.
plat::Window ReadingCheckDialog();
// The open check dialog's list follows the table, the rules and the gap's frame
// rate: an observer of the table's document while the dialog is open, and called
// when the rules change.
void FollowReadingCheck(plat::Window dlg);
plat::Result ReadCheckDlgProc(plat::Window dlg, unsigned msg, plat::WParam w, plat::LParam l);
// 設定 → 字幕の基準: IDD_READRULES.
void ChooseReadingRules(plat::Window dlg);
plat::Result ReadRulesDlgProc(plat::Window dlg, unsigned msg, plat::WParam w, plat::LParam l);

// The mends, each one undo step for the selected rows when more than one is
// selected, else for every row; each says how many rows it changed. The count is
// returned too.
int LengthenShortRows(plat::Window dlg);
int ShortenOverlappingRows(plat::Window dlg);
int OpenRowGaps(plat::Window dlg);
int RemoveEmptyRows(plat::Window dlg);
// What a mend says: how many rows it changed (or removed, for the empty rows).
std::string MendedText(int count, bool removed);
// The same, for the command table (no result).
void OnLengthenShortRows(plat::Window dlg);
void OnShortenOverlappingRows(plat::Window dlg);
void OnOpenRowGaps(plat::Window dlg);
void OnRemoveEmptyRows(plat::Window dlg);

// The duration and reading speed of what the editor's fields hold, in the figures
// line under the time fields (called on every change of a field).
void ShowEditorFigures(plat::Window dlg);

}  // namespace timing
