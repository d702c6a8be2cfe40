// Subtitle files in any encoding through the main dialog: the encoding found, the
// texts shown as the right characters, saves that keep every byte, rows appended
// from another encoding, conversion, refused characters and the frame-rate entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "encoding/codepage.h"
#include "entries/document.h"
#include "entries/entry_editor.h"
#include "entries/entry_table.h"
#include "entries/table_encoding.h"
#include "formats/microdvd.h"
#include "formats/subrip.h"
#include "subfiles/opening.h"
#include "subfiles/saving.h"
#include "tests/subfiles/support.h"
#include "tests/support/corpus.h"
#include "tests/support/main_fixture.h"

namespace {

namespace fs = std::filesystem;
using subfiles::Encoding;
using subfiles_test::FileBytes;
using subfiles_test::ReadFile;
using subfiles_test::WriteFile;

using subfiles_test::Standard;

// A SubRip file exactly as the writer writes it (CR LF line ends), with kana and kanji whose CP932 second bytes are
// 0x5C (ソ 表 能) and 0x7C (ポ).
const char kJapanese[] =
    "1\r\n00:00:01,000 --> 00:00:03,000\r\nソフトウェアの表示が可能です。\r\n\r\n"
    "2\r\n00:00:04,000 --> 00:00:06,000\r\nポケットに十円玉が入っている。\r\n早く来て！\r\n\r\n"
    "3\r\n00:00:07,000 --> 00:00:09,000\r\nダメだ、もう間に合わない。\r\n\r\n";

class EncodedFilesTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    entries::SettingsOf(dlg).outputFormat = &subfiles::subrip::kFormat;
  }
  // The menu item of an encoding offered (設定 → 文字ｺｰﾄﾞ).
  int ItemOf(const char* label) const {
    const int index = subfiles::FindEncoding(entries::EncodingChoices(), Standard(label));
    EXPECT_GE(index, 0) << label;
    return ids::kMenuEncodingFirst + index;
  }
  plat::Menu Menu() const { return plat::GetMenu(dlg); }
  // Row r's text as the window shows it.
  std::string Shown(int row) const { return plat::ControlTextToUtf8(Table(), Cell(row, 3)); }
  std::string Label() const { return entries::GetTableEncoding(dlg).label; }
  void Load(const std::string& path) { subfiles::LoadSubtitleFile(dlg, path); }
  // Saves the table as SubRip and gives the file's bytes.
  std::string Saved() {
    const std::string path = dir.File("saved.srt");
    subfiles::SaveSubtitleFile(dlg, path);
    EXPECT_EQ(LastBox().text, plat::Lit("保存完了。"));
    return ReadFile(path);
  }
  std::string Msg(const char* text) const { return plat::Lit(text); }
  subfiles_test::TempDir dir;
};

TEST_F(EncodedFilesTest, FilesInTheWritersFormSaveByteForByte) {
  // Each written in its encoding, found from its bytes, shown right, saved unchanged.
  for (const char* label :
       {"Shift_JIS (CP932)", "EUC-JP", "UTF-8", "UTF-8 (BOM)", "UTF-16LE (BOM)", "UTF-16BE (BOM)"}) {
    SCOPED_TRACE(label);
    entries::DeleteAllEntries(dlg);
    const std::string bytes = FileBytes(label, kJapanese);
    WriteFile(dir.File("jp.srt"), bytes);
    Load(dir.File("jp.srt"));
    EXPECT_EQ(LastBox().text, Msg("読み込み完了。"));
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(Label(), label);
    EXPECT_EQ(Shown(0), "ソフトウェアの表示が可能です。");
    EXPECT_EQ(Shown(1), "ポケットに十円玉が入っている。\r\n早く来て！");
    EXPECT_EQ(Saved(), bytes);
  }
  // The CP932 rows hold the file's bytes, the '\' and '|' second bytes as they were.
  entries::DeleteAllEntries(dlg);
  WriteFile(dir.File("jp.srt"), FileBytes("Shift_JIS (CP932)", kJapanese));
  Load(dir.File("jp.srt"));
  EXPECT_EQ(Cell(0, 3).substr(0, 2), "\x83\x5C");  // ソ
  EXPECT_EQ(Cell(1, 3).substr(0, 2), "\x83\x7C");  // ポ
}

