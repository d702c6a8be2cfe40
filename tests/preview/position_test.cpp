// The position display, the capture buttons and the ten-second steps, through the
// main dialog and a stand-in device that answers scripted positions.
#include <gtest/gtest.h>

#include "recording_device.h"
#include "tests/support/main_fixture.h"

namespace {

using Strings = std::vector<std::string>;

class PositionTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    // Room for any position: the range itself is the player's business.
    plat::TrackSetRange(Bar(), 0, 1000000, false);
  }
  plat::Window Bar() const { return Item(ids::kPositionTrackbar); }
  void Answer(const char* command, int code, const std::string& reply) { device.answers[command] = {code, reply}; }
  void Position(const std::string& reply) { Answer("status kirvo position", 0, reply); }
  void Tick() { plat::SendMessage(dlg, plat::kMsgTimer, ids::kPositionTimer, 0); }

  kr_test::RecordingDevice device;
};

TEST_F(PositionTest, WorkedPositionsShowAndCapture) {
  const struct {
    const char* reply;
    const char* label;
    int trackbar;
    const char* fields;
  } cases[] = {
      {"3723456", "01:02:03.456", 3723, "01,02,03,456"},
      {"59999", "00:00:59.999", 59, "00,00,59,999"},
      {"360000000", "100:00:00.000", 360000, "100,00,00,000"},
      {"3599999", "00:59:59.999", 3599, "00,59,59,999"},  // the minute/second guard keeps 59
      {"0", "00:00:00.000", 0, "00,00,00,000"},
      {" 1500\n", "00:00:01.500", 1, "00,00,01,500"},
  };
  for (const auto& c : cases) {
    Position(c.reply);
    device.sent.clear();
    Tick();
    EXPECT_EQ(device.sent, Strings{"status kirvo position"});
    EXPECT_EQ(Text(ids::kPositionLabel), c.label) << c.reply;
    EXPECT_EQ(plat::TrackGetPos(Bar()), c.trackbar) << c.reply;
    Click(ids::kCaptureStart);
    EXPECT_EQ(StartFields(), c.fields) << c.reply;
    Click(ids::kCaptureEnd);
    EXPECT_EQ(EndFields(), c.fields) << c.reply;
  }
  // A tick never seeks (setting the trackbar raises no scroll message).
  for (const std::string& s : device.sent) EXPECT_EQ(s.rfind("seek", 0), std::string::npos) << s;
}

TEST_F(PositionTest, TimerTicksWhateverTheirIdUpdateTheDisplay) {
  Position("61000");
  plat::SendMessage(dlg, plat::kMsgTimer, 1, 0);
  EXPECT_EQ(Text(ids::kPositionLabel), "00:01:01.000");
  Position("62000");
  host.AnswerChooser("/v/a.avi");
  Answer("status kirvo length", 0, "600000");
  Command(ids::kMenuPlayVideo);
  host.Tick();
  EXPECT_EQ(Text(ids::kPositionLabel), "00:01:02.000");
  EXPECT_EQ(plat::TrackGetPos(Bar()), 62);
}

// A query that fails, with no video open above all, leaves the label, the trackbar
// and the fields as they are, and takes no step; whatever text came back is not a
// position.
TEST_F(PositionTest, FailedQueryLeavesEverythingAsItIs) {
  Position("3723456");
  Tick();
  Click(ids::kCaptureStart);
  SetText(ids::kEndHours, "07");
  SetText(ids::kEndMinutes, "08");
  SetText(ids::kEndSeconds, "09");
  SetText(ids::kEndMillis, "010");
  const std::string start = StartFields(), end = EndFields();

  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0) {
      Answer("status kirvo position", playback::kPlaybackUnknownAlias, "0");
      Answer("status kirvo length", playback::kPlaybackUnknownAlias, "0");
    } else {
      playback::SetPlaybackDevice(nullptr);  // no device at all
    }
    device.sent.clear();
    Tick();
    Click(ids::kCaptureStart);
    Click(ids::kCaptureEnd);
    Click(ids::kStepBack);
    Click(ids::kStepForward);
    EXPECT_EQ(Text(ids::kPositionLabel), "01:02:03.456") << pass;
    EXPECT_EQ(plat::TrackGetPos(Bar()), 3723) << pass;
    EXPECT_EQ(StartFields(), start) << pass;
    EXPECT_EQ(EndFields(), end) << pass;
    for (const std::string& s : device.sent) EXPECT_EQ(s.rfind("seek", 0), std::string::npos) << s;
    EXPECT_TRUE(host.messageBoxes.empty());
  }
}

TEST_F(PositionTest, StepBackNeedsMoreThanTenSeconds) {
  const struct {
    const char* position;
    Strings sent;
  } cases[] = {
      {"10000", {"status kirvo position"}},
      {"10001", {"status kirvo position", "seek kirvo to 1"}},
      {"0", {"status kirvo position"}},
      {"3723456", {"status kirvo position", "seek kirvo to 3713456"}},
  };
  for (const auto& c : cases) {
    Position(c.position);
    device.sent.clear();
    Click(ids::kStepBack);
    EXPECT_EQ(device.sent, c.sent) << c.position;
  }
}

TEST_F(PositionTest, StepForwardNeedsOneSecondLeftAndMayPassTheEnd) {
  const struct {
    const char* length;
    const char* position;
    Strings sent;
  } cases[] = {
      {"60000", "59000", {"status kirvo length", "status kirvo position", "seek kirvo to 69000"}},
      {"60000", "59001", {"status kirvo length", "status kirvo position"}},
      {"60000", "0", {"status kirvo length", "status kirvo position", "seek kirvo to 10000"}},
      // Near the 32-bit limit the test does not wrap around.
      {"2147483647", "2147483000", {"status kirvo length", "status kirvo position"}},
      {"2147483647", "2147482647", {"status kirvo length", "status kirvo position", "seek kirvo to 2147492647"}},
  };
  for (const auto& c : cases) {
    Answer("status kirvo length", 0, c.length);
    Position(c.position);
    device.sent.clear();
    Click(ids::kStepForward);
    EXPECT_EQ(device.sent, c.sent) << c.length << " " << c.position;
  }
}

}  // namespace
