// A text cell holds at most 2047 bytes, cut only where a character ends, in the
// table's encoding (UTF-8 and CP932 here): text typed or pasted and then 登録 or 変更,
// a conversion that makes texts longer, a file appended in another encoding. What
// the table holds is what a save writes and a load gives back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding/codepage.h"
#include "encoding/encoding.h"
#include "entries/document.h"
#include "entries/entry_table.h"
#include "entries/table_encoding.h"
#include "formats/subrip.h"
#include "subfiles/saving.h"
#include "tests/subfiles/support.h"
#include "tests/support/main_fixture.h"

namespace {

using subfiles_test::ReadFile;
using subfiles_test::Standard;
using subfiles_test::WriteFile;

constexpr const char* kEncodings[] = {"UTF-8", "Shift_JIS (CP932)"};

std::string Repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// UTF-8 text in an encoding, every character held.
std::string In(const char* label, const std::string& utf8) {
  std::size_t replaced = 0;
  std::string bytes = subfiles::ConvertText(utf8, Standard("UTF-8"), Standard(label), &replaced);
  EXPECT_EQ(replaced, 0u) << label;
  return bytes;
}

// True when the bytes are whole characters of the encoding.
bool WholeCharacters(const char* label, const std::string& bytes) {
  if (Standard(label).rules == subfiles::CharRules::Utf8) return subfiles::IsValidUtf8(bytes);
  std::size_t replaced = 0;
  subfiles::ConvertText(bytes, Standard(label), Standard("UTF-8"), &replaced);
  return replaced == 0;
}

class CellLimitTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    entries::SettingsOf(dlg).outputFormat = &subfiles::subrip::kFormat;
  }
  int ItemOf(const char* label) const {
    return ids::kMenuEncodingFirst + subfiles::FindEncoding(entries::EncodingChoices(), Standard(label));
  }
  // An empty table in the encoding (設定 → 文字ｺｰﾄﾞ).
  void UseEncoding(const char* label) {
    if (entries::HasUnsavedChanges(dlg) && Rows() > 0) host.AnswerMessageBox(plat::kIdOk);
    Command(ids::kMenuNew);
    Command(ItemOf(label));
    ASSERT_EQ(entries::GetTableEncoding(dlg).label, label);
  }
  // Saved as SubRip to a file of its own and loaded back into an empty table: the
  // text of each row as the file gives it.
  std::vector<std::string> SavedAndLoaded() {
    const std::string path = dir.File("saved.srt");
    host.AnswerChooser(path);
    Command(ids::kMenuSaveAs);
    EXPECT_EQ(LastBox().text, plat::Lit("保存完了。"));
    Command(ids::kMenuNew);
    Command(ids::kMenuDetectEncoding);  // read in the table's encoding
    host.AnswerChooser(path);
    Command(ids::kMenuOpen);
    Command(ids::kMenuDetectEncoding);
    std::vector<std::string> texts;
    for (int r = 0; r < Rows(); ++r) texts.push_back(Cell(r, entries::kTextColumn));
    return texts;
  }
  std::string CutMessage() const {
    return plat::Lit("字幕は 2047 バイトまでです。") + std::string(plat::Lit("超えた分を切り捨てました。"));
  }
  subfiles_test::TempDir dir;
};