TEST_F(EncodedFilesTest, MicroDvdInCp932KeepsBarsInsideCharacters) {
  // ポ ends in 0x7C, the '|' that breaks lines: only a '|' of its own breaks one.
  const std::string bytes = FileBytes("Shift_JIS (CP932)", "{10}{20}ポケット|十円玉\r\n{30}{40}表示です。\r\n");
  WriteFile(dir.File("jp.sub"), bytes);
  entries::SettingsOf(dlg).outputFormat = &subfiles::microdvd::kFormat;
  plat::ComboSetCurSel(Item(ids::kFrameRateList), 5);  // 25: every frame a whole millisecond count
  Load(dir.File("jp.sub"));
  ASSERT_EQ(Rows(), 2);
  EXPECT_EQ(Label(), "Shift_JIS (CP932)");
  EXPECT_EQ(Shown(0), "ポケット\r\n十円玉");
  EXPECT_EQ(Saved(), bytes);
}

TEST_F(EncodedFilesTest, AppendedFileIsConvertedAndTheReplacementsCounted) {
  WriteFile(dir.File("jp.srt"), FileBytes("Shift_JIS (CP932)", kJapanese));
  Load(dir.File("jp.srt"));
  ASSERT_EQ(Label(), "Shift_JIS (CP932)");
  WriteFile(dir.File("more.srt"),
            "1\n00:00:10,000 --> 00:00:11,000\nこんにちは 한글 é 😀\n\n"
            "2\n00:00:12,000 --> 00:00:13,000\nplain\n\n");
  Load(dir.File("more.srt"));
  EXPECT_EQ(LastBox().text, Msg("読み込み完了。") + "\n4" + Msg(" 文字を ? に置き換えました。"));
  EXPECT_EQ(LastBox().caption, Msg("ﾒｯｾｰｼﾞ"));
  ASSERT_EQ(Rows(), 5);
  EXPECT_EQ(Label(), "Shift_JIS (CP932)");  // the table keeps its encoding
  EXPECT_EQ(Shown(3), "こんにちは ?? ? ?");
  EXPECT_EQ(Cell(3, 3).substr(0, 2), "\x82\xB1");  // こ in CP932
  EXPECT_EQ(Shown(4), "plain");
  // Nothing to replace: no second line.
  Load(dir.File("jp.srt"));
  EXPECT_EQ(LastBox().text, Msg("読み込み完了。"));
}

TEST_F(EncodedFilesTest, MenuOffersTheEncodingsAndMarksTheTables) {
  // At start: detection on, the system code page checked, every choice named.
  EXPECT_TRUE(plat::IsMenuItemChecked(Menu(), ids::kMenuDetectEncoding));
  const auto& choices = entries::EncodingChoices();
  ASSERT_GE(choices.size(), 22u);
  ASSERT_LE(choices.size(), static_cast<std::size_t>(ids::kMenuEncodingSlots));
  // A system code page outside the list is offered after it, named as it is.
  if (subfiles::FindEncoding(subfiles::StandardEncodings(), entries::SystemEncoding()) < 0) {
    EXPECT_EQ(choices.back().label, plat::CodePageName());
  }
  for (int i = 0; i < ids::kMenuEncodingSlots; ++i) {
    const int id = ids::kMenuEncodingFirst + i;
    const bool offered = i < static_cast<int>(choices.size());
    EXPECT_EQ(plat::MenuItemText(Menu(), id), offered ? choices[static_cast<std::size_t>(i)].label : "") << i;
    EXPECT_EQ(plat::IsMenuItemChecked(Menu(), id),
              offered && subfiles::SameEncoding(choices[static_cast<std::size_t>(i)], entries::SystemEncoding()))
        << i;
  }
  // A load into the empty table moves the mark to the file's encoding.
  WriteFile(dir.File("jp.srt"), FileBytes("Shift_JIS (CP932)", kJapanese));
  Load(dir.File("jp.srt"));
  for (int i = 0; i < static_cast<int>(choices.size()); ++i) {
    EXPECT_EQ(plat::IsMenuItemChecked(Menu(), ids::kMenuEncodingFirst + i),
              ids::kMenuEncodingFirst + i == ItemOf("Shift_JIS (CP932)"))
        << i;
  }
  // The detection item toggles.
  Command(ids::kMenuDetectEncoding);
  EXPECT_FALSE(plat::IsMenuItemChecked(Menu(), ids::kMenuDetectEncoding));
  EXPECT_FALSE(entries::SettingsOf(dlg).detectEncoding);
  Command(ids::kMenuDetectEncoding);
  EXPECT_TRUE(entries::SettingsOf(dlg).detectEncoding);
}

