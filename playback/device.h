// The command-string playback device: the program sends texts such as
// "play kirvo" or "status kirvo position" and reads a result code and a reply.
// Which device carries the commands out is installed at start-up (the libmpv device
// of mpv_device.h, or a test's stand-in); with none installed every command fails
// with kPlaybackNoDevice, so code that sends commands runs anywhere.
//
// Paths never travel inside a command text. A command that names a file carries
// the parameter marker "?" as a word of its own, and the file's path is passed
// beside the text as a bound parameter, the way a prepared statement takes its
// values:
//
//   SendPlaybackCommand("open ? type mpegvideo alias kirvo notify", {path}, nullptr);
//
// The device binds each marker, in order, to one parameter and uses that parameter
// as one whole value. Quotes, blanks, "?" or any other byte in a path therefore
// reach the device as part of the path and cannot change what the command does.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace playback {

// Result codes. 0 is success; every other value names a failure whose text
// PlaybackErrorText gives.
enum : int {
  kPlaybackOk = 0,
  kPlaybackNoDevice = 1,           // no playback device is installed
  kPlaybackUnknownCommand = 2,     // the first word is not a command
  kPlaybackBadCommand = 3,         // the words after the command do not fit it
  kPlaybackBadParameters = 4,      // markers and bound parameters do not pair up
  kPlaybackUnknownAlias = 5,       // nothing is open under that name
  kPlaybackAliasInUse = 6,         // something is already open under that name
  kPlaybackBadNumber = 7,          // a position that is not a decimal number
  kPlaybackUnsupportedType = 8,    // a device type other than mpegvideo
  kPlaybackUnsupportedFormat = 9,  // a time format other than milliseconds
  kPlaybackFileNotFound = 10,
  kPlaybackNotAFile = 11,     // a folder or a special file
  kPlaybackNotPlayable = 12,  // unknown data, a damaged file, a playlist
  kPlaybackNoVideo = 13,      // audio only, or a still image
  kPlaybackOpenTimedOut = 14,
  kPlaybackEngineFailed = 15,   // the playback engine could not be started
  kPlaybackNoFileLoaded = 16,   // the engine let go of the file
  kPlaybackCommandFailed = 17,  // the engine refused the command
};

// A device: carries out one command text with its bound parameters.
class PlaybackDevice {
 public:
  virtual ~PlaybackDevice() = default;
  // Returns 0 or an error code; on success of a query, *reply (when given) holds
  // the answer, otherwise it is emptied.
  virtual int Send(std::string_view command, std::span<const std::string_view> params, std::string* reply) = 0;
  // The text shown to the user for an error code.
  virtual std::string ErrorText(int code);
};

// Installs the device that every later command goes to (null: none). The caller
// keeps ownership; uninstall before destroying it.
void SetPlaybackDevice(PlaybackDevice* device);
PlaybackDevice* CurrentPlaybackDevice();

// Sends a command to the installed device.
int SendPlaybackCommand(std::string_view command, std::string* reply = nullptr);
int SendPlaybackCommand(std::string_view command, std::initializer_list<std::string_view> params, std::string* reply);
// The text for a result code, from the installed device (a device-independent text
// when none is installed).
std::string PlaybackErrorText(int code);
// The device-independent text of each code.
std::string DefaultPlaybackErrorText(int code);

// ---- The command language -----------------------------------------------------
//
//   open ? [type mpegvideo] alias NAME [notify] [wait]      (the file bound to "?")
//   close NAME | stop NAME | play NAME | pause NAME | resume NAME | window NAME
//   seek NAME to start | to end | to MILLISECONDS
//   set NAME time format milliseconds|ms
//   status NAME length | position | mode | width | height | frame rate
//                                         (frame rate: frames a second in thousandths,
//                                          29970 for 30000/1001; 0 when unknown)
//   step NAME [reverse]                   (one frame forward, or back, and pause)
//   subtitles NAME ?                      (the ASS document bound to "?" is drawn
//                                          over the video; an empty one draws none)
//
// Words are separated by blanks. A file is only ever a bound parameter: a text with
// a double quote in it is refused, so no path can be spliced into a command.
// "notify" and "wait" may follow any command and change nothing: every command
// finishes before it returns. Verbs and keywords ignore case; aliases do too.

struct PlaybackCommand {
  enum class Verb { Open, Close, Stop, Play, Pause, Resume, Window, Seek, Set, Status, Step, Subtitles };
  enum class SeekTo { Start, End, Position };
  enum class Query { Length, Position, Mode, Width, Height, FrameRate };
  Verb verb = Verb::Close;
  std::string alias;
  std::string file;      // open: the path; subtitles: the document
  bool reverse = false;  // step
  SeekTo seekTo = SeekTo::Start;
  long long seekMs = 0;  // seek to a position
  Query query = Query::Position;
};

// Parses a text with its bound parameters. Returns 0 and fills *out, or an error
// code (kPlaybackUnknownCommand, kPlaybackBadCommand, kPlaybackBadParameters,
// kPlaybackBadNumber, kPlaybackUnsupportedType, kPlaybackUnsupportedFormat).
int ParsePlaybackCommand(std::string_view text, std::span<const std::string_view> params, PlaybackCommand* out);

}  // namespace playback
