// IDD_MAIN, IDD_VERSION, IDM_FORM_MENU, icon 500 and the resource table.
#include <array>

#include "ui/ids.h"
#include "ui/resources.h"
#include "ui/styles.h"

namespace ui {

namespace {

using plat::ControlKind;
using plat::ControlTemplate;
namespace s = plat::style;
namespace x = plat::exstyle;

using styles::kChildVisible;
using styles::kLabel;
// Shared by the eight start and end time fields, so a change here changes both groups alike.
constexpr std::uint32_t kTimeField = kChildVisible | s::kBorder | s::kTabStop | s::kCenter | s::kNumber;
// Only the dash between the start and the end time uses this; the colons and the other captions
// take kLabel.
constexpr std::uint32_t kCentreLabel = kChildVisible | s::kCenter | s::kNotify;
// Register, change and delete use this directly. The two capture buttons build on it through
// kCaptureButton, so a flag added here reaches those as well.
constexpr std::uint32_t kEntryButton = kChildVisible | s::kTabStop | s::kDefPushButton;
constexpr std::uint32_t kCaptureButton = kEntryButton | s::kCenter | s::kVCenter;
// Spelled out instead of built on kEntryButton because it leaves out kTabStop: Tab passes over the
// six transport buttons, while the entry and capture buttons take part in the tab order.
constexpr std::uint32_t kTransportButton = kChildVisible | s::kDefPushButton | s::kCenter | s::kVCenter;

// Template order is the tab order.
constexpr ControlTemplate kMainControls[] = {
    {ids::kEntryTable, ControlKind::ListView, "ListView100", 6, 90, 366, 147, kChildVisible | s::kBorder | s::kReport,
     0},
    {ids::kStartHours, ControlKind::Edit, "00", 6, 6, 15, 12, kTimeField, x::kClientEdge},
    {ids::kStartMinutes, ControlKind::Edit, "00", 27, 6, 15, 12, kTimeField, x::kClientEdge},
    {ids::kText, ControlKind::Edit, "", 6, 27, 366, 57,
     kChildVisible | s::kBorder | s::kVScroll | s::kMultiline | s::kAutoHScroll | s::kWantReturn, x::kClientEdge},
    {ids::kStartSeconds, ControlKind::Edit, "00", 48, 6, 15, 12, kTimeField, x::kClientEdge},
    {ids::kStartMillis, ControlKind::Edit, "000", 66, 6, 18, 12, kTimeField, x::kClientEdge},
    {ids::kEndHours, ControlKind::Edit, "00", 96, 6, 15, 12, kTimeField, x::kClientEdge},
    {ids::kEndMinutes, ControlKind::Edit, "00", 117, 6, 15, 12, kTimeField, x::kClientEdge},
    {ids::kEndSeconds, ControlKind::Edit, "00", 138, 6, 15, 12, kTimeField, x::kClientEdge},
    {ids::kEndMillis, ControlKind::Edit, "000", 159, 6, 18, 12, kTimeField, x::kClientEdge},
    {110, ControlKind::Static, ":", 21, 6, 3, 9, kLabel, 0},
    {111, ControlKind::Static, ":", 42, 6, 3, 15, kLabel, 0},
    {112, ControlKind::Static, ":", 63, 9, 3, 9, kLabel, 0},
    {113, ControlKind::Static, "-", 87, 9, 6, 9, kCentreLabel, 0},
    {114, ControlKind::Static, ":", 111, 9, 3, 12, kLabel, 0},
    {115, ControlKind::Static, ":", 132, 9, 3, 15, kLabel, 0},
    {116, ControlKind::Static, ":", 153, 9, 3, 15, kLabel, 0},
    {ids::kFrameRateList, ControlKind::ComboBox, "30", 204, 6, 39, 69,
     kChildVisible | s::kVScroll | s::kTabStop | s::kDropDownList | s::kSort | s::kHasStrings, 0},
    {118, ControlKind::Static, "FPS:", 186, 9, 18, 9, kLabel, 0},
    {ids::kRegister, ControlKind::Button, "登録", 282, 3, 30, 18, kEntryButton, 0},
    {ids::kChange, ControlKind::Button, "変更", 312, 3, 30, 18, kEntryButton, 0},
    {ids::kDelete, ControlKind::Button, "削除", 342, 3, 30, 18, kEntryButton, 0},
    {ids::kCaptureStart, ControlKind::Button, "<|", 246, 3, 18, 18, kCaptureButton, 0},
    {ids::kCaptureEnd, ControlKind::Button, "|>", 264, 3, 18, 18, kCaptureButton, 0},
    // The bar begins after the position's longest text ("999:59:59.999") and a gap.
    {ids::kResume, ControlKind::Button, "＞", 105, 246, 18, 15, kTransportButton, 0},
    {ids::kPause, ControlKind::Button, "||", 123, 246, 18, 15, kTransportButton, 0},
    {ids::kSeekStart, ControlKind::Button, "|<", 141, 246, 18, 15, kTransportButton, 0},
    {ids::kSeekEnd, ControlKind::Button, ">|", 195, 246, 18, 15, kTransportButton, 0},
    {ids::kStepBack, ControlKind::Button, "<<", 159, 246, 18, 15, kTransportButton, 0},
    {ids::kStepForward, ControlKind::Button, ">>", 177, 246, 18, 15, kTransportButton, 0},
    {130, ControlKind::Static, "TIME:", 12, 249, 21, 9, kLabel, 0},
    {ids::kPositionLabel, ControlKind::Static, "00:00:00.000", 36, 249, 66, 9, kLabel, 0},
    {ids::kPositionTrackbar, ControlKind::Trackbar, "TrackBar144", 3, 264, 372, 12, kChildVisible | s::kAutoTicks, 0},
    {ids::kUnboundButton, ControlKind::Button, "Button142", 42, 18, 0, 0, kChildVisible | s::kDefPushButton, 0},
    // The typed row's duration and reading speed, under the time fields.
    {ids::kEditorFigures, ControlKind::Static, "", 6, 18, 177, 9, kLabel, 0},
    // The timeline strip: hidden below the dialog until media is open, when the
    // dialog grows to show it.
    {ids::kTimelineStrip, ControlKind::Timeline, "", 3, 282, 375, 96, s::kChild, 0},
};

// The recent files' items are named at run time; the first names "(なし)" while
// there is none.
constexpr plat::MenuItemTemplate kRecentMenu[] = {
    {ids::kMenuRecentFirst + 0, nullptr}, {ids::kMenuRecentFirst + 1, nullptr}, {ids::kMenuRecentFirst + 2, nullptr},
    {ids::kMenuRecentFirst + 3, nullptr}, {ids::kMenuRecentFirst + 4, nullptr}, {ids::kMenuRecentFirst + 5, nullptr},
    {ids::kMenuRecentFirst + 6, nullptr}, {ids::kMenuRecentFirst + 7, nullptr}, {ids::kMenuRecentFirst + 8, nullptr},
    {ids::kMenuRecentFirst + 9, nullptr},
};
static_assert(std::size(kRecentMenu) == ids::kMenuRecentSlots);
constexpr plat::MenuItemTemplate kFileMenu[] = {
    {ids::kMenuNew, "新規(&N)", {}, false, "Ctrl+N"},
    {ids::kMenuOpen, "ﾌｧｲﾙを開く(&O)", {}, false, "Ctrl+O"},
    {ids::kMenuSave, "上書き保存(&S)", {}, false, "Ctrl+S"},
    {ids::kMenuSaveAs, "名前をつけて保存(&A)", {}, false, "Ctrl+Shift+S"},
    {0, nullptr},
    {ids::kMenuPlayVideo, "AVI再生"},
    {ids::kMenuCloseVideo, "AVI終了"},
    {0, nullptr},
    {ids::kMenuMakeVideo, "字幕付きDivX作成"},
    {0, nullptr},
    {0, "最近使ったﾌｧｲﾙ(&R)", kRecentMenu},
    {0, nullptr},
    {ids::kMenuExit, "終了(&X)", {}, false, "Ctrl+Q"},
};
// Each for the selected rows when more than one is selected, else for all.
constexpr plat::MenuItemTemplate kMendMenu[] = {
    {ids::kMenuLengthenShort, "短い表示を延ばす"},
    {ids::kMenuShortenOverlaps, "重なりを詰める"},
    {ids::kMenuOpenGaps, "間隔を空ける"},
    {ids::kMenuRemoveEmpty, "空の字幕を削除"},
};
constexpr plat::MenuItemTemplate kEditMenu[] = {
    {ids::kMenuUndo, "元に戻す(&U)", {}, false, "Ctrl+Z"},
    {ids::kMenuRedo, "やり直し(&R)", {}, false, "Ctrl+Y;Ctrl+Shift+Z"},
    {0, nullptr},
    {ids::kMenuCheckTimes, "時間ﾁｪｯｸ"},
    {ids::kMenuShiftTimes, "時間ｼﾌﾄ"},
    {ids::kMenuSortByTime, "時間順に並べ替え"},
    {0, nullptr},
    {ids::kMenuCheckReading, "字幕の検査"},
    {0, "字幕を直す", kMendMenu},
};
// The encodings' items are named at start, from the encodings the program offers.
constexpr plat::MenuItemTemplate kEncodingMenu[] = {
    {ids::kMenuDetectEncoding, "読み込み時に自動判別"}, {0, nullptr},
    {ids::kMenuEncodingFirst + 0, nullptr, {}, true},   {ids::kMenuEncodingFirst + 1, nullptr, {}, true},
    {ids::kMenuEncodingFirst + 2, nullptr, {}, true},   {ids::kMenuEncodingFirst + 3, nullptr, {}, true},
    {ids::kMenuEncodingFirst + 4, nullptr, {}, true},   {ids::kMenuEncodingFirst + 5, nullptr, {}, true},
    {ids::kMenuEncodingFirst + 6, nullptr, {}, true},   {ids::kMenuEncodingFirst + 7, nullptr, {}, true},
    {ids::kMenuEncodingFirst + 8, nullptr, {}, true},   {ids::kMenuEncodingFirst + 9, nullptr, {}, true},
    {ids::kMenuEncodingFirst + 10, nullptr, {}, true},  {ids::kMenuEncodingFirst + 11, nullptr, {}, true},
    {ids::kMenuEncodingFirst + 12, nullptr, {}, true},  {ids::kMenuEncodingFirst + 13, nullptr, {}, true},
    {ids::kMenuEncodingFirst + 14, nullptr, {}, true},  {ids::kMenuEncodingFirst + 15, nullptr, {}, true},
    {ids::kMenuEncodingFirst + 16, nullptr, {}, true},  {ids::kMenuEncodingFirst + 17, nullptr, {}, true},
    {ids::kMenuEncodingFirst + 18, nullptr, {}, true},  {ids::kMenuEncodingFirst + 19, nullptr, {}, true},
    {ids::kMenuEncodingFirst + 20, nullptr, {}, true},  {ids::kMenuEncodingFirst + 21, nullptr, {}, true},
    {ids::kMenuEncodingFirst + 22, nullptr, {}, true},
};
static_assert(std::size(kEncodingMenu) == 2 + ids::kMenuEncodingSlots);
// The spotting commands, for timing a file with one hand on the keys while the video
// runs: the keys work wherever the focus is, and none is a key the text field needs
// (Ctrl+Left and Ctrl+Right stay its word moves).
constexpr plat::MenuItemTemplate kPlayMenu[] = {
    {ids::kMenuPlayPause, "再生/一時停止", {}, false, "F5"},
    {0, nullptr},
    {ids::kCaptureStart, "開始時間 <|", {}, false, "F6"},
    {ids::kCaptureEnd, "終了時間 |>", {}, false, "F7"},
    {ids::kRegister, "登録", {}, false, "F8"},
    {0, nullptr},
    // Alt+Shift+Left and Right are the "send to desktop" keys of openbox, LXDE and
    // LXQt; Up and Down step further than Left and Right, as in mpv.
    {ids::kStepBack, "10秒戻る <<", {}, false, "Alt+Down"},
    {ids::kStepForward, "10秒進む >>", {}, false, "Alt+Up"},
    {ids::kMenuFrameBack, "1ｺﾏ戻る", {}, false, "Alt+Left"},
    {ids::kMenuFrameForward, "1ｺﾏ進む", {}, false, "Alt+Right"},
    {0, nullptr},
    // Checking a cue by ear, as the timeline shows it: the row, and the half second on
    // either side of it.
    {ids::kMenuPlayRow, "選択行を再生", {}, false, "Ctrl+F5"},
    {ids::kMenuPlayBeforeStart, "開始前0.5秒を再生", {}, false, "Shift+F6"},
    {ids::kMenuPlayAfterEnd, "終了後0.5秒を再生", {}, false, "Shift+F7"},
    {ids::kMenuTimelineFollow, "ﾀｲﾑﾗｲﾝを再生位置に追従"},
};
constexpr plat::MenuItemTemplate kSettingsMenu[] = {{ids::MenuFormatItem(0), nullptr, {}, true},
                                                    {ids::MenuFormatItem(1), nullptr, {}, true},
                                                    {ids::MenuFormatItem(2), nullptr, {}, true},
                                                    {ids::MenuFormatItem(3), nullptr, {}, true},
                                                    {ids::MenuFormatItem(4), nullptr, {}, true},
                                                    {ids::MenuFormatItem(5), nullptr, {}, true},
                                                    {0, "文字ｺｰﾄﾞ(&C)", kEncodingMenu},
                                                    {0, nullptr},
                                                    {ids::kMenuShowSubtitles, "字幕を動画に表示"},
                                                    {ids::kMenuFollowPosition, "再生位置の字幕を選択"},
                                                    {ids::kMenuTimelineSpectrum, "ﾀｲﾑﾗｲﾝにｽﾍﾟｸﾄﾙを表示"},
                                                    {0, nullptr},
                                                    {ids::kMenuReadingRules, "字幕の基準"}};
static_assert(ids::kMenuFormatSlots == 6, "one item a format slot");
constexpr plat::MenuItemTemplate kHelpMenu[] = {{ids::kMenuVersion, "ﾊﾞｰｼﾞｮﾝ情報(&V)"}};
constexpr plat::MenuPopupTemplate kPopups[] = {{"ﾌｧｲﾙ(&F)", kFileMenu},
                                               {"編集(&E)", kEditMenu},
                                               {"再生(&P)", kPlayMenu},
                                               {"設定(&S)", kSettingsMenu},
                                               {"ﾍﾙﾌﾟ(&H)", kHelpMenu}};

// The main dialog points to this object and FormMenuTemplate returns the same one, so both see one
// menu.
constexpr plat::MenuTemplate kFormMenu{"IDM_FORM_MENU", kPopups};

// Tab visits every control as the eye reads the window: the top row left to right
// (times, frame rate, capture, entry buttons), the text, the table, the transport
// bar left to right, the slider.
constexpr int kMainTabOrder[] = {
    ids::kStartHours,   ids::kStartMinutes,     ids::kStartSeconds,
    ids::kStartMillis,  ids::kEndHours,         ids::kEndMinutes,
    ids::kEndSeconds,   ids::kEndMillis,        ids::kFrameRateList,
    ids::kCaptureStart, ids::kCaptureEnd,       ids::kRegister,
    ids::kChange,       ids::kDelete,           ids::kText,
    ids::kEntryTable,   ids::kResume,           ids::kPause,
    ids::kSeekStart,    ids::kStepBack,         ids::kStepForward,
    ids::kSeekEnd,      ids::kPositionTrackbar,
};

// Delete in the entry table deletes the selected rows, as the button does.
constexpr plat::KeyTemplate kMainKeys[] = {{"Delete", ids::kEntryTable, ids::kDelete}};

// What assistive tools call the controls whose text is no name: each time field by
// its role, the text field, the list and the position slider; buttons and labels go
// by their texts, the frame-rate list by its choice.
constexpr plat::ControlName kMainNames[] = {
    {ids::kStartHours, "開始 時"},    {ids::kStartMinutes, "開始 分"},      {ids::kStartSeconds, "開始 秒"},
    {ids::kStartMillis, "開始 ﾐﾘ秒"}, {ids::kEndHours, "終了 時"},          {ids::kEndMinutes, "終了 分"},
    {ids::kEndSeconds, "終了 秒"},    {ids::kEndMillis, "終了 ﾐﾘ秒"},       {ids::kText, "字幕"},
    {ids::kEntryTable, "字幕一覧"},   {ids::kPositionTrackbar, "再生位置"}, {ids::kTimelineStrip, "タイムライン"},
};

// A bigger window gives the table (and its text column) the extra room and the text
// field the extra width; the transport row and the slider stay at the bottom.
namespace a = plat::anchor;
constexpr plat::ControlAnchor kMainAnchors[] = {
    {ids::kEntryTable, a::kGrowWidth | a::kGrowHeight | a::kGrowLastColumn},
    {ids::kText, a::kGrowWidth},
    {ids::kResume, a::kMoveDown},
    {ids::kPause, a::kMoveDown},
    {ids::kSeekStart, a::kMoveDown},
    {ids::kSeekEnd, a::kMoveDown},
    {ids::kStepBack, a::kMoveDown},
    {ids::kStepForward, a::kMoveDown},
    {130, a::kMoveDown},
    {ids::kPositionLabel, a::kMoveDown},
    {ids::kPositionTrackbar, a::kMoveDown | a::kGrowWidth},
    {ids::kTimelineStrip, a::kMoveDown | a::kGrowWidth},
};

constexpr plat::DialogTemplate kMainDialog{"IDD_MAIN",
                                           "Kirvo Ridaziz",
                                           0,
                                           0,
                                           381,
                                           282,
                                           styles::kDialog | s::kMinimizeBox | s::kMaximizeBox | s::kThickFrame,
                                           x::kAppWindow,
                                           "ＭＳ 明朝",
                                           8,
                                           &kFormMenu,
                                           kMainControls,
                                           kMainNames,
                                           kMainAnchors,
                                           kMainKeys,
                                           kMainTabOrder};

constexpr ControlTemplate kVersionControls[] = {
    {ids::kVersionText, ControlKind::Static, "Kirvo Ridaziz Version 1.08", 6, 6, 123, 9, kLabel, 0},
    {ids::kVersionNote, ControlKind::Static, "MIT License, see LICENSE", 6, 21, 117, 9, kLabel, 0},
};

constexpr plat::DialogTemplate kVersionDialog{
    "IDD_VERSION", "Kirvo Ridaziz",  0,  0, 141, 39, styles::kDialog, x::kAppWindow, "ＭＳ 明朝", 8,
    nullptr,       kVersionControls, {}, {}};

// Icon 500: a strip of film with a subtitle line across its frame.
constexpr std::uint32_t kIconPalette[] = {
    0xFF000000,  // 0 transparent
    0x1B2A4A,    // 1 film (dark blue)
    0xE8EEF5,    // 2 perforations
    0x3E6FB0,    // 3 picture (sky)
    0x2E7D32,    // 4 picture (hills)
    0xFFD23F,    // 5 subtitle bar
    0x202020,    // 6 subtitle text
};

// Each pixel is an index into kIconPalette, so reordering the palette recolours the drawing.
std::array<std::uint8_t, 48 * 48> DrawIcon() {
  // Zero-filling makes every pixel transparent at first. The loops below skip the outermost rows
  // and columns, which therefore stay transparent as a margin.
  std::array<std::uint8_t, 48 * 48> px{};
  // Rows are stored one after another, 48 pixels each: column 5 of row 2 is index 2 * 48 + 5 =
  // 101. Nothing checks the range here; the loop bounds keep it.
  auto set = [&px](int xx, int yy, std::uint8_t c) { px[static_cast<std::size_t>(yy * 48 + xx)] = c; };
  for (int yy = 2; yy < 46; ++yy)
    for (int xx = 1; xx < 47; ++xx) {
      // Film is the default, and the later tests paint over it, so their order matters: picture,
      // then bar, then text.
      std::uint8_t c = 1;
      const bool edge = xx < 7 || xx > 40;
      // Perforations repeat every 7 rows and are 3 rows high: rows 4 to 6, 11 to 13, and so on up
      // to 39 to 41. The yy > 3 test is needed because the remainder is negative for rows 2 and 3,
      // which would otherwise pass as less than 3.
      if (edge && (yy - 4) % 7 < 3 && yy > 3 && yy < 44 && (xx == 3 || xx == 4 || xx == 43 || xx == 44)) c = 2;
      if (!edge && yy >= 6 && yy < 42) {
        // Hills under a sky, then the subtitle bar near the bottom of the frame.
        const int hill = 30 - (xx - 24) * (xx - 24) / 40;
        // The boundary is a parabola in whole numbers: sky reaches down to row 30 at column 24,
        // but only to row 30 - 289 / 40 = 23 at column 7.
        c = yy > hill ? 4 : 3;
        if (yy >= 32 && yy < 40 && xx >= 9 && xx <= 38) {
          c = 5;
          // Leaving out each column whose remainder by 4 is 3 breaks the text into six blocks,
          // three columns wide: 12 to 14, 16 to 18, and so on up to 32 to 34.
          if (yy >= 34 && yy < 38 && xx >= 12 && xx <= 35 && (xx % 4 != 3)) c = 6;
        }
      }
      set(xx, yy, c);
    }
  return px;
}

// Draws on the first call only. The array is static, so the reference stays usable after the
// return, as the icon image needs.
const std::array<std::uint8_t, 48 * 48>& IconPixels() {
  static const std::array<std::uint8_t, 48 * 48> pixels = DrawIcon();
  return pixels;
}

// The names of the menu's commands in the keys file: stable words, whatever the
// menu's language.
constexpr CommandName kCommandNames[] = {
    {ids::kMenuNew, "new"},
    {ids::kMenuOpen, "open"},
    {ids::kMenuSave, "save"},
    {ids::kMenuSaveAs, "save-as"},
    {ids::kMenuPlayVideo, "play-video"},
    {ids::kMenuCloseVideo, "close-video"},
    {ids::kMenuMakeVideo, "make-video"},
    {ids::kMenuExit, "exit"},
    {ids::kMenuUndo, "undo"},
    {ids::kMenuRedo, "redo"},
    {ids::kMenuCheckTimes, "check-times"},
    {ids::kMenuShiftTimes, "shift-times"},
    {ids::kMenuSortByTime, "sort-by-time"},
    {ids::kMenuCheckReading, "check-reading"},
    {ids::kMenuLengthenShort, "lengthen-short"},
    {ids::kMenuShortenOverlaps, "shorten-overlaps"},
    {ids::kMenuOpenGaps, "open-gaps"},
    {ids::kMenuRemoveEmpty, "remove-empty"},
    {ids::kMenuPlayPause, "play-pause"},
    {ids::kCaptureStart, "capture-start"},
    {ids::kCaptureEnd, "capture-end"},
    {ids::kRegister, "register"},
    {ids::kStepBack, "step-back"},
    {ids::kStepForward, "step-forward"},
    {ids::kMenuFrameBack, "frame-back"},
    {ids::kMenuFrameForward, "frame-forward"},
    {ids::kMenuMicroDvd, "microdvd"},
    {ids::kMenuSubRip, "subrip"},
    // The 設定 items of the formats after the first two, by their place.
    {ids::MenuFormatItem(2), "output-format-3"},
    {ids::MenuFormatItem(3), "output-format-4"},
    {ids::MenuFormatItem(4), "output-format-5"},
    {ids::MenuFormatItem(5), "output-format-6"},
    {ids::kMenuDetectEncoding, "detect-encoding"},
    {ids::kMenuShowSubtitles, "show-subtitles"},
    {ids::kMenuFollowPosition, "follow-position"},
    {ids::kMenuPlayRow, "play-row"},
    {ids::kMenuPlayBeforeStart, "play-before-start"},
    {ids::kMenuPlayAfterEnd, "play-after-end"},
    {ids::kMenuTimelineFollow, "timeline-follow"},
    {ids::kMenuTimelineSpectrum, "timeline-spectrum"},
    {ids::kMenuReadingRules, "reading-rules"},
    {ids::kMenuVersion, "version"},
};

}  // namespace

std::span<const CommandName> CommandNames() { return kCommandNames; }

// These accessors give other files the constants of the unnamed namespace. They return references
// to static objects, so callers may keep the addresses, as ProgramInstance does.
const plat::DialogTemplate& MainDialogTemplate() { return kMainDialog; }
const plat::DialogTemplate& VersionDialogTemplate() { return kVersionDialog; }
const plat::MenuTemplate& FormMenuTemplate() { return kFormMenu; }

const plat::IconImage& AppIcon() {
  static const plat::IconImage icon{ids::kAppIcon, 48, 48, kIconPalette, IconPixels()};
  return icon;
}

plat::Instance ProgramInstance() {
  static const plat::DialogTemplate* const dialogs[] = {&MainDialogTemplate(), &VersionDialogTemplate(),
                                                        &TimeMoveDialogTemplate(), &ReadCheckDialogTemplate(),
                                                        &ReadRulesDialogTemplate()};
  static const plat::IconImage* const icons[] = {&AppIcon()};
  static const plat::ResourceTable table{dialogs, icons};
  return &table;
}

}  // namespace ui