TEST_F(EncodedFilesTest, ConversionKeepsTheCharactersAndMarksTheTableUnsaved) {
  const std::string sjis = FileBytes("Shift_JIS (CP932)", kJapanese);
  WriteFile(dir.File("jp.srt"), sjis);
  Load(dir.File("jp.srt"));
  ASSERT_FALSE(entries::HasUnsavedChanges(dlg));
  host.messageBoxes.clear();
  EXPECT_EQ(Command(ItemOf("UTF-8")), plat::kTrue);
  EXPECT_TRUE(host.messageBoxes.empty());  // every character held: nothing to ask
  EXPECT_EQ(Label(), "UTF-8");
  EXPECT_TRUE(plat::IsMenuItemChecked(Menu(), ItemOf("UTF-8")));
  EXPECT_FALSE(plat::IsMenuItemChecked(Menu(), ItemOf("Shift_JIS (CP932)")));
  EXPECT_EQ(Cell(0, 3), "ソフトウェアの表示が可能です。");
  EXPECT_TRUE(entries::HasUnsavedChanges(dlg));
  EXPECT_EQ(Saved(), kJapanese);
  // The same bytes in another form: a byte order mark, UTF-16.
  Command(ItemOf("UTF-16LE (BOM)"));
  EXPECT_EQ(Saved(), FileBytes("UTF-16LE (BOM)", kJapanese));
  Command(ItemOf("Shift_JIS (CP932)"));
  EXPECT_EQ(Saved(), sjis);

  // Into an encoding without kana: asked first, with the count; Cancel (the
  // default) changes nothing.
  const std::string question =
      "48" + Msg(" 文字は ") + "Windows-1252" + Msg(" で表せません。? に置き換えて変換しますか？");
  host.AnswerMessageBox(plat::kIdCancel);
  Command(ItemOf("Windows-1252"));
  EXPECT_EQ(LastBox().text, question);
  EXPECT_EQ(LastBox().caption, Msg("ﾒｯｾｰｼﾞ"));
  EXPECT_EQ(LastBox().flags, plat::kMbOkCancel | plat::kMbDefCancel);
  EXPECT_EQ(Label(), "Shift_JIS (CP932)");
  EXPECT_TRUE(plat::IsMenuItemChecked(Menu(), ItemOf("Shift_JIS (CP932)")));
  EXPECT_FALSE(plat::IsMenuItemChecked(Menu(), ItemOf("Windows-1252")));
  EXPECT_EQ(Saved(), sjis);
  // OK: the characters become '?'.
  host.AnswerMessageBox(plat::kIdOk);
  Command(ItemOf("Windows-1252"));
  EXPECT_EQ(Label(), "Windows-1252");
  EXPECT_EQ(Cell(0, 3), std::string(15, '?'));

  // Each conversion is one undo step: the texts, the encoding and its mark come
  // back together; undone to the table last saved, nothing is unsaved.
  const struct {
    const char* label;
    bool unsaved;
  } back[] = {{"Shift_JIS (CP932)", false}, {"UTF-16LE (BOM)", true}, {"UTF-8", true}, {"Shift_JIS (CP932)", true}};
  for (const auto& b : back) {
    SCOPED_TRACE(b.label);
    Command(ids::kMenuUndo);
    EXPECT_EQ(Label(), b.label);
    EXPECT_TRUE(plat::IsMenuItemChecked(Menu(), ItemOf(b.label)));
    EXPECT_EQ(entries::HasUnsavedChanges(dlg), b.unsaved);
  }
  EXPECT_EQ(Saved(), sjis);
  Command(ids::kMenuRedo);
  EXPECT_EQ(Label(), "UTF-8");
  EXPECT_EQ(Cell(0, 3), "ソフトウェアの表示が可能です。");
}

TEST_F(EncodedFilesTest, TextFieldKeepsWhatItShowsWhenTheEncodingChanges) {
  // Japanese in the field of a UTF-8 table; a Windows-1251 file loaded into the
  // emptied table: the field still shows the Japanese, which 登録 refuses.
  plat::Window field = Item(ids::kText);
  ASSERT_TRUE(plat::UserEditUtf8(field, "字幕"));
  entries::SetTableEncoding(dlg, Standard("UTF-8"));
  WriteFile(dir.File("ru.srt"),
            FileBytes("Windows-1251", "1\n00:00:01,000 --> 00:00:02,000\nПривет, как дела? Хорошо.\n\n"));
  Load(dir.File("ru.srt"));
  ASSERT_EQ(Label(), "Windows-1251");
  EXPECT_EQ(plat::EditTextUtf8(field), "字幕");
  EXPECT_EQ(plat::UnheldCharacters(field), 2u);
  Command(ids::kRegister);
  EXPECT_EQ(Rows(), 1);
  // Text the new encoding holds is converted with it.
  plat::UserEditUtf8(field, "да");
  Command(ItemOf("UTF-8"));
  EXPECT_EQ(Text(ids::kText), "да");
}

