// The command line's files: a subtitle file loaded, a video played, the rest named.
#include "app/start_files.h"

#include <sys/stat.h>

#include "encoding/codepage.h"
#include "preview/player.h"
#include "subfiles/opening.h"

namespace app {
namespace {

// The reason, then the file's name on a line of its own (names are the file
// system's bytes, UTF-8; messages are code-page text).
// (Appended piece by piece: GCC 12 at -O3 warns falsely of overlapping copies in a
// chain of string additions.)
std::string Named(const char* reason, const std::string& path) {
  std::string text = plat::Lit(reason);
  text += '\n';
  text += plat::Utf8ToCodePage(path);
  return text;
}

void TellNotOpened(plat::Window dlg, const char* reason, const std::string& path) {
  plat::MessageBox(dlg, Named(reason, path), plat::Lit("ﾒｯｾｰｼﾞ"), plat::kMbOk);
}

}  // namespace

void OpenStartFiles(plat::Window dlg, const std::vector<std::string>& files) {
  const std::string* subtitles = nullptr;
  const std::string* video = nullptr;
  for (const std::string& path : files) {
    if (plat::IsDialogEnded(dlg)) return;
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
      TellNotOpened(dlg, "ファイルが見つからないため、開きませんでした。", path);
    } else if (S_ISDIR(st.st_mode)) {
      TellNotOpened(dlg, "フォルダは開けません。", path);
    } else if (subfiles::HasSubtitleExtension(path)) {
      if (subtitles)
        TellNotOpened(dlg, "字幕ファイルは一度に一つだけ開けるため、次のファイルは開きませんでした。", path);
      else
        subtitles = &path;
    } else if (video) {
      TellNotOpened(dlg, "動画は一度に一つだけ開けるため、次のファイルは開きませんでした。", path);
    } else {
      video = &path;
    }
  }
  if (subtitles && !plat::IsDialogEnded(dlg)) plat::UserDropFiles(dlg, {*subtitles});
  if (video && !plat::IsDialogEnded(dlg))
    preview::OpenVideoFile(dlg, *video, Named("動画を開けませんでした。", *video) + '\n');
}

}  // namespace app
