// Placeholder: replaced by the real implementation.
#include "subfiles/opening.h"
namespace subfiles {
bool ChooseFileToOpen(plat::Window, std::string*) { return false; }
bool HasSubtitleExtension(const std::string&) { return false; }
FileKind DetectFileKind(const std::string&) { return FileKind::Unsupported; }
void LoadSubtitleFile(plat::Window, const std::string&) {}
void AcceptDroppedFiles(plat::Window, plat::Drop drop) { plat::DragFinish(drop); }
}  // namespace subfiles