TEST_F(EncodedFilesTest, TypedCharactersTheEncodingCannotHoldAreRefused) {
  WriteFile(dir.File("jp.srt"), FileBytes("Shift_JIS (CP932)", kJapanese));
  Load(dir.File("jp.srt"));
  plat::Window field = Item(ids::kText);
  ASSERT_TRUE(plat::UserEditUtf8(field, "한글 é 😀"));
  EXPECT_EQ(plat::UnheldCharacters(field), 4u);
  const std::string refusal = Msg("入力された文字の一部は ") + "Shift_JIS (CP932)" + Msg(" で表せません。");
  for (int command : {ids::kRegister, ids::kChange}) {
    SCOPED_TRACE(command);
    SelectRows({0});
    plat::UserEditUtf8(field, "한글 é 😀");
    host.messageBoxes.clear();
    Command(command);
    EXPECT_EQ(LastBox().text, refusal);
    EXPECT_EQ(LastBox().caption, Msg("ﾒｯｾｰｼﾞ"));
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Shown(0), "ソフトウェアの表示が可能です。");
    EXPECT_EQ(plat::EditTextUtf8(field), "한글 é 😀");  // kept as typed
  }
  // Converted to UTF-8, the typed text is held and taken.
  Command(ItemOf("UTF-8"));
  EXPECT_EQ(plat::UnheldCharacters(field), 0u);
  EXPECT_EQ(Text(ids::kText), "한글 é 😀");
  host.messageBoxes.clear();
  Command(ids::kRegister);
  EXPECT_TRUE(host.messageBoxes.empty());
  ASSERT_EQ(Rows(), 4);
  EXPECT_EQ(Cell(3, 3), "한글 é 😀");
  // What the encoding holds is taken at once.
  plat::UserEditUtf8(field, "ok");
  Command(ids::kRegister);
  EXPECT_EQ(Rows(), 5);
}

TEST_F(EncodedFilesTest, DetectionOffReadsEveryFileInTheTablesEncoding) {
  WriteFile(dir.File("jp.srt"), FileBytes("Shift_JIS (CP932)", kJapanese));
  Load(dir.File("jp.srt"));
  entries::DeleteAllEntries(dlg);
  Command(ids::kMenuDetectEncoding);
  ASSERT_FALSE(entries::SettingsOf(dlg).detectEncoding);
  // UTF-8 bytes taken as CP932: kept as they are, the table still CP932.
  WriteFile(dir.File("utf8.srt"), kJapanese);
  Load(dir.File("utf8.srt"));
  ASSERT_EQ(Rows(), 3);
  EXPECT_EQ(Label(), "Shift_JIS (CP932)");
  EXPECT_EQ(Cell(0, 3), "ソフトウェアの表示が可能です。");
  EXPECT_NE(Shown(0), "ソフトウェアの表示が可能です。");
  EXPECT_EQ(Saved(), kJapanese);
  // A byte order mark of another encoding is no mark of this one: not SubRip.
  entries::DeleteAllEntries(dlg);
  WriteFile(dir.File("bom.srt"), FileBytes("UTF-8 (BOM)", kJapanese));
  Load(dir.File("bom.srt"));
  EXPECT_EQ(LastBox().text, Msg("非対応ﾌｫｰﾏｯﾄです。"));
}

// A table in an encoding that iconv does not know (a code page named wrong): texts
// cannot be converted into it, so converting the table asks first, and a file
// appended to it has its characters replaced and counted, never taken in as bytes
// of another encoding.
TEST_F(EncodedFilesTest, AnEncodingIconvDoesNotKnowReplacesAndSaysSo) {
  WriteFile(dir.File("jp.srt"), kJapanese);
  Load(dir.File("jp.srt"));
  ASSERT_EQ(Label(), "UTF-8");
  const Encoding unknown = subfiles::EncodingOfCharset("NO-SUCH-CODEPAGE");
  const std::string question =
      "48" + Msg(" 文字は ") + "NO-SUCH-CODEPAGE" + Msg(" で表せません。? に置き換えて変換しますか？");
  host.AnswerMessageBox(plat::kIdCancel);
  entries::ChooseTableEncoding(dlg, unknown);
  EXPECT_EQ(LastBox().text, question);
  EXPECT_EQ(Label(), "UTF-8");
  EXPECT_EQ(Cell(0, 3), "ソフトウェアの表示が可能です。");
  host.AnswerMessageBox(plat::kIdOk);
  entries::ChooseTableEncoding(dlg, unknown);
  EXPECT_EQ(Label(), "NO-SUCH-CODEPAGE");
  EXPECT_EQ(Cell(0, 3), std::string(15, '?'));

  WriteFile(dir.File("more.srt"), "1\n00:00:10,000 --> 00:00:11,000\nこんにちは, hello\n\n");
  Load(dir.File("more.srt"));
  EXPECT_EQ(LastBox().text, Msg("読み込み完了。") + "\n5" + Msg(" 文字を ? に置き換えました。"));
  ASSERT_EQ(Rows(), 4);
  EXPECT_EQ(Cell(3, 3), "?????, hello");
  // A plain ASCII file is in it as in any other: nothing to say.
  WriteFile(dir.File("ascii.srt"), "1\n00:00:12,000 --> 00:00:13,000\nhello\n\n");
  Load(dir.File("ascii.srt"));
  EXPECT_EQ(LastBox().text, Msg("読み込み完了。"));
  ASSERT_EQ(Rows(), 5);
}

