// The code page layer: character lengths and conversions at the widget boundary.
#include <gtest/gtest.h>

#include "encoding/codepage.h"

namespace {

// The tests run with the locale's code page, UTF-8 or plain C (taken as UTF-8).
TEST(CodePage, Utf8IsTheDefaultAndInvalidBytesShowAsQuestionMarks) {
  ASSERT_TRUE(plat::CodePageIsUtf8());
  EXPECT_STREQ(plat::Lit("ﾒｯｾｰｼﾞ"), "ﾒｯｾｰｼﾞ");
  EXPECT_EQ(plat::CodePageToUtf8("a\xff"
                                 "b\xe5\xad\x97"),
            "a?b字");
  EXPECT_EQ(plat::CharLengthAt("字a", 0), 3u);
  EXPECT_EQ(plat::CharLengthAt("\xe5\xad", 0), 1u);  // a cut character counts byte by byte
  EXPECT_EQ(plat::CharLengthAt("a", 1), 0u);
}

}  // namespace

namespace {

// Run again with KIRVO_CODEPAGE=CP932 (see CMakeLists.txt).
TEST(CodePageCp932, ConvertsAtTheBoundaryAndKnowsDoubleByteCharacters) {
  if (plat::CodePageName() != "CP932") GTEST_SKIP() << "needs KIRVO_CODEPAGE=CP932";
  const std::string sjis = plat::Lit("字幕");
  EXPECT_EQ(sjis, "\x8E\x9A\x96\x8B");
  EXPECT_EQ(plat::CodePageToUtf8(sjis), "字幕");
  EXPECT_EQ(plat::Utf8ToCodePage("a€b"), "a?b");  // a character CP932 lacks
  EXPECT_EQ(plat::CharLengthAt(sjis, 0), 2u);
  EXPECT_EQ(plat::CharLengthAt("\x8E", 0), 1u);
  EXPECT_EQ(plat::CharLengthAt("|", 0), 1u);
}

}  // namespace
