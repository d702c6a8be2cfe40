// The muxer run (menu "字幕付きDivX作成"): DivXMux.exe on a chosen video and SubRip
// file, writing out.avi in the current directory.
#include "muxrun/muxer_run.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "encoding/codepage.h"
#include "system/process.h"
#include "winapi/host.h"

namespace mux {
namespace {

constexpr unsigned kChooserFlags = plat::chooser::kNoNetworkButton | plat::chooser::kFileMustExist |
                                   plat::chooser::kPathMustExist | plat::chooser::kHideReadOnly |
                                   plat::chooser::kOverwritePrompt;

// The names of the videos the muxer reads: the containers and bare video streams
// of its demuxer list (muxer/input.cpp), by their usual extensions.
constexpr char kVideoPatterns[] =
    "*.avi;*.divx;*.mp4;*.m4v;*.mov;*.qt;*.3gp;*.3g2;*.mj2;*.mkv;*.webm;*.mpg;*.mpeg;*.m2p;*.vob;*.ts;*.m2ts;"
    "*.mts;*.flv;*.asf;*.wmv;*.ogv;*.ogg;*.rm;*.rmvb;*.nut;*.mxf;*.dv;*.wtv;*.nuv;*.gxf;*.ivf;*.y4m;*.gif;"
    "*.apng;*.bik;*.smk;*.flc;*.fli;*.roq;*.thp;*.str;*.nsv;*.viv;*.r3d;*.cpk;*.pva;*.ty;*.xmv;*.m1v;*.m2v;"
    "*.mpv;*.h261;*.h263;*.h264;*.264;*.hevc;*.h265;*.265;*.vc1;*.cavs;*.drc;*.obu;*.mjpg;*.mjpeg;*.dnxhd";

bool ChooseInput(plat::Window dlg, const char* place, const char* title, std::vector<plat::FileFilter> filters,
                 const char* defaultExtension, std::string* path) {
  plat::FileChooserRequest request;
  request.kind = plat::ChooserKind::Open;
  request.owner = dlg;
  request.filters = std::move(filters);
  request.defaultExtension = defaultExtension;
  request.flags = kChooserFlags;
  request.title = plat::Lit(title);
  request.place = place;
  return plat::ChooseFile(request, path);
}

// Whether two paths name one file (the same file system and inode).
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa;
  struct stat sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The folder and a name in it; the root folder does not get a second '/'.
std::string Join(const std::string& folder, const char* name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

void Tell(plat::Window dlg, const std::string& text) { plat::MessageBox(dlg, text, plat::Lit("ﾒｯｾｰｼﾞ"), plat::kMbOk); }

// Why the muxer failed: its own last line on standard error (UTF-8, shown in the
// code page), else what we saw of its end.
std::string FailureReason(const plat::ProcessOutcome& outcome) {
  if (!outcome.started) return plat::Lit("DivXMux.exe を起動できませんでした。");
  if (!outcome.lastErrorLine.empty()) return plat::Utf8ToCodePage(outcome.lastErrorLine);
  if (outcome.exitStatus < 0) return plat::Lit("DivXMux.exe が異常終了しました。");
  return plat::Lit("終了コード ") + std::to_string(outcome.exitStatus);
}

}  // namespace

std::vector<plat::FileFilter> VideoFilters() {
  return {{plat::Lit("動画"), kVideoPatterns},
          {"AVI (*.avi)", "*.avi"},
          {"DivX (*.divx)", "*.divx"},
          {"All Files (*.*)", "*.*"}};
}

std::string FindMuxer(const std::string& currentDir, const std::string& programDir) {
  std::vector<std::string> places = {currentDir};
  // The install puts the editor in PREFIX/bin and the muxer in PREFIX/libexec/kirvo-ridaziz.
  if (!programDir.empty()) places.insert(places.end(), {programDir, Join(programDir, "../libexec/kirvo-ridaziz")});
  for (const std::string& place : places) {
    const std::string muxer = Join(place, "DivXMux.exe");
    if (!place.empty() && plat::FileExists(muxer)) return muxer;
  }
  return std::string();
}

void RunMuxer(plat::Window dlg) {
  // One reading of the current directory serves both paths, whatever a chooser
  // does to the current directory afterwards.
  const std::string folder = plat::CurrentDirectory();
  const std::string muxer = folder.empty() ? std::string() : FindMuxer(folder, plat::ProgramDirectory());
  if (muxer.empty()) {
    Tell(dlg, plat::Lit("DivXMux.exe がありません。"));
    return;
  }
  std::string video;
  if (!ChooseInput(dlg, "mux-video", "動画を選択", VideoFilters(), "*.avi", &video)) return;
  std::string subtitles;
  if (!ChooseInput(dlg, "mux-subtitles", "字幕ファイルを選択", {{"SubRip (*.srt)", "*.srt"}}, "*.srt", &subtitles))
    return;
  const std::string output = Join(folder, "out.avi");
  // The muxer would refuse to write over its own input; the user learns it before
  // being asked to replace the file.
  if (SameFile(video, output)) {
    // (Appended piece by piece: GCC 12 at -O3 warns falsely of overlapping copies in
    // a chain of string additions.)
    std::string text = plat::Lit("選んだ動画は出力先の out.avi そのものです。");
    text += '\n';
    text += plat::Lit("out.avi の名前を変えるか、別のフォルダから実行してください。");
    Tell(dlg, text);
    return;
  }
  if (plat::FileExists(output) &&
      plat::MessageBox(dlg, plat::Lit("out.avi は既に存在します。上書きしますか？"), plat::Lit("ﾒｯｾｰｼﾞ"),
                       plat::kMbOkCancel | plat::kMbDefCancel) != plat::kIdOk)
    return;

  // Each path is one argument, whatever it holds; no shell sees them.
  const std::vector<std::string> argv = {muxer, "-v", video, "-s", subtitles, "-o", output};
  const plat::ProcessOutcome outcome = plat::RunProcess(dlg, argv);
  // Success only when the muxer says so: a failure is never reported as done.
  if (outcome.cancelled) {
    Tell(dlg, plat::Lit("作成を中止しました。"));
  } else if (outcome.started && outcome.exitStatus == 0) {
    // The full path, for a user who started the editor from a menu and never chose
    // the folder (file names are UTF-8, the message is in the code page); then what
    // a video made from a damaged source says on its last line.
    std::string done = plat::Lit("作成完了。") + std::string("\n") + plat::Utf8ToCodePage(output);
    if (outcome.lastErrorLine.rfind("警告: ", 0) == 0) done += "\n" + plat::Utf8ToCodePage(outcome.lastErrorLine);
    Tell(dlg, done);
  } else {
    Tell(dlg, plat::Lit("作成に失敗しました。") + std::string("\n") + FailureReason(outcome));
  }
}

}  // namespace mux