// Pasted into the text field and registered, then changed into a row: a text longer
// than 2047 bytes is stored up to the last whole character within them (a CR LF
// whole or not at all), and the user is told; 2047 bytes or fewer go in as they are.
TEST_F(CellLimitTest, TypedTextIsCutAtACharacterWithAWord) {
  const struct {
    const char* encoding;
    std::string pasted;  // UTF-8
    std::string stored;  // UTF-8
    bool cut;
  } cases[] = {
      {"UTF-8", Repeat("あ", 700), Repeat("あ", 682), true},  // 2100 bytes; byte 2047 is inside a character
      {"UTF-8", "a" + Repeat("あ", 682), "a" + Repeat("あ", 682), false},  // 2047 bytes
      {"UTF-8", "ab" + Repeat("あ", 682), "ab" + Repeat("あ", 681), true},
      {"UTF-8", std::string(2046, 'x') + "\r\ny", std::string(2046, 'x'), true},
      {"Shift_JIS (CP932)", Repeat("あ", 1024), Repeat("あ", 1023), true},  // 2048 bytes
      {"Shift_JIS (CP932)", "a" + Repeat("あ", 1023), "a" + Repeat("あ", 1023), false},
      {"Shift_JIS (CP932)", Repeat("あ", 700), Repeat("あ", 700), false},
      {"Shift_JIS (CP932)", std::string(2044, 'x') + "\r\nyあ", std::string(2044, 'x') + "\r\ny", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + ", " + std::to_string(c.pasted.size()) + " bytes pasted");
    UseEncoding(c.encoding);
    plat::Window field = Item(ids::kText);
    ASSERT_TRUE(plat::UserEditUtf8(field, c.pasted));
    host.messageBoxes.clear();
    Click(ids::kRegister);
    ASSERT_EQ(Rows(), 1);
    const std::string stored = In(c.encoding, c.stored);
    EXPECT_EQ(Cell(0, entries::kTextColumn), stored);
    EXPECT_TRUE(WholeCharacters(c.encoding, Cell(0, entries::kTextColumn)));
    if (c.cut) {
      ASSERT_EQ(host.messageBoxes.size(), 1u);
      EXPECT_EQ(LastBox().text, CutMessage());
      EXPECT_EQ(LastBox().flags, plat::kMbOk);
    } else {
      EXPECT_TRUE(host.messageBoxes.empty());
    }
    EXPECT_EQ(plat::EditTextUtf8(field), c.pasted);  // the field keeps all that was typed

    // 変更 of the row with another text, then the pasted one again.
    SelectRows({0});
    plat::UserEditUtf8(field, "short");
    Click(ids::kChange);
    EXPECT_EQ(Cell(0, entries::kTextColumn), "short");
    plat::UserEditUtf8(field, c.pasted);
    host.messageBoxes.clear();
    Click(ids::kChange);
    EXPECT_EQ(Cell(0, entries::kTextColumn), stored);
    EXPECT_EQ(host.messageBoxes.size(), c.cut ? 1u : 0u);
    // One undo step each: the change, then the register.
    Command(ids::kMenuUndo);
    EXPECT_EQ(Cell(0, entries::kTextColumn), "short");

    EXPECT_EQ(SavedAndLoaded(), (std::vector<std::string>{"short"}));
    plat::UserEditUtf8(field, c.pasted);
    Click(ids::kRegister);
    EXPECT_EQ(SavedAndLoaded(), (std::vector<std::string>{"short", stored}));
  }
}

// A CP932 table converted to UTF-8, where its texts grow by half: the question names
// how many would pass 2047 bytes; Cancel keeps everything, OK cuts them at a
// character in the same undo step as the conversion. The save writes the cells as
// they are and they load back the same.
TEST_F(CellLimitTest, AConversionThatMakesTextsLongerAsksAndCutsAtACharacter) {
  UseEncoding("Shift_JIS (CP932)");
  const std::string longText = Repeat("漢", 1023);  // 2046 bytes in CP932, 3069 in UTF-8
  const std::string path = dir.File("long.srt");
  WriteFile(path,
            In("Shift_JIS (CP932)", "1\r\n00:00:01,000 --> 00:00:02,000\r\n" + longText +
                                        "\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\n" + Repeat("漢", 500) +
                                        "\r\n\r\n3\r\n00:00:05,000 --> 00:00:06,000\r\n" + longText + "\r\n\r\n"));
  Command(ids::kMenuDetectEncoding);  // read in the table's encoding
  plat::UserDropFiles(dlg, {path});
  Command(ids::kMenuDetectEncoding);
  ASSERT_EQ(Rows(), 3);
  ASSERT_EQ(Cell(0, entries::kTextColumn), In("Shift_JIS (CP932)", longText));

  const std::string question = "2" + std::string(plat::Lit(" 件の字幕は ")) + "UTF-8" + plat::Lit(" で ") + "2047" +
                               plat::Lit(" バイトを超えます。超えた分を切り捨てて変換しますか？");
  host.AnswerMessageBox(plat::kIdCancel);
  Command(ItemOf("UTF-8"));
  EXPECT_EQ(LastBox().text, question);
  EXPECT_EQ(LastBox().flags, plat::kMbOkCancel | plat::kMbDefCancel);
  EXPECT_EQ(entries::GetTableEncoding(dlg).label, "Shift_JIS (CP932)");
  EXPECT_EQ(Cell(0, entries::kTextColumn), In("Shift_JIS (CP932)", longText));

  host.AnswerMessageBox(plat::kIdOk);
  Command(ItemOf("UTF-8"));
  EXPECT_EQ(entries::GetTableEncoding(dlg).label, "UTF-8");
  EXPECT_EQ(Cell(0, entries::kTextColumn), Repeat("漢", 682));  // 2046 bytes
  EXPECT_EQ(Cell(1, entries::kTextColumn), Repeat("漢", 500));
  EXPECT_EQ(Cell(2, entries::kTextColumn), Repeat("漢", 682));

  // Saved in place: the file holds what the table shows, whole.
  host.messageBoxes.clear();
  Command(ids::kMenuSave);
  EXPECT_EQ(LastBox().text, plat::Lit("保存完了。"));
  const std::string expected = "1\r\n00:00:01,000 --> 00:00:02,000\r\n" + Repeat("漢", 682) +
                               "\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\n" + Repeat("漢", 500) +
                               "\r\n\r\n3\r\n00:00:05,000 --> 00:00:06,000\r\n" + Repeat("漢", 682) + "\r\n\r\n";
  EXPECT_EQ(ReadFile(path), expected);

  // The conversion and its cuts are one step.
  Command(ids::kMenuUndo);
  EXPECT_EQ(entries::GetTableEncoding(dlg).label, "Shift_JIS (CP932)");
  EXPECT_EQ(Cell(0, entries::kTextColumn), In("Shift_JIS (CP932)", longText));
  EXPECT_EQ(Cell(2, entries::kTextColumn), In("Shift_JIS (CP932)", longText));
  Command(ids::kMenuRedo);
  EXPECT_EQ(Cell(2, entries::kTextColumn), Repeat("漢", 682));
}

