// IDD_TIMEMOVE: the dialog of the time shift, asking for a range of rows and an
// amount of milliseconds.
#include "ui/ids.h"
#include "ui/resources.h"
#include "ui/styles.h"
#include "winapi/resources.h"

namespace ui {
namespace {

using plat::ControlKind;
namespace st = plat::style;
namespace ex = plat::exstyle;

constexpr std::uint32_t kBase = styles::kChildVisible;
// The number style keeps typed input to digits, so no minus sign can be typed into these fields.
constexpr std::uint32_t kRangeField = kBase | st::kBorder | st::kTabStop | st::kNumber | st::kAutoHScroll;
using styles::kLabel;

constexpr plat::ControlTemplate kTimeMoveControls[] = {
    {ids::kShiftFirst, ControlKind::Edit, "", 21, 3, 27, 12, kRangeField, ex::kClientEdge},
    {ids::kShiftLast, ControlKind::Edit, "", 60, 3, 27, 12, kRangeField, ex::kClientEdge},
    {ids::kShiftAmount, ControlKind::Edit, "0", 99, 3, 48, 12,
     kBase | st::kBorder | st::kTabStop | st::kNumber | st::kRight, ex::kClientEdge},
    {ids::kShiftOk, ControlKind::Button, "OK", 99, 21, 69, 15, kBase | st::kTabStop | st::kDefPushButton, 0},
    {404, ControlKind::Static, "No.", 6, 6, 12, 9, kLabel, 0},
    {405, ControlKind::Static, "～", 48, 6, 9, 9, kBase | st::kCenter | st::kNotify, 0},
    {406, ControlKind::Static, "msec", 150, 6, 18, 9, kLabel, 0},
    // Outside the dialog and bound to no command; not the default button, so that
    // Enter is OK's.
    {ids::kShiftUnbound, ControlKind::Button, "Button407", 120, -16399, 0, 0, kBase, 0},
    {ids::kShiftMinus, ControlKind::CheckBox, "時間をマイナスする", 6, 21, 87, 12, kBase | st::kAutoCheckBox, 0},
};

// Keyed by the control ids above; these edits carry no descriptive text of their own.
constexpr plat::ControlName kTimeMoveNames[] = {
    {ids::kShiftFirst, "開始 No."},
    {ids::kShiftLast, "終了 No."},
    {ids::kShiftAmount, "ｼﾌﾄ msec"},
};

// The style lacks the visible flag; CenterDialog both positions and shows a dialog.
constexpr plat::DialogTemplate kTimeMoveDialog = {
    "IDD_TIMEMOVE",
    "シフトする時間を入力して下さい。",
    0,
    0,
    180,
    42,
    styles::kDialog,
    ex::kAppWindow,
    "ＭＳ Ｐゴシック",
    8,
    nullptr,
    kTimeMoveControls,
    kTimeMoveNames,
    {},
};

}  // namespace

// The reference is to a static constant, so it stays valid and callers never release it.
const plat::DialogTemplate& TimeMoveDialogTemplate() { return kTimeMoveDialog; }

}  // namespace ui
