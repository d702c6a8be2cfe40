// Placeholder: replaced by the real implementation.
#include "subfiles/saving.h"
namespace subfiles {
namespace { OutputFormat g_format = kMicroDvd; }
OutputFormat GetOutputFormat() { return g_format; }
void SetOutputFormat(OutputFormat f) { g_format = f; }
bool ChooseFileToSave(plat::Window, std::string*) { return false; }
void SaveSubtitleFile(plat::Window, const std::string&) {}
}  // namespace subfiles
