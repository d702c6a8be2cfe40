// Program start and end, the main dialog's procedure with its command table, and the
// version dialog.
#include "app/main_dialog.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "app/kept_settings.h"
#include "app/keys_file.h"
#include "app/start_files.h"
#include "encoding/codepage.h"
#include "entries/document.h"
#include "entries/entry_editor.h"
#include "entries/entry_table.h"
#include "entries/table_encoding.h"
#include "muxrun/muxer_run.h"
#include "preview/player.h"
#include "preview/position.h"
#include "preview/video_subtitles.h"
#include "settings/settings_file.h"
#include "subfiles/autosave.h"
#include "subfiles/frame_rate.h"
#include "subfiles/opening.h"
#include "subfiles/saving.h"
#include "system/termination.h"
#include "timeline/strip.h"
#include "timing/reading_check.h"
#include "timing/time_order.h"
#include "timing/time_shift.h"
#include "ui/ids.h"
#include "ui/shell.h"
#include "winapi/host.h"
#include "winapi/video_surface.h"

namespace app {

namespace {

constexpr char kClassName[] = "Kirvo Ridaziz";

// The main dialog while it runs, for a termination request.
plat::Window g_mainDialog = nullptr;

// "読み込み時に自動判別" and its check mark.
void SetDetectEncodingAndMark(plat::Window dlg, bool detect) {
  plat::CheckMenuItem(plat::GetMenu(dlg), ids::kMenuDetectEncoding, detect);
  entries::SettingsOf(dlg).detectEncoding = detect;
}

// ---- What the editor keeps between runs ------------------------------------

// The label of the encoding last chosen for the table in the menu (not one a file
// brought), and the table's file as last seen (for the recent files).
std::string g_keptEncoding;
std::string g_lastTableFile;

// ﾌｧｲﾙ → 最近使ったﾌｧｲﾙ: one item a file, the newest first; "(なし)", greyed, for none.
void ShowRecentFiles(plat::Window dlg) {
  plat::Menu menu = plat::GetMenu(dlg);
  const std::vector<std::string>& files = RecentFiles();
  for (std::size_t i = 0; i < static_cast<std::size_t>(ids::kMenuRecentSlots); ++i) {
    const int id = ids::kMenuRecentFirst + static_cast<int>(i);
    if (i < files.size()) {
      plat::SetMenuItemText(menu, id, RecentFileMenuText(i, files[i]));
    } else {
      plat::SetMenuItemText(menu, id, i == 0 ? "(なし)" : "");
    }
    plat::EnableMenuItem(menu, id, i < files.size());
  }
}

// The file of the table goes first in the recent files when it changes (a file
// loaded whole, a save under a name).
void FollowTableFile(plat::Window dlg) {
  const std::string& file = entries::EntryTableFile(dlg);
  if (file == g_lastTableFile) return;
  g_lastTableFile = file;
  if (NoteRecentFile(file)) ShowRecentFiles(dlg);
}

void RestoreKeptSettings(plat::Window dlg, const KeptSettings& kept) {
  if (!kept.frameRate.empty()) subfiles::SelectFrameRateOfText(dlg, kept.frameRate);
  if (kept.outputFormat) subfiles::SetOutputFormat(dlg, *kept.outputFormat);
  if (kept.detectEncoding) SetDetectEncodingAndMark(dlg, *kept.detectEncoding);
  g_keptEncoding.clear();
  for (const subfiles::Encoding& e : entries::EncodingChoices()) {
    if (e.label != kept.encoding) continue;
    entries::SetTableEncoding(dlg, e);  // the table is empty yet
    g_keptEncoding = e.label;
  }
  if (kept.windowWidth > 0) plat::UserResizeDialog(dlg, kept.windowWidth, kept.windowHeight);
  if (kept.windowX) {
    // Where it was, as far as the screen (perhaps another one now) allows.
    const plat::Rect desk = plat::GetDesktopRect();
    const plat::Rect r = plat::GetWindowRect(dlg);
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int x = std::max(desk.left, std::min(*kept.windowX, desk.right - w));
    const int y = std::max(desk.top, std::min(*kept.windowY, desk.bottom - h));
    plat::SetWindowPosAndShow(dlg, x, y, w, h);
  }
  if (plat::VideoSurface* video = plat::CurrentVideoSurface(); video && kept.videoWidth > 0)
    video->SetUserSize(kept.videoWidth, kept.videoHeight);
  plat::SetChooserFolders(kept.folders);
  SetRecentFiles(kept.recent);
  g_lastTableFile.clear();
  ShowRecentFiles(dlg);
}

// Writes what is kept into the settings file, beside what other parts keep there;
// a file that cannot be written is said so.
void KeepSettings(plat::Window dlg) {
  KeptSettings kept;
  plat::Window rates = plat::GetDlgItem(dlg, ids::kFrameRateList);
  if (const int sel = plat::ComboGetCurSel(rates); sel >= 0) kept.frameRate = plat::ComboItem(rates, sel);
  kept.outputFormat = entries::SettingsOf(dlg).outputFormat;
  kept.detectEncoding = entries::SettingsOf(dlg).detectEncoding;
  kept.encoding = g_keptEncoding;
  const plat::Rect r = plat::GetWindowRect(dlg);
  kept.windowX = r.left;
  kept.windowY = r.top;
  plat::GetClientSize(dlg, &kept.windowWidth, &kept.windowHeight);
  // The timeline strip comes and goes with the video: the size kept is the window's without it.
  kept.windowHeight -= plat::HeightBelowTemplate(dlg);
  if (plat::VideoSurface* video = plat::CurrentVideoSurface())
    if (!video->UserSize(&kept.videoWidth, &kept.videoHeight)) kept.videoWidth = kept.videoHeight = 0;
  kept.folders = plat::ChooserFolders();
  kept.recent = RecentFiles();
  const std::string path = settings::SettingsFilePath();
  settings::LoadResult loaded = settings::LoadSettingsFile(path);
  KeptToIni(kept, &loaded.ini);
  std::string error;
  if (!settings::SaveSettingsFile(path, loaded.ini, &error)) {
    std::string text = plat::Lit("設定を保存できませんでした。");
    text += '\n';
    text += plat::Utf8ToCodePage(path);
    text += '\n';
    text += error;
    plat::MessageBox(dlg, text, plat::Lit("ﾒｯｾｰｼﾞ"), plat::kMbOk);
  }
}

// What waits for the dialog to show, so that it happens over the window: the offer
// of recovery files (or the word that autosave cannot work), then the files named on
// the command line (a subtitle file loads exactly as a drop on the shown window would
// load it; a video plays; any other is named with why it was not opened).
// The call runs from the dialog's modal loop; a dialog made again meanwhile (only
// tests do that) is not this call's.
int g_dialogRuns = 0;

// What the keys file's reading has to say (code-page text), said once the window shows.
std::string g_keysNews;

void PostAfterShown(plat::Window dlg, bool offerRecovery, const std::vector<std::string>& files) {
  std::string keysNews = std::move(g_keysNews);
  g_keysNews.clear();
  if (!offerRecovery && files.empty() && keysNews.empty()) return;
  plat::CurrentHost().Post([dlg, offerRecovery, files, keysNews, run = g_dialogRuns] {
    if (run != g_dialogRuns || g_mainDialog != dlg || plat::IsDialogEnded(dlg)) return;
    if (!keysNews.empty()) plat::MessageBox(dlg, keysNews, plat::Lit("ﾒｯｾｰｼﾞ"), plat::kMbOk);
    if (offerRecovery) subfiles::OfferRecovery(dlg);
    if (!files.empty() && !plat::IsDialogEnded(dlg)) OpenStartFiles(dlg, files);
  });
}

// init: the start files (a std::vector<std::string>), or 0.
// The timeline strip opens with every media file the player opens and closes with it.
void FollowMedia(plat::Window dlg, const std::string& path, long long lengthMs) {
  if (path.empty())
    timeline::CloseStrip(dlg);
  else
    timeline::OpenStrip(dlg, path, lengthMs);
}

plat::Result OnInitDialog(plat::Window dlg, plat::LParam init) {
  plat::DragAcceptFiles(dlg, true);
  preview::SetMediaObserver(FollowMedia);
  plat::SetSmallIcon(dlg, plat::LoadIcon(ui::InstanceHandle(), ids::kAppIcon));
  ui::CenterDialog(dlg);
  entries::InitEntryTable(dlg);
  timing::InstallReadingColumns(dlg);
  subfiles::FillFrameRateList(dlg);
  subfiles::NameFormatItems(dlg);
  subfiles::SetOutputFormat(dlg, *subfiles::SubtitleFormats()[0]);
  entries::NameEncodingItems(dlg);
  SetDetectEncodingAndMark(dlg, true);
  g_mainDialog = dlg;
  ++g_dialogRuns;
  const bool autosaveNews = subfiles::StartAutosave(dlg);
  plat::CheckMenuItem(plat::GetMenu(dlg), ids::kMenuShowSubtitles, true);
  plat::CheckMenuItem(plat::GetMenu(dlg), ids::kMenuTimelineFollow, true);
  // One reading of the settings file serves every part that keeps settings in it;
  // a damaged file is set aside, and said so, once.
  const std::string settingsPath = settings::SettingsFilePath();
  const settings::LoadResult kept = settings::LoadSettingsFile(settingsPath);
  timing::LoadReadingRules(dlg, kept, settingsPath);
  RestoreKeptSettings(dlg, KeptFromIni(kept.ini));
  timing::ShowEditorFigures(dlg);
  const auto* startFiles = reinterpret_cast<const std::vector<std::string>*>(init);
  PostAfterShown(dlg, autosaveNews, startFiles ? *startFiles : std::vector<std::string>());
  return plat::kTrue;
}

// Every way out of the dialog: leaving with unsaved rows asks first (Cancel keeps
// everything, the video too); then the player is shut down, and no recovery file is
// left behind.
void LeaveMainDialog(plat::Window dlg, plat::Result result) {
  if (!entries::ConfirmDiscardEntries(dlg)) return;
  KeepSettings(dlg);
  preview::ShutDownPlayer(dlg);
  subfiles::StopAutosave(dlg, false);
  g_mainDialog = nullptr;
  plat::EndDialog(dlg, result);
}

bool IsGuardedField(int id) {
  return id == ids::kStartMinutes || id == ids::kStartSeconds || id == ids::kEndMinutes || id == ids::kEndSeconds;
}

// The commands whose action depends on a condition or needs more than the dialog.
void OnCancel(plat::Window dlg) { LeaveMainDialog(dlg, plat::kIdCancel); }

void OnNew(plat::Window dlg) {
  if (entries::ConfirmDiscardEntries(dlg)) entries::DeleteAllEntries(dlg);
}

void OnOpen(plat::Window dlg) {
  std::string path;
  if (subfiles::ChooseFileToOpen(dlg, &path)) subfiles::LoadSubtitleFile(dlg, path);
}

void OnSaveAs(plat::Window dlg) {
  std::string path;
  if (subfiles::ChooseFileToSave(dlg, &path)) subfiles::SaveSubtitleFile(dlg, path);
}

// Saves to the table's file in that file's format; a table from no file, or merged
// from files of two formats, asks as OnSaveAs does.
void OnSave(plat::Window dlg) {
  if (!subfiles::SaveToTableFile(dlg)) OnSaveAs(dlg);
}

void OnExit(plat::Window dlg) { LeaveMainDialog(dlg, ids::kMenuExit); }

void OnUndo(plat::Window dlg) { entries::UndoEntries(dlg); }
void OnRedo(plat::Window dlg) { entries::RedoEntries(dlg); }

// The format items of 設定: the Nth format of the table; an item beyond them does
// nothing.
template <int N>
void OnOutputFormat(plat::Window dlg) {
  const auto formats = subfiles::SubtitleFormats();
  if (N < static_cast<int>(formats.size())) subfiles::SetOutputFormat(dlg, *formats[N]);
}

void OnVersion(plat::Window dlg) { plat::DialogBoxParam(ui::InstanceHandle(), "IDD_VERSION", dlg, VersionDlgProc, 0); }

void OnDetectEncoding(plat::Window dlg) { SetDetectEncodingAndMark(dlg, !entries::SettingsOf(dlg).detectEncoding); }

// The encoding items: the Nth encoding offered; an item beyond them does nothing.
template <int N>
void OnEncoding(plat::Window dlg) {
  const auto& choices = entries::EncodingChoices();
  if (N >= static_cast<int>(choices.size())) return;
  entries::ChooseTableEncoding(dlg, choices[N]);
  // Kept for the next start, once the table has it (the user may have said no).
  if (subfiles::SameEncoding(entries::GetTableEncoding(dlg), choices[N])) g_keptEncoding = choices[N].label;
}

// The recent files' items: the Nth file, loaded as a drop of it would load it; one
// that is gone is said so and leaves the list.
template <int N>
void OnRecentFile(plat::Window dlg) {
  const std::vector<std::string>& files = RecentFiles();
  if (N >= static_cast<int>(files.size())) return;
  const std::string path = files[N];
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::string text = plat::Lit("ファイルが見つからないため、開きませんでした。");
    text += '\n';
    text += plat::Utf8ToCodePage(path);
    plat::MessageBox(dlg, text, plat::Lit("ﾒｯｾｰｼﾞ"), plat::kMbOk);
    ForgetRecentFile(path);
    ShowRecentFiles(dlg);
    return;
  }
  plat::UserDropFiles(dlg, {path});
}

template <int Id>
void OnTransport(plat::Window dlg) {
  preview::SendTransportCommand(dlg, Id);
}

constexpr CommandRow kCommands[] = {
    {plat::kIdCancel, OnCancel},
    {ids::kRegister, entries::RegisterEntry},
    {ids::kChange, entries::ChangeEntry},
    {ids::kDelete, entries::DeleteSelectedEntries},
    {ids::kCaptureStart, preview::CaptureStartTime},
    {ids::kCaptureEnd, preview::CaptureEndTime},
    {ids::kResume, OnTransport<ids::kResume>},
    {ids::kPause, OnTransport<ids::kPause>},
    {ids::kSeekStart, OnTransport<ids::kSeekStart>},
    {ids::kSeekEnd, OnTransport<ids::kSeekEnd>},
    {ids::kStepBack, preview::StepBack},
    {ids::kStepForward, preview::StepForward},
    {ids::kMenuNew, OnNew},
    {ids::kMenuOpen, OnOpen},
    {ids::kMenuSave, OnSave},
    {ids::kMenuSaveAs, OnSaveAs},
    {ids::kMenuPlayVideo, preview::OpenVideo},
    {ids::kMenuCloseVideo, preview::CloseVideo},
    {ids::kMenuMakeVideo, mux::RunMuxer},
    {ids::kMenuExit, OnExit},
    {ids::kMenuCheckTimes, timing::CheckTimeOrder},
    {ids::kMenuShiftTimes, timing::ShiftTimes},
    {ids::MenuFormatItem(0), OnOutputFormat<0>},
    {ids::MenuFormatItem(1), OnOutputFormat<1>},
    {ids::MenuFormatItem(2), OnOutputFormat<2>},
    {ids::MenuFormatItem(3), OnOutputFormat<3>},
    {ids::MenuFormatItem(4), OnOutputFormat<4>},
    {ids::MenuFormatItem(5), OnOutputFormat<5>},
    {ids::kMenuVersion, OnVersion},
    {ids::kMenuDetectEncoding, OnDetectEncoding},
    {ids::kMenuEncodingFirst + 0, OnEncoding<0>},
    {ids::kMenuEncodingFirst + 1, OnEncoding<1>},
    {ids::kMenuEncodingFirst + 2, OnEncoding<2>},
    {ids::kMenuEncodingFirst + 3, OnEncoding<3>},
    {ids::kMenuEncodingFirst + 4, OnEncoding<4>},
    {ids::kMenuEncodingFirst + 5, OnEncoding<5>},
    {ids::kMenuEncodingFirst + 6, OnEncoding<6>},
    {ids::kMenuEncodingFirst + 7, OnEncoding<7>},
    {ids::kMenuEncodingFirst + 8, OnEncoding<8>},
    {ids::kMenuEncodingFirst + 9, OnEncoding<9>},
    {ids::kMenuEncodingFirst + 10, OnEncoding<10>},
    {ids::kMenuEncodingFirst + 11, OnEncoding<11>},
    {ids::kMenuEncodingFirst + 12, OnEncoding<12>},
    {ids::kMenuEncodingFirst + 13, OnEncoding<13>},
    {ids::kMenuEncodingFirst + 14, OnEncoding<14>},
    {ids::kMenuEncodingFirst + 15, OnEncoding<15>},
    {ids::kMenuEncodingFirst + 16, OnEncoding<16>},
    {ids::kMenuEncodingFirst + 17, OnEncoding<17>},
    {ids::kMenuEncodingFirst + 18, OnEncoding<18>},
    {ids::kMenuEncodingFirst + 19, OnEncoding<19>},
    {ids::kMenuEncodingFirst + 20, OnEncoding<20>},
    {ids::kMenuEncodingFirst + 21, OnEncoding<21>},
    {ids::kMenuEncodingFirst + 22, OnEncoding<22>},
    {ids::kMenuRecentFirst + 0, OnRecentFile<0>},
    {ids::kMenuRecentFirst + 1, OnRecentFile<1>},
    {ids::kMenuRecentFirst + 2, OnRecentFile<2>},
    {ids::kMenuRecentFirst + 3, OnRecentFile<3>},
    {ids::kMenuRecentFirst + 4, OnRecentFile<4>},
    {ids::kMenuRecentFirst + 5, OnRecentFile<5>},
    {ids::kMenuRecentFirst + 6, OnRecentFile<6>},
    {ids::kMenuRecentFirst + 7, OnRecentFile<7>},
    {ids::kMenuRecentFirst + 8, OnRecentFile<8>},
    {ids::kMenuRecentFirst + 9, OnRecentFile<9>},
    {ids::kMenuUndo, OnUndo},
    {ids::kMenuRedo, OnRedo},
    {ids::kMenuSortByTime, entries::SortEntriesByTime},
    {ids::kMenuShowSubtitles, preview::ToggleVideoSubtitles},
    {ids::kMenuFollowPosition, preview::ToggleFollowPosition},
    {ids::kMenuPlayRow, timeline::PlaySelectedRow},
    {ids::kMenuPlayBeforeStart, timeline::PlayBeforeStart},
    {ids::kMenuPlayAfterEnd, timeline::PlayAfterEnd},
    {ids::kMenuTimelineFollow, timeline::ToggleStripFollow},
    {ids::kMenuTimelineSpectrum, timeline::ToggleStripSpectrum},
    {ids::kMenuPlayPause, preview::TogglePlayPause},
    {ids::kMenuFrameBack, preview::StepFrameBack},
    {ids::kMenuFrameForward, preview::StepFrameForward},
    {ids::kMenuCheckReading, timing::ShowReadingCheck},
    {ids::kMenuReadingRules, timing::ChooseReadingRules},
    {ids::kMenuLengthenShort, timing::OnLengthenShortRows},
    {ids::kMenuShortenOverlaps, timing::OnShortenOverlappingRows},
    {ids::kMenuOpenGaps, timing::OnOpenRowGaps},
    {ids::kMenuRemoveEmpty, timing::OnRemoveEmptyRows},
};
static_assert(ids::kMenuEncodingSlots == 23, "one row an encoding item");
static_assert(ids::kMenuRecentSlots == 10 && kRecentFileCount == 10, "one row a recent file");
static_assert(ids::kMenuFormatSlots == 6, "one row a format item");

// An edit-change notification goes to the minute and second guard (and is TRUE from
// any control); every other command runs its row of the table and is TRUE, an id
// without a row FALSE.
plat::Result OnCommand(plat::Window dlg, plat::WParam w) {
  const int id = plat::CommandId(w);
  if (plat::CommandCode(w) == plat::kEnUpdate) {
    if (IsGuardedField(id)) entries::GuardMinuteSecondField(plat::GetDlgItem(dlg, id));
    timing::ShowEditorFigures(dlg);
    return plat::kTrue;
  }
  for (const CommandRow& row : kCommands) {
    if (row.id == id) {
      row.handler(dlg);
      return plat::kTrue;
    }
  }
  return plat::kFalse;
}

plat::Result OnNotify(plat::Window dlg, plat::WParam w, plat::LParam l) {
  const auto* hdr = reinterpret_cast<const plat::NotifyHeader*>(l);
  if (static_cast<int>(w) == ids::kTimelineStrip) {
    timeline::OnStripNotify(dlg, hdr);
    return plat::kTrue;
  }
  if (static_cast<int>(w) == ids::kEntryTable && hdr && hdr->code != plat::kLvnItemChanging &&
      hdr->code != plat::kLvnItemChanged)
    entries::LoadEditorFromSelection(dlg);
  return plat::kTrue;
}

}  // namespace

