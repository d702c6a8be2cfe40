// The installed playback device, the command parser and the error texts.
#include "playback/device.h"

#include <cctype>
#include <vector>

namespace playback {

namespace {

// Null means no device. Both the send and the error text functions look at it on each call, so
// installing or removing a device takes effect from the next command.
PlaybackDevice* g_device = nullptr;

// The sizes are compared first, so a prefix never matches: "step" and "steps" differ. The casts
// are needed because std::tolower is undefined for negative char values, which bytes above 0x7F
// can be.
bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Aliases are stored in this folded form, so "Kirvo" and "kirvo" yield the same string and can be
// compared byte for byte later.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A decimal number of milliseconds: an optional '-' and 1 to 15 digits.
bool ReadMilliseconds(std::string_view word, long long* out) {
  std::size_t i = 0;
  bool negative = false;
  if (!word.empty() && word[0] == '-') {
    negative = true;
    i = 1;
  }
  // After a lone "-" i already equals the size, so it is refused just like an empty word. The
  // limit of 15 digits keeps the value below 10^15, so neither the loop's multiplication nor the
  // negation can overflow a long long.
  if (i == word.size() || word.size() - i > 15) return false;
  long long value = 0;
  for (; i < word.size(); ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
    // "-250" runs through 2, 25 and 250 here and is negated only at the end. *out stays untouched
    // when a later character turns out not to be a digit.
    value = value * 10 + (word[i] - '0');
  }
  *out = negative ? -value : value;
  return true;
}

// Compared with whole words only, so "?x" is an ordinary word and binds nothing.
constexpr std::string_view kMarker = "?";

}  // namespace

// The fallback for devices that have no texts of their own; a device overrides it to word its
// errors differently.
std::string PlaybackDevice::ErrorText(int code) { return DefaultPlaybackErrorText(code); }

void SetPlaybackDevice(PlaybackDevice* device) { g_device = device; }
PlaybackDevice* CurrentPlaybackDevice() { return g_device; }

int SendPlaybackCommand(std::string_view command, std::string* reply) {
  return SendPlaybackCommand(command, {}, reply);
}

int SendPlaybackCommand(std::string_view command, std::initializer_list<std::string_view> params, std::string* reply) {
  // Cleared before the device check, so a caller that reuses one string never reads an earlier
  // answer after a failure here.
  if (reply) reply->clear();
  if (!g_device) return kPlaybackNoDevice;
  // The span borrows the caller's initializer list, which lives only for the duration of the call;
  // a device that needs a value later must copy it.
  return g_device->Send(command, std::span<const std::string_view>(params.begin(), params.size()), reply);
}

std::string PlaybackErrorText(int code) {
  // kPlaybackNoDevice needs a text precisely when there is no device to ask, hence the direct call
  // to the defaults.
  return g_device ? g_device->ErrorText(code) : DefaultPlaybackErrorText(code);
}

std::string DefaultPlaybackErrorText(int code) {
  switch (code) {
    case kPlaybackOk:
      return "The command succeeded.";
    case kPlaybackNoDevice:
      return "No video playback device is available.";
    case kPlaybackUnknownCommand:
      return "The playback device does not know this command.";
    case kPlaybackBadCommand:
      return "The playback command is not complete or has words the device does not know.";
    case kPlaybackBadParameters:
      return "The playback command does not match the values given with it.";
    case kPlaybackUnknownAlias:
      return "No video is open.";
    case kPlaybackAliasInUse:
      return "A video is already open under this name.";
    case kPlaybackBadNumber:
      return "The position is not a number of milliseconds.";
    case kPlaybackUnsupportedType:
      return "The playback device does not support this device type.";
    case kPlaybackUnsupportedFormat:
      return "The playback device only counts time in milliseconds.";
    case kPlaybackFileNotFound:
      return "The file cannot be found. Check the name and the folder.";
    case kPlaybackNotAFile:
      return "This is a folder or a special file, not a video file.";
    case kPlaybackNotPlayable:
      return "The file is not a video file that can be played, or it is damaged.";
    case kPlaybackNoVideo:
      return "The file has no moving picture (it holds only sound or a still image).";
    case kPlaybackOpenTimedOut:
      return "The file took too long to open.";
    case kPlaybackEngineFailed:
      return "The video playback engine could not be started.";
    case kPlaybackNoFileLoaded:
      return "The video is no longer loaded; open it again.";
    case kPlaybackCommandFailed:
      return "The playback device could not carry out the command.";
    // Covers codes outside the enum, so the user still sees the number: 99 ends in "unknown error
    // (99).".
    default:
      return "The playback device reported an unknown error (" + std::to_string(code) + ").";
  }
}

int ParsePlaybackCommand(std::string_view text, std::span<const std::string_view> params, PlaybackCommand* out) {
  // Only the text is checked; a bound path may contain quotes.
  if (text.find('"') != std::string_view::npos) return kPlaybackBadCommand;
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    // Trailing blanks leave start equal to i, and the test keeps that empty word out. The words
    // are views into text, which is why alias and file are copied into strings further down.
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  if (words.empty()) return kPlaybackUnknownCommand;

  static constexpr struct {
    std::string_view name;
    PlaybackCommand::Verb verb;
  } kVerbs[] = {
      {"open", PlaybackCommand::Verb::Open},     {"close", PlaybackCommand::Verb::Close},
      {"stop", PlaybackCommand::Verb::Stop},     {"play", PlaybackCommand::Verb::Play},
      {"pause", PlaybackCommand::Verb::Pause},   {"resume", PlaybackCommand::Verb::Resume},
      {"window", PlaybackCommand::Verb::Window}, {"seek", PlaybackCommand::Verb::Seek},
      {"set", PlaybackCommand::Verb::Set},       {"status", PlaybackCommand::Verb::Status},
      {"step", PlaybackCommand::Verb::Step},     {"subtitles", PlaybackCommand::Verb::Subtitles},
  };
  // Filled locally and moved to *out only on success, so a failed parse leaves the caller's
  // command as it was.
  PlaybackCommand cmd;
  bool known = false;
  for (const auto& v : kVerbs) {
    if (SameWord(words[0], v.name)) {
      cmd.verb = v.verb;
      known = true;
      break;
    }
  }
  if (!known) return kPlaybackUnknownCommand;

  // The flags change nothing; every command completes before it returns.
  std::vector<std::string_view> rest;
  // Dropped wherever they stand after the verb, so neither word can serve as an alias: "play
  // notify" leaves rest empty and is refused as a bad command.
  for (std::size_t w = 1; w < words.size(); ++w) {
    if (SameWord(words[w], "notify") || SameWord(words[w], "wait")) continue;
    rest.push_back(words[w]);
  }

  // Markers bind to the parameters in order; only the open's file and the
  // subtitles' document take one.
  std::size_t markers = 0;
  for (std::string_view w : rest) markers += (w == kMarker);
  // This comes before the checks of each verb's shape: "play ?" with nothing bound gives
  // kPlaybackBadParameters, with one value kPlaybackBadCommand. It also makes params[0] valid
  // below once a marker has been found.
  if (markers != params.size()) return kPlaybackBadParameters;

  auto isMarker = [](std::string_view w) { return w == kMarker; };
  if (cmd.verb == PlaybackCommand::Verb::Open) {
    if (rest.empty() || !isMarker(rest[0])) return kPlaybackBadCommand;
    cmd.file = std::string(params[0]);
    bool haveAlias = false;
    // Options come in pairs of keyword and value. For "? type mpegvideo alias kirvo", w is 1 and
    // then 3. A keyword without a value, a second alias or a further marker is refused, so exactly
    // one parameter is bound.
    for (std::size_t w = 1; w < rest.size(); w += 2) {
      if (w + 1 >= rest.size() || isMarker(rest[w + 1])) return kPlaybackBadCommand;
      if (SameWord(rest[w], "type")) {
        if (!SameWord(rest[w + 1], "mpegvideo")) return kPlaybackUnsupportedType;
      } else if (SameWord(rest[w], "alias") && !haveAlias) {
        cmd.alias = Lower(rest[w + 1]);
        haveAlias = true;
      } else {
        return kPlaybackBadCommand;
      }
    }
    if (!haveAlias) return kPlaybackBadCommand;
    *out = std::move(cmd);
    return kPlaybackOk;
  }

  if (rest.empty() || isMarker(rest[0])) return kPlaybackBadCommand;
  cmd.alias = Lower(rest[0]);
  // rest holds at least the alias here, so the subtraction cannot wrap; with the alias alone,
  // items is empty.
  std::span<const std::string_view> items(rest.data() + 1, rest.size() - 1);
  if (cmd.verb == PlaybackCommand::Verb::Subtitles) {
    if (items.size() != 1 || !isMarker(items[0])) return kPlaybackBadCommand;
    cmd.file = std::string(params[0]);
    *out = std::move(cmd);
    return kPlaybackOk;
  }
  // As the counts already match, this also refuses parameters bound to a verb that takes none.
  if (markers != 0) return kPlaybackBadCommand;
  switch (cmd.verb) {
    case PlaybackCommand::Verb::Step:
      if (items.size() > 1 || (items.size() == 1 && !SameWord(items[0], "reverse"))) return kPlaybackBadCommand;
      cmd.reverse = items.size() == 1;
      break;
    case PlaybackCommand::Verb::Seek:
      if (items.size() != 2 || !SameWord(items[0], "to")) return kPlaybackBadCommand;
      if (SameWord(items[1], "start")) {
        cmd.seekTo = PlaybackCommand::SeekTo::Start;
      } else if (SameWord(items[1], "end")) {
        cmd.seekTo = PlaybackCommand::SeekTo::End;
      } else {
        cmd.seekTo = PlaybackCommand::SeekTo::Position;
        // A negative number such as "-5" parses and is passed on; the parser sets no range for
        // positions.
        if (!ReadMilliseconds(items[1], &cmd.seekMs)) return kPlaybackBadNumber;
      }
      break;
    case PlaybackCommand::Verb::Set:
      if (items.size() != 3 || !SameWord(items[0], "time") || !SameWord(items[1], "format")) {
        return kPlaybackBadCommand;
      }
      // Nothing is stored for the format, as milliseconds are the only unit; the command is merely
      // checked.
      if (!SameWord(items[2], "milliseconds") && !SameWord(items[2], "ms")) return kPlaybackUnsupportedFormat;
      break;
    case PlaybackCommand::Verb::Status:
      // The only query of two words, so it has to be tested before the size check below, which
      // would refuse it.
      if (items.size() == 2 && SameWord(items[0], "frame") && SameWord(items[1], "rate")) {
        cmd.query = PlaybackCommand::Query::FrameRate;
        break;
      }
      if (items.size() != 1) return kPlaybackBadCommand;
      if (SameWord(items[0], "length")) {
        cmd.query = PlaybackCommand::Query::Length;
      } else if (SameWord(items[0], "position")) {
        cmd.query = PlaybackCommand::Query::Position;
      } else if (SameWord(items[0], "mode")) {
        cmd.query = PlaybackCommand::Query::Mode;
      } else if (SameWord(items[0], "width")) {
        cmd.query = PlaybackCommand::Query::Width;
      } else if (SameWord(items[0], "height")) {
        cmd.query = PlaybackCommand::Query::Height;
      } else {
        return kPlaybackBadCommand;
      }
      break;
    // Close, stop, play, pause, resume and window take the alias alone, so "close kirvo now" is
    // refused. Open and subtitles have returned earlier.
    default:
      if (!items.empty()) return kPlaybackBadCommand;
      break;
  }
  *out = std::move(cmd);
  return kPlaybackOk;
}

}  // namespace playback
