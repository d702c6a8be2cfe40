// What a run of the muxer comes to, which every stage adds to: the exit status and
// its one-line message (the first failure's), and the damage met on the way.
#pragma once

#include <cstdint>
#include <string>

namespace muxer {

// Exit statuses of DivXMux.exe.
enum Status : int {
  kOk = 0,
  kUsage = 2,
  kBadVideo = 3,      // missing, unreadable, no video stream, unknown codec
  kBadSubtitles = 4,  // missing, unreadable, not SubRip, no entries
  kBadOutput = 5,     // the output cannot be written
  kFailed = 6,        // decoding, encoding or writing failed on the way
  kSameFile = 7,      // the output is one of the inputs
};

// FFmpeg's text for an error code.
std::string AvError(int err);

struct Outcome {
  int status = kOk;
  std::string message;       // one line, when status != kOk
  std::int64_t damaged = 0;  // packets and pictures skipped as damaged
  std::int64_t patched = 0;  // damaged pictures used for want of a whole one

  // Keeps the first failure; false, for the caller to return.
  bool Fail(int failure, std::string text) {
    if (status == kOk) {
      status = failure;
      message = std::move(text);
    }
    return false;
  }
  bool FailAv(const char* what, int err) { return Fail(kFailed, std::string(what) + ": " + AvError(err)); }
  bool NoMemory() { return Fail(kFailed, "メモリが足りません"); }
};

}  // namespace muxer