std::span<const CommandRow> CommandTable() { return kCommands; }

std::uint16_t RegisterOwnerClass(plat::Instance inst) {
  plat::WindowClass cls;
  cls.name = kClassName;
  cls.proc = OwnerWndProc;
  cls.largeIcon = plat::LoadIcon(inst, ids::kAppIcon);
  return plat::RegisterWindowClass(cls);
}

int RunMainDialog(plat::Instance inst, const std::vector<std::string>& startFiles) {
  ui::SetInstanceHandle(inst);
  plat::Window owner = plat::CreateHiddenWindow(kClassName, kClassName);
  if (!owner) return 0;
  plat::DialogBoxParam(inst, "IDD_MAIN", owner, MainDlgProc, reinterpret_cast<plat::LParam>(&startFiles));
  plat::PostMessage(owner, plat::kMsgDestroy, 0, 0);
  return 1;
}

plat::Result OwnerWndProc(plat::Window wnd, unsigned msg, plat::WParam w, plat::LParam l) {
  (void)wnd;
  (void)w;
  (void)l;
  if (msg == plat::kMsgDestroy) plat::PostQuitMessage(0);
  return 0;
}

namespace {

plat::Result DispatchMainMessage(plat::Window dlg, unsigned msg, plat::WParam w, plat::LParam l) {
  switch (msg) {
    case plat::kMsgInitDialog:
      return OnInitDialog(dlg, l);
    case plat::kMsgCommand:
      return OnCommand(dlg, w);
    case plat::kMsgNotify:
      return OnNotify(dlg, w, l);
    case plat::kMsgTimer:
      if (w == ids::kAutosaveTimer) {
        subfiles::AutosaveTick(dlg);
      } else if (w == ids::kTimelineTimer) {
        timeline::StripTick(dlg);
      } else {
        preview::UpdatePositionDisplay(dlg);
        preview::FollowPlayPosition(dlg);
        preview::SyncVideoSubtitles(dlg);
      }
      return plat::kTrue;
    case plat::kMsgHScroll:
      preview::SeekFromTrackbar(dlg, reinterpret_cast<plat::Window>(l));
      return plat::kTrue;
    case plat::kMsgDropFiles:
      subfiles::AcceptDroppedFiles(dlg, reinterpret_cast<plat::Drop>(w));
      return plat::kTrue;
    case plat::kMsgPaint:
      return plat::kTrue;
    default:
      return plat::kFalse;
  }
}

}  // namespace

