// The folder of real subtitle files that the corpus tests read.
#pragma once

#include <cstdlib>
#include <string>

namespace test_support {

// KIRVO_CORPUS_DIR in the environment, else the folder the build was configured
// with. A clone without it skips the corpus tests, saying where they looked.
inline std::string CorpusDir() {
  const char* dir = std::getenv("KIRVO_CORPUS_DIR");
  return dir && *dir ? dir : KIRVO_CORPUS_DIR;
}

}  // namespace test_support