TEST_F(EncodedFilesTest, FrameRateEntrySelectsItsRate) {
  struct Case {
    const char* first;
    const char* selected;
  };
  const std::vector<Case> cases = {
      {"{1}{1}23.976", "23.976"},     {"{1}{1}25", "25"},       {"{1}{1}29.970", "29.97"},
      {"{1}{1}59.94", "59.94"},       {"{1}{1}12.5", "29.971"},  // not in the list: the list's own choice
      {"{1}{1}23.976 fps", "29.971"}, {"{2}{2}25", "29.971"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    entries::DeleteAllEntries(dlg);
    plat::ComboSetCurSel(Item(ids::kFrameRateList), 7);
    const std::string bytes = std::string(c.first) + "\r\n{50}{100}Hello\r\n";
    WriteFile(dir.File("rate.sub"), bytes);
    Load(dir.File("rate.sub"));
    EXPECT_EQ(Text(ids::kFrameRateList), c.selected);
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Cell(0, 3), std::string(c.first).substr(6));  // the entry stays a row
  }
  // Read at that rate, it saves back unchanged.
  entries::DeleteAllEntries(dlg);
  const std::string bytes = "{1}{1}25\r\n{50}{100}Hello\r\n";
  WriteFile(dir.File("rate.sub"), bytes);
  Load(dir.File("rate.sub"));
  EXPECT_EQ(Cell(1, 1), "00:00:02.000");
  entries::SettingsOf(dlg).outputFormat = &subfiles::microdvd::kFormat;
  EXPECT_EQ(Saved(), bytes);
}

// ---- Legacy code pages -----------------------------------------------------------

// A file in a single-byte code page of Windows or DOS, three texts as its bytes and
// as the characters they are; some are named by the detector as an encoding outside
// the list (ISO-8859-7, -9 and -13 for the Windows files of their scripts, Windows-1250
// for the ISO-8859-2 file).
struct LegacyFile {
  const char* name;
  const char* label;  // the table's encoding after the load
  std::vector<std::string> bytes;
  std::vector<std::string> utf8;
};

// A SubRip file of the texts exactly as the writer writes it.
std::string SubRipOf(const std::vector<std::string>& texts) {
  std::string file;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    file += n + "\r\n00:00:0" + n + ",000 --> 00:00:0" + n + ",500\r\n" + texts[i] + "\r\n\r\n";
  }
  return file;
}

