// A stand-in playback device for tests: records every command and answers from a
// script.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "playback/device.h"

namespace kr_test {

class RecordingDevice : public playback::PlaybackDevice {
 public:
  struct Answer {
    int code = 0;
    std::string reply;
  };
  RecordingDevice() { playback::SetPlaybackDevice(this); }
  ~RecordingDevice() override { playback::SetPlaybackDevice(nullptr); }

  int Send(std::string_view command, std::span<const std::string_view> params, std::string* reply) override {
    sent.push_back(std::string(command));
    sentParams.emplace_back(params.begin(), params.end());
    auto it = answers.find(std::string(command));
    Answer a = it == answers.end() ? Answer{} : it->second;
    if (reply) *reply = a.reply;  // also on failure: the caller must not use it
    return a.code;
  }
  std::string ErrorText(int code) override { return "stand-in error " + std::to_string(code); }

  // Answers by command text; a command without one succeeds with an empty reply.
  std::map<std::string, Answer> answers;
  std::vector<std::string> sent;
  std::vector<std::vector<std::string>> sentParams;
};

}  // namespace kr_test
