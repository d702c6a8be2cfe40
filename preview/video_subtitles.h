// The table's subtitles drawn over the playing video, in the look DivXMux.exe burns
// them in, so that the author sees each entry at its times while timing it; and,
// when asked, the table following the video to the entry on screen. The
// table is handed to the playback device as an ASS document; only the entries near
// the play position go into it, so that a table of any size is handed over quickly,
// and a new document follows every change of the rows, the setting, or a move of
// the position out of the span handed over.
#pragma once

#include "winapi/window.h"

namespace preview {

// A video has just opened: its picture size is read and its subtitles handed over;
// from now on they follow the table's document (entries/document.h).
void StartVideoSubtitles(plat::Window dlg);
// The video has closed: the subtitles no longer follow the table.
void StopVideoSubtitles(plat::Window dlg);
// Brings the subtitles over the video up to date with the rows, the check item
// "字幕を動画に表示" and the play position; costs one position query when none of
// them has changed. It runs on every change of the table's document, every
// position tick, and every command of the player that moves the position.
void SyncVideoSubtitles(plat::Window dlg);
// The player moved the position of the video open (a seek, a step, play or pause).
void VideoPositionMoved();
// Menu command 216: turns the check item, and with it the subtitles, on or off.
void ToggleVideoSubtitles(plat::Window dlg);

// Menu command 217, "再生位置の字幕を選択": turns following the play position in the
// table on or off.
void ToggleFollowPosition(plat::Window dlg);
// While following, on each tick: selects the first row whose span holds the play
// position (alone), loads it into the editor and scrolls it into view. Nothing
// changes when no row holds the position, when that row is already selected alone,
// or while the fields hold something of the user's that the reload would lose.
void FollowPlayPosition(plat::Window dlg);

}  // namespace preview