const std::vector<LegacyFile>& LegacyFiles() {
  static const std::vector<LegacyFile> files = {
      {"Windows-1252",
       "Windows-1252",
       {"You\x92re late, Fran\xE7ois.", "Caf\xE9 cr\xE8me \x96 s\x92il vous pla\xEEt", "\x93Non\x94, dit-il."},
       {"You’re late, François.", "Café crème – s’il vous plaît", "“Non”, dit-il."}},
      // So short that the detector names ISO-8859-3.
      {"Windows-1252, one name", "Windows-1252", {"Fran\xE7ois"}, {"François"}},
      {"ISO-8859-2",
       "ISO-8859-2",
       {"Za\xBF\xF3\xB3\xE6 g\xEA\xB6l\xB1 ja\xBC\xF1", "P\xF8\xEDli\xB9 \xBElu\xBBou\xE8k\xFD k\xF9\xF2",
        "\xA3\xF3"
        "d\xBC, \xA6l\xB1sk"},
       {"Zażółć gęślą jaźń", "Příliš žluťoučký kůň", "Łódź, Śląsk"}},
      {"ISO-8859-8",
       "Windows-1255",
       {"\xF9\xEC\xE5\xED, \xEE\xE4 \xF9\xEC\xE5\xEE\xEA?", "\xE0\xF0\xE9 \xE1\xF1\xE3\xF8, \xFA\xE5\xE3\xE4.",
        "\xE1\xE5\xE0 \xF0\xEC\xEA"},
       {"שלום, מה שלומך?", "אני בסדר, תודה.", "בוא נלך"}},
      {"IBM866",
       "IBM866",
       {"\x8F\xE0\xA8\xA2\xA5\xE2, \xAA\xA0\xAA \xA4\xA5\xAB\xA0?", "\x84\xA0, \xA2\xEB\xAF\xA5\xA9 \xE7\xA0\xEE.",
        "\x8F\xAE\xA9\xA4\xF1\xAC \xA4\xAE\xAC\xAE\xA9"},
       {"Привет, как дела?", "Да, выпей чаю.", "Пойдём домой"}},
      {"Windows-1253",
       "Windows-1253",
       {"\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1, \xF4\xE9 \xEA\xDC\xED\xE5\xE9\xF2;",
        "\xC5\xDF\xEC\xE1\xE9 \xEA\xE1\xEB\xDC, \xE5\xF5\xF7\xE1\xF1\xE9\xF3\xF4\xFE.",
        "\xD0\xDC\xEC\xE5 \xF3\xF0\xDF\xF4\xE9"},
       {"Καλημέρα, τι κάνεις;", "Είμαι καλά, ευχαριστώ.", "Πάμε σπίτι"}},
      {"Windows-1254",
       "Windows-1254",
       {"G\xFCnayd\xFDn, nas\xFDls\xFDn?", "\xDEimdi eve gidiyoruz.", "I\xFE\xFDklar\xFD kapat"},
       {"Günaydın, nasılsın?", "Şimdi eve gidiyoruz.", "Işıkları kapat"}},
      {"Windows-1256",
       "Windows-1256",
       {"\xE3\xD1\xCD\xC8\xC7\xA1 \xDF\xED\xDD \xCD\xC7\xE1\xDF\xBF",
        "\xC3\xE4\xC7 \xC8\xCE\xED\xD1\xA1 \xD4\xDF\xD1\xC7.", "\xE5\xED\xC7 \xE4\xD0\xE5\xC8"},
       {"مرحبا، كيف حالك؟", "أنا بخير، شكرا.", "هيا نذهب"}},
      {"Windows-1257",
       "Windows-1257",
       {"Labas rytas, a\xE8i\xFB.", "\xCBjome \xE1 parduotuv\xE6.", "M\xFBs\xF8 \xF0uo"},
       {"Labas rytas, ačiū.", "Ėjome į parduotuvę.", "Mūsų šuo"}},
  };
  return files;
}

TEST_F(EncodedFilesTest, LegacyFilesShowTheirCharactersAndAnEditKeepsEveryOtherByte) {
  plat::Window field = Item(ids::kText);
  for (const LegacyFile& f : LegacyFiles()) {
    SCOPED_TRACE(f.name);
    entries::DeleteAllEntries(dlg);
    const std::string bytes = SubRipOf(f.bytes);
    WriteFile(dir.File("legacy.srt"), bytes);
    Load(dir.File("legacy.srt"));
    EXPECT_EQ(LastBox().text, Msg("読み込み完了。"));
    ASSERT_EQ(Rows(), static_cast<int>(f.bytes.size()));
    EXPECT_EQ(Label(), f.label);
    EXPECT_TRUE(plat::IsMenuItemChecked(Menu(), ItemOf(f.label)));
    for (int r = 0; r < Rows(); ++r) EXPECT_EQ(Shown(r), f.utf8[static_cast<std::size_t>(r)]) << r;
    // The author adds a word to the last row's text as shown: its other characters,
    // and every other row, keep their bytes.
    const int last = Rows() - 1;
    plat::UserClickRow(Table(), last, false, false);
    ASSERT_EQ(plat::EditTextUtf8(field), f.utf8.back());
    ASSERT_TRUE(plat::UserEditUtf8(field, f.utf8.back() + " ok"));
    host.messageBoxes.clear();
    Command(ids::kChange);
    EXPECT_TRUE(host.messageBoxes.empty());
    std::vector<std::string> edited = f.bytes;
    edited.back() += " ok";
    EXPECT_EQ(Saved(), SubRipOf(edited));
    // Converted to UTF-8 from the menu, every character comes along: nothing to ask.
    host.messageBoxes.clear();
    Command(ItemOf("UTF-8"));
    EXPECT_TRUE(host.messageBoxes.empty());
    std::vector<std::string> utf8 = f.utf8;
    utf8.back() += " ok";
    for (int r = 0; r < Rows(); ++r) EXPECT_EQ(Cell(r, 3), utf8[static_cast<std::size_t>(r)]) << r;
  }
}

