// The folder of real subtitle files that the corpus tests read, when one is given.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace test_support {

// KIRVO_CORPUS_DIR in the environment, else the folder the build was configured
// with (-DKIRVO_CORPUS_DIR=…); empty when neither names one. A clone has none of
// its own: the corpus tests are then skipped, saying why.
inline std::string CorpusDir() {
  const char* dir = std::getenv("KIRVO_CORPUS_DIR");
  return dir && *dir ? dir : KIRVO_CORPUS_DIR;
}

// Why the corpus tests cannot run, or empty when the corpus is there:
//   if (std::string why = test_support::MissingCorpus(); !why.empty()) GTEST_SKIP() << why;
inline std::string MissingCorpus() {
  const std::string dir = CorpusDir();
  if (dir.empty()) return "no corpus of subtitle files given (set KIRVO_CORPUS_DIR to a folder of them)";
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "no corpus of subtitle files at " + dir;
  return {};
}

}  // namespace test_support