// The video's subtitles follow the table's document, the player's commands and the
// position ticks by themselves; the timeline strip is told after every message.
plat::Result MainDlgProc(plat::Window dlg, unsigned msg, plat::WParam w, plat::LParam l) {
  const plat::Result handled = DispatchMainMessage(dlg, msg, w, l);
  if (dlg == g_mainDialog) FollowTableFile(dlg);
  // The timeline's blocks follow the rows, their selection and the strip's view.
  timeline::SyncStripBlocks(dlg);
  return handled;
}

plat::Result VersionDlgProc(plat::Window dlg, unsigned msg, plat::WParam w, plat::LParam l) {
  (void)l;
  if (msg == plat::kMsgInitDialog) {
    plat::SetSmallIcon(dlg, plat::LoadIcon(ui::InstanceHandle(), ids::kAppIcon));
    ui::CenterDialog(dlg);
    return plat::kTrue;
  }
  if (msg == plat::kMsgCommand) {
    const int id = plat::CommandId(w);
    if (id == plat::kIdOk || id == plat::kIdCancel) plat::EndDialog(dlg, id);
  }
  return plat::kFalse;
}

void OnTerminationSignal(int signal) {
  if (g_mainDialog) {
    subfiles::AutosaveNow(g_mainDialog);
    subfiles::StopAutosave(g_mainDialog, true);
  }
  plat::TerminateWithSignal(signal);
}

int KirvoMain(plat::Instance inst, const std::vector<std::string>& startFiles) {
  // The menus are built with the keys in force.
  g_keysNews = UseKeysFile(KeysFilePath());
  if (RegisterOwnerClass(inst) == 0) return 0;
  if (RunMainDialog(inst, startFiles) == 0) return 0;
  plat::QueuedMessage m;
  while (plat::GetMessage(&m)) plat::DispatchMessage(m);
  return static_cast<int>(m.w);
}

}  // namespace app