// A conversion that loses characters and cuts texts says both in one question.
TEST_F(CellLimitTest, AConversionThatLosesCharactersAndCutsTextsSaysBoth) {
  UseEncoding("Shift_JIS (CP932)");
  // ① is none of EUC-JP's; a half-width ｱ is one byte in CP932 and two in EUC-JP.
  ASSERT_TRUE(plat::UserEditUtf8(Item(ids::kText), "①" + Repeat("ｱ", 1100)));
  Click(ids::kRegister);
  const std::string question = "1" + std::string(plat::Lit(" 文字は ")) + "EUC-JP" + plat::Lit(" で表せません。") +
                               "1" + plat::Lit(" 件の字幕は ") + "EUC-JP" + plat::Lit(" で ") + "2047" +
                               plat::Lit(" バイトを超えます。? に置き換え、超えた分を切り捨てて変換しますか？");
  host.AnswerMessageBox(plat::kIdOk);
  Command(ItemOf("EUC-JP"));
  EXPECT_EQ(LastBox().text, question);
  EXPECT_EQ(entries::GetTableEncoding(dlg).label, "EUC-JP");
  EXPECT_EQ(Cell(0, entries::kTextColumn), "?" + In("EUC-JP", Repeat("ｱ", 1023)));  // 2047 bytes
}

// Rows appended from a file in another encoding whose texts grow past 2047 bytes in
// the table's: the question names how many; Cancel loads nothing, OK loads them cut
// at a character as one undo step.
TEST_F(CellLimitTest, AnAppendedFileThatMakesTextsLongerAsksAndCutsAtACharacter) {
  // Windows-1251 holds a Cyrillic letter in one byte; UTF-8 and CP932 in two.
  const std::string russian = Repeat("Привет, как дела? Хорошо. ", 60);  // 1560 bytes in Windows-1251
  const std::string more = dir.File("more.srt");
  WriteFile(more, In("Windows-1251", "1\n00:00:10,000 --> 00:00:11,000\n" + russian +
                                         "\n\n2\n00:00:12,000 --> 00:00:13,000\nплохо\n\n"));
  for (const char* label : kEncodings) {
    SCOPED_TRACE(label);
    UseEncoding(label);
    plat::UserEditUtf8(Item(ids::kText), "first");
    Click(ids::kRegister);
    const std::string full = In(label, russian);
    ASSERT_GT(full.size(), 2047u);

    const std::string question = "1" + std::string(plat::Lit(" 件の字幕は ")) + label + plat::Lit(" で ") + "2047" +
                                 plat::Lit(" バイトを超えます。超えた分を切り捨てて読み込みますか？");
    host.AnswerMessageBox(plat::kIdCancel);
    host.AnswerChooser(more);
    Command(ids::kMenuOpen);
    EXPECT_EQ(LastBox().text, question);
    EXPECT_EQ(LastBox().flags, plat::kMbOkCancel | plat::kMbDefCancel);
    EXPECT_EQ(Rows(), 1);

    host.AnswerMessageBox(plat::kIdOk);
    host.AnswerChooser(more);
    Command(ids::kMenuOpen);
    EXPECT_EQ(LastBox().text, plat::Lit("読み込み完了。"));
    ASSERT_EQ(Rows(), 3);
    const std::string cut = Cell(1, entries::kTextColumn);
    EXPECT_LE(cut.size(), 2047u);
    EXPECT_GT(cut.size(), 2045u);  // only what does not fit
    EXPECT_EQ(full.substr(0, cut.size()), cut);
    EXPECT_TRUE(WholeCharacters(label, cut));
    EXPECT_EQ(Cell(2, entries::kTextColumn), In(label, "плохо"));
    EXPECT_EQ(SavedAndLoaded(), (std::vector<std::string>{"first", cut, In(label, "плохо")}));
  }
  // One undo step: the appended rows go together.
  UseEncoding("UTF-8");
  plat::UserEditUtf8(Item(ids::kText), "first");
  Click(ids::kRegister);
  host.AnswerMessageBox(plat::kIdOk);
  host.AnswerChooser(more);
  Command(ids::kMenuOpen);
  ASSERT_EQ(Rows(), 3);
  Command(ids::kMenuUndo);
  EXPECT_EQ(Rows(), 1);
}

}  // namespace
