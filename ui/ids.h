// Control and command ids of the program's dialogs and menu.
#pragma once

namespace ids {
// IDD_MAIN
constexpr int kEntryTable = 100;
constexpr int kStartHours = 101;
constexpr int kStartMinutes = 102;
constexpr int kText = 103;
constexpr int kStartSeconds = 104;
constexpr int kStartMillis = 105;
constexpr int kEndHours = 106;
constexpr int kEndMinutes = 107;
constexpr int kEndSeconds = 108;
constexpr int kEndMillis = 109;
constexpr int kFrameRateList = 117;
constexpr int kRegister = 119;
constexpr int kChange = 120;
constexpr int kDelete = 121;
constexpr int kCaptureStart = 122;
constexpr int kCaptureEnd = 123;
constexpr int kResume = 124;
constexpr int kPause = 125;
constexpr int kSeekStart = 126;
constexpr int kSeekEnd = 127;
constexpr int kStepBack = 128;
constexpr int kStepForward = 129;
constexpr int kPositionLabel = 131;
constexpr int kPositionTrackbar = 132;
constexpr int kUnboundButton = 133;
constexpr int kEditorFigures = 134;  // the typed row's duration and reading speed
constexpr int kTimelineStrip = 135;  // the sound and the rows on a timeline, while media is open
// IDM_FORM_MENU
constexpr int kMenuNew = 200;
constexpr int kMenuOpen = 201;
constexpr int kMenuSaveAs = 202;
constexpr int kMenuPlayVideo = 203;
constexpr int kMenuCloseVideo = 204;
constexpr int kMenuMakeVideo = 205;
constexpr int kMenuExit = 206;
constexpr int kMenuCheckTimes = 207;
constexpr int kMenuShiftTimes = 208;
// 設定: one item a subtitle format, in the order of the formats' table (their texts
// are set at start; an item without a format is not shown). The first two are
// MicroDVD and SubRip.
constexpr int kMenuMicroDvd = 209;
constexpr int kMenuSubRip = 210;
constexpr int kMenuFormatSlots = 6;
constexpr int kMenuFormatMore = 280;  // the items after the first two: 280 to 283
constexpr int MenuFormatItem(int slot) {
  return slot == 0 ? kMenuMicroDvd : slot == 1 ? kMenuSubRip : kMenuFormatMore + slot - 2;
}
constexpr int kMenuVersion = 211;
constexpr int kMenuSave = 212;
constexpr int kMenuUndo = 213;
constexpr int kMenuRedo = 214;
constexpr int kMenuSortByTime = 215;
constexpr int kMenuShowSubtitles = 216;     // 設定: the table's subtitles over the video
constexpr int kMenuFollowPosition = 217;    // 設定: select the row of the playing position
constexpr int kMenuPlayPause = 218;         // 再生: play or pause
constexpr int kMenuFrameBack = 219;         // 再生: one frame back
constexpr int kMenuFrameForward = 220;      // 再生: one frame forward
constexpr int kMenuCheckReading = 221;      // 編集: 字幕の検査
constexpr int kMenuReadingRules = 222;      // 設定: 字幕の基準
constexpr int kMenuLengthenShort = 223;     // 編集 → 字幕を直す: ends too early moved later
constexpr int kMenuShortenOverlaps = 224;   // 編集 → 字幕を直す: overlaps shortened
constexpr int kMenuOpenGaps = 225;          // 編集 → 字幕を直す: the least gap opened
constexpr int kMenuRemoveEmpty = 226;       // 編集 → 字幕を直す: empty rows removed
constexpr int kMenuPlayRow = 227;           // 再生: the selected row, from its start to its end
constexpr int kMenuPlayBeforeStart = 228;   // 再生: the 500 ms before the selected row's start
constexpr int kMenuPlayAfterEnd = 229;      // 再生: the 500 ms after the selected row's end
constexpr int kMenuTimelineFollow = 230;    // 再生: the timeline follows the play position
constexpr int kMenuTimelineSpectrum = 231;  // 設定: the timeline shows the spectrum
// 設定 → 文字ｺｰﾄﾞ: detection on load, then one item an encoding (as many as the
// encodings offered; the texts are set at start).
constexpr int kMenuDetectEncoding = 240;
constexpr int kMenuEncodingFirst = 241;
constexpr int kMenuEncodingSlots = 23;
// ﾌｧｲﾙ → 最近使ったﾌｧｲﾙ: ten slots, named at run time, the newest first.
constexpr int kMenuRecentFirst = 270;
constexpr int kMenuRecentSlots = 10;
// IDD_VERSION
constexpr int kVersionText = 300;
constexpr int kVersionNote = 301;
// IDD_TIMEMOVE
constexpr int kShiftFirst = 400;
constexpr int kShiftLast = 401;
constexpr int kShiftAmount = 402;
constexpr int kShiftOk = 403;
constexpr int kShiftUnbound = 407;
constexpr int kShiftMinus = 408;
// IDD_READCHECK: the problems of the whole table, and the mends
constexpr int kCheckList = 600;
constexpr int kCheckSummary = 601;
constexpr int kCheckLengthen = 602;
constexpr int kCheckShortenOverlaps = 603;
constexpr int kCheckOpenGaps = 604;
constexpr int kCheckRemoveEmpty = 605;
constexpr int kCheckUndo = 606;
constexpr int kCheckClose = 607;
// IDD_READRULES: the reading rules
constexpr int kRulesPreset = 700;
constexpr int kRulesCps = 701;
constexpr int kRulesLine = 702;
constexpr int kRulesLines = 703;
constexpr int kRulesShortest = 704;
constexpr int kRulesLongest = 705;
constexpr int kRulesGapFrames = 706;
constexpr int kRulesGapFps = 707;
constexpr int kRulesHalfWidth = 708;
constexpr int kRulesOk = 709;
// Icon
constexpr int kAppIcon = 500;
// The position timer of the main dialog.
constexpr unsigned kPositionTimer = 32767;
// The autosave timer of the main dialog.
constexpr unsigned kAutosaveTimer = 32766;
// The timeline strip's timer: the play position about sixty times a second.
constexpr unsigned kTimelineTimer = 32765;
}  // namespace ids