// Bytes that no encoding the detector could name holds (nor UTF-8, nor the table's):
// each byte is kept as a character of its own, ISO-8859-1, and the message says so;
// an edit of the row keeps the bytes the author did not touch.
TEST_F(EncodedFilesTest, BytesNothingFitsAreKeptAsTheyAreAndTheAssumptionIsSaid) {
  const std::vector<std::string> texts = {"\xFF\xFE\xFD\x81\x8D\x90", "plain"};
  const std::string bytes = SubRipOf(texts);
  for (const char* table : {"UTF-8", "Shift_JIS (CP932)"}) {
    SCOPED_TRACE(table);
    entries::DeleteAllEntries(dlg);
    entries::SetTableEncoding(dlg, Standard(table));
    WriteFile(dir.File("odd.srt"), bytes);
    Load(dir.File("odd.srt"));
    EXPECT_EQ(LastBox().text, Msg("読み込み完了。") + "\n" + Msg("文字コードを判別できないため、") + "ISO-8859-1" +
                                  Msg(" として読み込みました。"));
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Label(), "ISO-8859-1");
    EXPECT_EQ(Shown(0), "ÿþý\u0081\u008D\u0090");
    plat::UserClickRow(Table(), 0, false, false);
    ASSERT_EQ(plat::EditTextUtf8(Item(ids::kText)), Shown(0));
    // (Appended piece by piece: GCC 12 at -O3 warns falsely of overlapping copies
    // when a literal is put before a string.)
    std::string typed = "<";
    typed += Shown(0);
    ASSERT_TRUE(plat::UserEditUtf8(Item(ids::kText), typed));
    Command(ids::kChange);
    std::string kept = "<";
    kept += texts[0];
    EXPECT_EQ(Saved(), SubRipOf({kept, texts[1]}));
  }
}

// The characters a load or a conversion replaces are all counted: those that come
// out as look-alikes in CP932 and EUC-JP, and the unpaired surrogates of a UTF-16
// file.
TEST_F(EncodedFilesTest, LookAlikesAndBrokenUtf16AreCountedWithTheReplacedCharacters) {
  // A UTF-8 file appended to a CP932 table: ¥ and 〜 are none of CP932's.
  WriteFile(dir.File("jp.srt"), FileBytes("Shift_JIS (CP932)", kJapanese));
  Load(dir.File("jp.srt"));
  ASSERT_EQ(Label(), "Shift_JIS (CP932)");
  WriteFile(dir.File("yen.srt"), "1\n00:00:10,000 --> 00:00:11,000\n¥100〜200 ‾ です\n\n");
  Load(dir.File("yen.srt"));
  EXPECT_EQ(LastBox().text, Msg("読み込み完了。") + "\n3" + Msg(" 文字を ? に置き換えました。"));
  ASSERT_EQ(Rows(), 4);
  EXPECT_EQ(Shown(3), "?100?200 ? です");
  // The same text in a UTF-8 table, converted from the menu to EUC-JP: ¥ and ‾
  // are asked about and counted.
  entries::DeleteAllEntries(dlg);
  Load(dir.File("yen.srt"));
  ASSERT_EQ(Label(), "UTF-8");
  host.AnswerMessageBox(plat::kIdOk);
  Command(ItemOf("EUC-JP"));
  std::string question = "2";
  question += Msg(" 文字は ") + "EUC-JP" + Msg(" で表せません。? に置き換えて変換しますか？");
  EXPECT_EQ(LastBox().text, question);
  EXPECT_EQ(Label(), "EUC-JP");
  EXPECT_EQ(Shown(0), "?100〜200 ? です");
  // A UTF-16 file with a lone high and a lone low surrogate.
  std::string utf16 = "\xFF\xFE" + subfiles::EncodeUtf16("1\r\n00:00:01,000 --> 00:00:02,000\r\na", false);
  utf16 += std::string(
      "\x00\xD8"
      "b\0"
      "\x00\xDC",
      6);
  utf16 += subfiles::EncodeUtf16("c\r\n\r\n", false);
  WriteFile(dir.File("u16.srt"), utf16);
  entries::DeleteAllEntries(dlg);
  Load(dir.File("u16.srt"));
  EXPECT_EQ(LastBox().text, Msg("読み込み完了。") + "\n2" + Msg(" 文字を ? に置き換えました。"));
  EXPECT_EQ(Label(), "UTF-16LE (BOM)");
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Cell(0, 3), "a?b?c");
}

