// The timeline strip on the main dialog: the sound of the media the player has open,
// the table's rows as blocks in lanes on it, and what the pointer does there: a
// click seeks or selects a row, a drag sets a row's start, end or both (one undo
// step), the wheel scrolls and, with Ctrl, zooms around the pointer. The strip
// follows the play position unless the author turns that off.
#pragma once

#include <cstdint>
#include <string>

#include "winapi/window.h"

namespace timeline {

// The media file the player has just opened: its sound decoded (or read back from
// the cache) and the strip shown under the table, the dialog growing to make room.
void OpenStrip(plat::Window dlg, const std::string& path, long long lengthMs);
// The player closed: the strip hides and the dialog shrinks back.
void CloseStrip(plat::Window dlg);
bool IsStripOpen(plat::Window dlg);
// The strip's timer: the play position, and more of the sound as it is decoded.
void StripTick(plat::Window dlg);
// Notifications of the strip control.
void OnStripNotify(plat::Window dlg, const plat::NotifyHeader* header);
// After every message: the blocks follow the rows and their selection.
void SyncStripBlocks(plat::Window dlg);
// Follows the play position (the default) or stays where the author scrolled: the
// check mark of 再生 → ﾀｲﾑﾗｲﾝを再生位置に追従.
void ToggleStripFollow(plat::Window dlg);
bool StripFollows(plat::Window dlg);
// The envelope or the spectrum: the check mark of 設定 → ﾀｲﾑﾗｲﾝにｽﾍﾟｸﾄﾙを表示.
void ToggleStripSpectrum(plat::Window dlg);
// Plays the selected row from its start to its end, the 500 ms before its start, or
// the 500 ms after its end, and pauses there.
void PlaySelectedRow(plat::Window dlg);
void PlayBeforeStart(plat::Window dlg);
void PlayAfterEnd(plat::Window dlg);
inline constexpr std::int64_t kCueCheckMs = 500;

// The strip's timer period: about sixty ticks a second, for a smooth position.
inline constexpr unsigned kStripTickMs = 16;

}  // namespace timeline
