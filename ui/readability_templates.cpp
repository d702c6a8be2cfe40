// IDD_READCHECK, the problems of the whole table with the mends, and IDD_READRULES,
// the reading rules.
#include "ui/ids.h"
#include "ui/resources.h"
#include "ui/styles.h"
#include "winapi/resources.h"

namespace ui {
namespace {

using plat::ControlKind;
namespace st = plat::style;
namespace ex = plat::exstyle;

// Lays out two dialogs as constant tables: a dialog entry ties its frame, font and size to a
// control table and a table of names, and the two functions at the end hand out references to the
// entries. Positions and sizes are in dialog units, which CreateDialogParam turns into pixels. It
// makes the controls in table order and keeps a pointer to the template, so the tables must
// outlast the dialogs made from them; their static storage sees to that.
constexpr std::uint32_t kBase = styles::kChildVisible;
constexpr std::uint32_t kButton = kBase | st::kTabStop;
constexpr std::uint32_t kField = kBase | st::kBorder | st::kTabStop | st::kAutoHScroll;
using styles::kLabel;

// The buttons of the first row are 72 wide and touch: 6 + 4 * 72 = 294, which leaves a margin of 6
// in a dialog 300 wide. The second row ends at 192 + 15 = 207 of 213.
constexpr plat::ControlTemplate kCheckControls[] = {
    {ids::kCheckList, ControlKind::ListView, "", 6, 6, 288, 150, kBase | st::kBorder | st::kReport | st::kTabStop, 0},
    {ids::kCheckSummary, ControlKind::Static, "", 6, 160, 288, 9, kLabel, 0},
    {ids::kCheckLengthen, ControlKind::Button, "短い表示を延ばす", 6, 174, 72, 15, kButton, 0},
    {ids::kCheckShortenOverlaps, ControlKind::Button, "重なりを詰める", 78, 174, 72, 15, kButton, 0},
    {ids::kCheckOpenGaps, ControlKind::Button, "間隔を空ける", 150, 174, 72, 15, kButton, 0},
    {ids::kCheckRemoveEmpty, ControlKind::Button, "空の字幕を削除", 222, 174, 72, 15, kButton, 0},
    {ids::kCheckUndo, ControlKind::Button, "元に戻す", 150, 192, 72, 15, kButton, 0},
    {ids::kCheckClose, ControlKind::Button, "閉じる", 222, 192, 72, 15, kButton | st::kDefPushButton, 0},
};

constexpr plat::ControlName kCheckNames[] = {{ids::kCheckList, "字幕の問題"}};

constexpr plat::DialogTemplate kCheckDialog = {
    "IDD_READCHECK", "字幕の検査",   0,           0,  300, 213, styles::kDialog, ex::kAppWindow, "ＭＳ Ｐゴシック", 8,
    nullptr,         kCheckControls, kCheckNames, {},
};

// Field rows are 16 units apart and a label starts 2 units below the top of its field, so a new
// row shifts all below it and the dialog's height. kRulesCps and kRulesGapFps lack kNumber so that
// a fraction such as 23.976 can be typed. The preset box has no kSort: ComboAddString appends, and
// its indexes follow the order of adding.
constexpr plat::ControlTemplate kRulesControls[] = {
    {710, ControlKind::Static, "基準:", 6, 8, 48, 9, kLabel, 0},
    {ids::kRulesPreset, ControlKind::ComboBox, "", 57, 6, 177, 60,
     kBase | st::kVScroll | st::kTabStop | st::kDropDownList | st::kHasStrings, 0},
    {711, ControlKind::Static, "読む速さ (文字/秒):", 6, 26, 96, 9, kLabel, 0},
    {ids::kRulesCps, ControlKind::Edit, "", 105, 24, 36, 12, kField, ex::kClientEdge},
    {712, ControlKind::Static, "1行の文字数:", 6, 42, 96, 9, kLabel, 0},
    {ids::kRulesLine, ControlKind::Edit, "", 105, 40, 36, 12, kField | st::kNumber, ex::kClientEdge},
    {713, ControlKind::Static, "行数:", 6, 58, 96, 9, kLabel, 0},
    {ids::kRulesLines, ControlKind::Edit, "", 105, 56, 36, 12, kField | st::kNumber, ex::kClientEdge},
    {714, ControlKind::Static, "最短の表示 (ms):", 6, 74, 96, 9, kLabel, 0},
    {ids::kRulesShortest, ControlKind::Edit, "", 105, 72, 36, 12, kField | st::kNumber, ex::kClientEdge},
    {715, ControlKind::Static, "最長の表示 (ms):", 6, 90, 96, 9, kLabel, 0},
    {ids::kRulesLongest, ControlKind::Edit, "", 105, 88, 36, 12, kField | st::kNumber, ex::kClientEdge},
    {716, ControlKind::Static, "間隔 (ﾌﾚｰﾑ):", 6, 106, 96, 9, kLabel, 0},
    {ids::kRulesGapFrames, ControlKind::Edit, "", 105, 104, 36, 12, kField | st::kNumber, ex::kClientEdge},
    {717, ControlKind::Static, "間隔のFPS (空:動画/FPS欄):", 6, 122, 96, 9, kLabel, 0},
    {ids::kRulesGapFps, ControlKind::Edit, "", 105, 120, 36, 12, kField, ex::kClientEdge},
    {ids::kRulesHalfWidth, ControlKind::CheckBox, "半角文字を0.5文字と数える", 6, 138, 150, 12,
     kBase | st::kTabStop | st::kAutoCheckBox, 0},
    {ids::kRulesOk, ControlKind::Button, "OK", 132, 156, 48, 15, kButton | st::kDefPushButton, 0},
    {2 /* the Cancel id */, ControlKind::Button, "ｷｬﾝｾﾙ", 186, 156, 48, 15, kButton, 0},
};

// Names go to the controls whose template text is empty; the check box and the buttons have
// captions.
constexpr plat::ControlName kRulesNames[] = {
    {ids::kRulesPreset, "基準"},
    {ids::kRulesCps, "読む速さ (文字/秒)"},
    {ids::kRulesLine, "1行の文字数"},
    {ids::kRulesLines, "行数"},
    {ids::kRulesShortest, "最短の表示 (ms)"},
    {ids::kRulesLongest, "最長の表示 (ms)"},
    {ids::kRulesGapFrames, "間隔 (ﾌﾚｰﾑ)"},
    {ids::kRulesGapFps, "間隔のFPS"},
};

constexpr plat::DialogTemplate kRulesDialog = {
    "IDD_READRULES", "字幕の基準",   0,           0,  240, 177, styles::kDialog, ex::kAppWindow, "ＭＳ Ｐゴシック", 8,
    nullptr,         kRulesControls, kRulesNames, {},
};

}  // namespace

const plat::DialogTemplate& ReadCheckDialogTemplate() { return kCheckDialog; }
const plat::DialogTemplate& ReadRulesDialogTemplate() { return kRulesDialog; }

}  // namespace ui