// A file without a mark whose bytes do not tell (plain ASCII) takes the table's
// encoding without its mark: saved in place it stays without one.
TEST_F(EncodedFilesTest, APlainFileAfterAMarkedOneStaysWithoutAMark) {
  for (const char* marked : {"UTF-8 (BOM)", "UTF-16LE (BOM)"}) {
    SCOPED_TRACE(marked);
    entries::DeleteAllEntries(dlg);
    WriteFile(dir.File("marked.srt"), FileBytes(marked, kJapanese));
    Load(dir.File("marked.srt"));
    ASSERT_EQ(Label(), marked);
    entries::DeleteAllEntries(dlg);
    const std::string plain = "1\r\n00:00:01,000 --> 00:00:02,000\r\nplain\r\n\r\n";
    WriteFile(dir.File("plain.srt"), plain);
    Load(dir.File("plain.srt"));
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Label(), "UTF-8");
    EXPECT_EQ(Saved(), plain);
  }
}

// ---- The corpus ------------------------------------------------------------------

TEST_F(EncodedFilesTest, CorpusFilesShowTheirCharacters) {
  if (std::string why = test_support::MissingCorpus(); !why.empty()) GTEST_SKIP() << why;
  const fs::path corpus = test_support::CorpusDir();
  struct Case {
    const char* file;
    const char* label;
    int row;
    const char* text;  // UTF-8
  };
  const std::vector<Case> cases = {
      {"win1250.srt", "Windows-1250", 1, "Đino!"},
      {"win1251.srt", "Windows-1251", 1, "Г О Р Ш Т А К   3\r\n<i>Из зоре времена долазимо,</i>"},
      {"win1252-crlf-idx0.srt", "Windows-1252", 1, "CE FILM RELATE DES ÉVÉNEMENTS\r\nQUI ONT EXISTÉ."},
      {"lalaland-crlf.srt", "Windows-1252", 2, "Temperature is 84°F\r\nfor downtown Los Angeles."},
      {"gbk-nofinal.srt", "GB18030", 0, "这是中文"},
      {"manofsteel.srt", "UTF-8", 59, "“just as you said it would."},
      {"hungergames-vi-crlf.srt", "UTF-8", 1, "Hãy bắt đầu đơn giản thôi,"},
      {"bom-utf8.srt", "UTF-8 (BOM)", 0, "About 2 months ago I found myself on\r\nthe comment section of YouTube"},
      {"bom-crlf-tags.srt", "UTF-8 (BOM)", 4, "This should be an E with an accent: È\r\n日本語"},
      {"utf16le-bom.srt", "UTF-16LE (BOM)", 0,
       "About 2 months ago I found myself on\r\nthe comment section of YouTube"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    entries::DeleteAllEntries(dlg);
    Load((corpus / c.file).string());
    EXPECT_EQ(Label(), c.label);
    ASSERT_GT(Rows(), c.row);
    EXPECT_EQ(Shown(c.row).substr(0, std::string(c.text).size()), c.text);
    // Saved and read back, every text keeps its bytes.
    std::vector<std::string> texts;
    for (int r = 0; r < Rows(); ++r) texts.push_back(Cell(r, 3));
    const std::string saved = dir.File("saved.srt");
    subfiles::SaveSubtitleFile(dlg, saved);
    EXPECT_EQ(ReadFile(saved).substr(0, subfiles::ByteOrderMark(entries::GetTableEncoding(dlg).form).size()),
              subfiles::ByteOrderMark(entries::GetTableEncoding(dlg).form));
    entries::DeleteAllEntries(dlg);
    Load(saved);
    EXPECT_EQ(Label(), c.label);
    std::vector<std::string> back;
    for (int r = 0; r < Rows(); ++r) back.push_back(Cell(r, 3));
    EXPECT_EQ(back, texts);
  }
  // Numbered from 421, its first timing line going on after the end time: SubRip,
  // every block read, the note after the end time named.
  entries::DeleteAllEntries(dlg);
  Load((corpus / "monsters-crlf-idx421.srt").string());
  EXPECT_EQ(Rows(), 3);
  EXPECT_EQ(LastBox().text, Msg("読み込み完了。\n1 個の字幕の時間の後ろの指定（X1: など）は読み込んでいません"));
  EXPECT_EQ(Label(), "UTF-8");
  // The frame-rate entry of a real file.
  entries::DeleteAllEntries(dlg);
  Load((corpus / "autosubs-fps.sub").string());
  EXPECT_EQ(Text(ids::kFrameRateList), "23.976");
}

}  // namespace
