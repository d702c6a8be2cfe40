// The formats' table, walked: every format reads back what it writes and is found
// by its own probe alone, and every format is offered where the program offers
// formats (the 設定 menu, the save chooser, dropped files' names). A format added
// to the table is tested here without a test of its own.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "entries/document.h"
#include "formats/subtitle_format.h"
#include "subfiles/opening.h"
#include "tests/subfiles/support.h"
#include "tests/support/main_fixture.h"
#include "timetext/time_text.h"
#include "ui/ids.h"

namespace {

using subfiles::SubtitleFormat;

// The two texts one after the other (made piece by piece: GCC 12 at -O3 warns
// falsely of overlapping copies when a string is added to a literal).
std::string Joined(std::string_view a, std::string_view b) {
  std::string out(a);
  out += b;
  return out;
}

// What the format's writer makes of the rows (times at whole frames of 25 fps).
std::string Written(const SubtitleFormat& format, const std::vector<std::string_view>& texts) {
  const int fd = ::memfd_create("format", 0);
  subfiles::TextWriter w;
  subfiles::OpenTextWriter(&w, fd, subfiles::FileForm::Plain, subfiles::LineEnds::CrLf);
  subfiles::WriteSetup setup;
  setup.frameRate = 25000;
  format.write(&w, setup, 0, texts);
  EXPECT_TRUE(subfiles::FlushTextWriter(&w));
  subfiles::CloseTextWriter(&w);
  std::string out;
  char buf[4096];
  ssize_t n;
  off_t at = 0;
  while ((n = ::pread(fd, buf, sizeof buf, at)) > 0) {
    out.append(buf, static_cast<std::size_t>(n));
    at += n;
  }
  ::close(fd);
  return out;
}

TEST(FormatTable, EachFormatReadsBackWhatItWritesAndOnlyItsProbeTakesIt) {
  const std::vector<std::string_view> rows = {"00:00:01:000", "00:00:02:000", "one",
                                              "00:01:00:000", "00:01:04:000", "two\r\nlines"};
  ASSERT_FALSE(subfiles::SubtitleFormats().empty());
  for (const SubtitleFormat* format : subfiles::SubtitleFormats()) {
    SCOPED_TRACE(std::string(format->name));
    const std::string bytes = Written(*format, rows);
    EXPECT_EQ(subfiles::DetectFormatOfBytes(bytes.data(), bytes.size()), format);
    const std::size_t lineEnd = bytes.find('\r');
    ASSERT_NE(lineEnd, std::string::npos);
    for (const SubtitleFormat* other : subfiles::SubtitleFormats()) {
      if (other != format) {
        EXPECT_FALSE(other->probe({bytes, lineEnd})) << other->name;
      }
    }
    const subfiles_test::Loaded back = subfiles_test::ReadBytes(format, bytes, 25000, subfiles::CharRules::Utf8);
    EXPECT_TRUE(back.outcome.complete);
    ASSERT_EQ(back.entries.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(entries::TimeTextMilliseconds(back.entries[i].start), entries::TimeTextMilliseconds(rows[3 * i]));
      EXPECT_EQ(entries::TimeTextMilliseconds(back.entries[i].end), entries::TimeTextMilliseconds(rows[3 * i + 1]));
      EXPECT_EQ(back.entries[i].text, rows[3 * i + 2]);
    }
    // A save that writes rows reads at least as much as the shortest entry says.
    EXPECT_GE(bytes.size() / 2, format->shortestEntry);
  }
}

// Each format's extensions let a dropped file load, as written or in capitals; its
// first is the save chooser's pattern.
TEST(FormatTable, ExtensionsAreSmallLettersWithTheirDot) {
  for (const SubtitleFormat* format : subfiles::SubtitleFormats()) {
    SCOPED_TRACE(std::string(format->name));
    ASSERT_FALSE(format->extensions.empty());
    EXPECT_NE(format->filterText.find(Joined("*", format->extensions[0])), std::string_view::npos);
    for (std::string_view ext : format->extensions) {
      ASSERT_GE(ext.size(), 2u);
      EXPECT_EQ(ext[0], '.');
      std::string capitals(ext);
      for (char& c : capitals) {
        EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c))) << ext;
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      EXPECT_TRUE(subfiles::HasSubtitleExtension(Joined("/tmp/a", ext)));
      EXPECT_TRUE(subfiles::HasSubtitleExtension(Joined("/tmp/a", capitals)));
      EXPECT_FALSE(subfiles::HasSubtitleExtension(Joined(Joined("/tmp/a", ext), "x")));
    }
  }
}

using FormatTableDialog = MainDialogTest;

// The 設定 menu has an item a format, in the table's order, named by it and
// checked alone when chosen; the save chooser offers the chosen one first.
TEST_F(FormatTableDialog, TheSettingsMenuAndTheSaveChooserOfferEveryFormat) {
  const auto formats = subfiles::SubtitleFormats();
  ASSERT_LE(formats.size(), static_cast<std::size_t>(ids::kMenuFormatSlots));
  plat::Menu menu = plat::GetMenu(dlg);
  for (int slot = static_cast<int>(formats.size()); slot < ids::kMenuFormatSlots; ++slot)
    EXPECT_EQ(plat::MenuItemText(menu, ids::MenuFormatItem(slot)), "") << slot;
  for (std::size_t i = 0; i < formats.size(); ++i) {
    SCOPED_TRACE(std::string(formats[i]->name));
    const int id = ids::MenuFormatItem(static_cast<int>(i));
    EXPECT_EQ(plat::MenuItemText(menu, id), formats[i]->name);
    EXPECT_EQ(Command(id), plat::kTrue);
    EXPECT_EQ(entries::SettingsOf(dlg).outputFormat, formats[i]);
    for (std::size_t j = 0; j < formats.size(); ++j)
      EXPECT_EQ(plat::IsMenuItemChecked(menu, ids::MenuFormatItem(static_cast<int>(j))), i == j) << j;

    const std::size_t chooser = host.choosers.size();
    host.AnswerChooser(std::nullopt);
    Command(ids::kMenuSaveAs);
    ASSERT_EQ(host.choosers.size(), chooser + 1);
    const plat::FileChooserRequest& request = host.choosers.back().request;
    ASSERT_EQ(request.filters.size(), formats.size() + 1);
    EXPECT_EQ(request.filters[0].label, formats[i]->filterText);
    EXPECT_EQ(request.filters[0].pattern, Joined("*", formats[i]->extensions[0]));
    EXPECT_EQ(request.defaultExtension, request.filters[0].pattern);
    EXPECT_EQ(request.filters.back().pattern, "*.*");
  }
}

}  // namespace
