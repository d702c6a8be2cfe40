// Text encodings: detection on crafted bytes and on the corpus, character rules,
// conversion with its count of replaced characters, and UTF-16.
#include "encoding/encoding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/subfiles/support.h"
#include "tests/support/corpus.h"

namespace {

using subfiles::CharRules;
using subfiles::Encoding;

using subfiles_test::Standard;

std::string Label(const std::optional<Encoding>& e) { return e ? e->label : "(none)"; }

// A short Japanese SubRip file, with kana and kanji whose CP932 second bytes are
// 0x5C (ソ 表 能) and 0x7C (ポ).
const char kJapaneseSrt[] =
    "1\n00:00:01,000 --> 00:00:03,000\nソフトウェアの表示が可能です。\n\n"
    "2\n00:00:04,000 --> 00:00:06,000\nポケットに十円玉が入っている。\n\n"
    "3\n00:00:07,000 --> 00:00:09,000\nダメだ、もう間に合わない！\n早く来て。\n\n";

// Short SubRip files in the languages of single-byte code pages.
const char kCzechSrt[] =
    "1\n00:00:01,000 --> 00:00:03,000\nPříliš žluťoučký kůň úpěl ďábelské ódy.\n\n"
    "2\n00:00:04,000 --> 00:00:06,000\nZażółć gęślą jaźń, powiedział Łukasz.\n\n";
const char kHebrewSrt[] =
    "1\n00:00:01,000 --> 00:00:03,000\nשלום, מה שלומך היום?\n\n"
    "2\n00:00:04,000 --> 00:00:06,000\nאני בסדר, תודה רבה. ואתה?\n\n";
const char kRussianSrt[] =
    "1\n00:00:01,000 --> 00:00:03,000\nПривет, как дела? Всё хорошо.\n\n"
    "2\n00:00:04,000 --> 00:00:06,000\nСъешь же ещё этих мягких французских булок.\n\n";
const char kGreekSrt[] =
    "1\n00:00:01,000 --> 00:00:03,000\nΚαλημέρα, τι κάνεις σήμερα;\n\n"
    "2\n00:00:04,000 --> 00:00:06,000\nΕίμαι καλά, ευχαριστώ πολύ.\n\n";
const char kTurkishSrt[] =
    "1\n00:00:01,000 --> 00:00:03,000\nGünaydın, nasılsın? Çok güzel bir gün.\n\n"
    "2\n00:00:04,000 --> 00:00:06,000\nŞimdi eve gidiyoruz, ağabeyim bekliyor.\n\n";
const char kArabicSrt[] =
    "1\n00:00:01,000 --> 00:00:03,000\nمرحبا، كيف حالك اليوم؟\n\n"
    "2\n00:00:04,000 --> 00:00:06,000\nأنا بخير، شكرا جزيلا. وأنت؟\n\n";
const char kLithuanianSrt[] =
    "1\n00:00:01,000 --> 00:00:03,000\nLabas rytas, kaip sekasi? Ačiū, gerai.\n\n"
    "2\n00:00:04,000 --> 00:00:06,000\nĖjome į parduotuvę, ten buvo šalta žiema.\n\n";

// UTF-8 text in a charset outside the list, every character held.
std::string InCharset(const std::string& utf8, const char* charset) {
  std::size_t replaced = 0;
  std::string bytes = subfiles::ConvertText(utf8, Standard("UTF-8"), subfiles::EncodingOfCharset(charset), &replaced);
  EXPECT_EQ(replaced, 0u) << charset;
  return bytes;
}

std::string InEncoding(const std::string& utf8, const char* label) {
  std::size_t replaced = 0;
  std::string bytes = subfiles::ConvertText(utf8, Standard("UTF-8"), Standard(label), &replaced);
  EXPECT_EQ(replaced, 0u) << label;
  return bytes;
}

TEST(Encodings, MenuListAndNames) {
  std::vector<std::string> labels;
  for (const Encoding& e : subfiles::StandardEncodings()) labels.push_back(e.label);
  EXPECT_EQ(labels,
            (std::vector<std::string>{
                "UTF-8",        "UTF-8 (BOM)",  "UTF-16LE (BOM)", "UTF-16BE (BOM)", "Shift_JIS (CP932)", "EUC-JP",
                "GB18030",      "Big5",         "EUC-KR",         "Windows-1250",   "ISO-8859-2",        "Windows-1251",
                "KOI8-R",       "IBM866",       "Windows-1252",   "ISO-8859-1",     "ISO-8859-15",       "Windows-1253",
                "Windows-1254", "Windows-1255", "Windows-1256",   "Windows-1257"}));
  const std::vector<std::pair<const char*, const char*>> names = {
      {"UTF-8", "UTF-8"},
      {"utf8", "UTF-8"},
      {"CP932", "Shift_JIS (CP932)"},
      {"SHIFT_JIS", "Shift_JIS (CP932)"},
      {"sjis", "Shift_JIS (CP932)"},
      {"EUC-JP", "EUC-JP"},
      {"GBK", "GB18030"},
      {"GB2312", "GB18030"},
      {"BIG5", "Big5"},
      {"EUC-KR", "EUC-KR"},
      {"WINDOWS-1250", "Windows-1250"},
      {"CP1251", "Windows-1251"},
      {"ISO-8859-1", "ISO-8859-1"},
      {"latin1", "ISO-8859-1"},
      {"ISO-8859-15", "ISO-8859-15"},
      {"KOI8-R", "KOI8-R"},
      {"ISO-8859-2", "ISO-8859-2"},
      {"CP866", "IBM866"},
      {"WINDOWS-1253", "Windows-1253"},
      {"CP1254", "Windows-1254"},
      {"WINDOWS-1255", "Windows-1255"},
      {"CP1256", "Windows-1256"},
      {"WINDOWS-1257", "Windows-1257"},
  };
  for (const auto& [name, label] : names) EXPECT_EQ(subfiles::EncodingOfCharset(name).label, label) << name;
  // A code page outside the list becomes an item of its own, named as it is.
  const Encoding cyrillic = subfiles::EncodingOfCharset("ISO-8859-5");
  EXPECT_EQ(cyrillic.label, "ISO-8859-5");
  EXPECT_EQ(cyrillic.charset, "ISO-8859-5");
  EXPECT_EQ(subfiles::FindEncoding(subfiles::StandardEncodings(), cyrillic), -1);
}

TEST(Encodings, OnlyCharsetsThatKeepAsciiCanBeHeld) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"UTF-8", true},        {"CP932", true},        {"EUC-JP", true},      {"GB18030", true},
      {"CP1253", true},       {"KOI8-R", true},       {"CP950", true},       {"CP949", true},
      {"ISO-2022-JP", false}, {"ISO-2022-KR", false}, {"HZ-GB-2312", false}, {"UTF-7", false},
      {"UTF-16", false},      {"UTF-32", false},      {"IBM037", false},     {"NO-SUCH-CODEPAGE", false},
  };
  for (const auto& [charset, keeps] : cases) EXPECT_EQ(subfiles::KeepsAscii(charset), keeps) << charset;
}

TEST(DetectEncoding, CraftedBytes) {
  const std::string jp = kJapaneseSrt;
  struct Case {
    const char* name;
    std::string bytes;
    const char* label;  // "(none)": the bytes do not tell
  };
  const std::vector<Case> cases = {
      {"plain ASCII", "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n", "(none)"},
      {"empty", "", "(none)"},
      {"UTF-8 BOM",
       "\xEF\xBB\xBF"
       "1\n",
       "UTF-8 (BOM)"},
      {"UTF-16LE BOM",
       std::string("\xFF\xFE"
                   "1\0\n\0",
                   6),
       "UTF-16LE (BOM)"},
      {"UTF-16BE BOM",
       std::string("\xFE\xFF\0"
                   "1\0\n",
                   6),
       "UTF-16BE (BOM)"},
      {"UTF-8 Japanese", jp, "UTF-8"},
      {"UTF-8, one accent", "caf\xC3\xA9\n", "UTF-8"},
      {"CP932", InEncoding(jp, "Shift_JIS (CP932)"), "Shift_JIS (CP932)"},
      {"EUC-JP", InEncoding(jp, "EUC-JP"), "EUC-JP"},
      // Files in legacy single-byte code pages, some short enough that the detector
      // names an encoding outside the list (ISO-8859-3 for the first, IBM852 for the
      // second, ISO-8859-7, -9 and -13 for the Windows files of their scripts).
      {"Windows-1252 name", "1\n00:00:01,000 --> 00:00:02,000\nFran\xE7ois\n\n", "Windows-1252"},
      {"Windows-1252 word", "1\n00:00:01,000 --> 00:00:02,000\ncaf\xE9\n\n", "Windows-1250"},  // é alike
      {"Windows-1252 quote", "1\n00:00:01,000 --> 00:00:02,000\nYou\x92re late, Fran\xE7ois.\n\n", "Windows-1252"},
      {"Windows-1253", InEncoding(kGreekSrt, "Windows-1253"), "Windows-1253"},
      {"Windows-1254", InEncoding(kTurkishSrt, "Windows-1254"), "Windows-1254"},
      {"Windows-1257", InEncoding(kLithuanianSrt, "Windows-1257"), "Windows-1257"},
      {"Windows-1256", InEncoding(kArabicSrt, "Windows-1256"), "Windows-1256"},
      {"ISO-8859-2", InEncoding(kCzechSrt, "ISO-8859-2"), "ISO-8859-2"},
      {"ISO-8859-8", InCharset(kHebrewSrt, "ISO-8859-8"), "Windows-1255"},
      {"Windows-1255", InEncoding(kHebrewSrt, "Windows-1255"), "Windows-1255"},
      {"IBM866", InEncoding(kRussianSrt, "IBM866"), "IBM866"},
      // Outside the list and nothing near it: the encoding the detector names, held
      // as it is.
      {"ISO-8859-5", InCharset(kRussianSrt, "ISO-8859-5"), "ISO-8859-5"},
  };
  for (const Case& c : cases) EXPECT_EQ(Label(subfiles::DetectEncoding(c.bytes)), c.label) << c.name;

  // UTF-8 cut off by the end of the sample is still UTF-8; cut off by the end of
  // the file it is not.
  std::string big(subfiles::kEncodingSampleSize - 1, 'a');
  big += "\xE3\x81\x82";
  EXPECT_EQ(Label(subfiles::DetectEncoding(big)), "UTF-8");
  EXPECT_NE(Label(subfiles::DetectEncoding("abc\xE3\x81")), "UTF-8");
}

// What the detector's answer becomes: the list's encoding that such files are in,
// never one the bytes are invalid in.
TEST(DetectEncoding, DetectorAnswersTakeTheNearestEncodingTheBytesFit) {
  const std::string latin = "caf\xE9 na\xEFve";      // letters only
  const std::string quoted = "You\x92re caf\xE9";    // a Windows quote in 0x80-0x9F
  const std::string undefined = "caf\xE9 \x81\x8D";  // bytes Windows-1252 leaves out
  struct Case {
    const char* answer;
    std::string bytes;
    const char* label;
  };
  const std::vector<Case> cases = {
      {"ISO-8859-1", latin, "Windows-1252"},
      {"ISO-8859-1", quoted, "Windows-1252"},
      {"ISO-8859-1", undefined, "ISO-8859-1"},  // Windows-1252 cannot hold them
      {"ISO-8859-3", latin, "Windows-1252"},
      {"ISO-8859-15", latin, "ISO-8859-15"},
      {"ISO-8859-15", quoted, "Windows-1252"},
      {"ISO-8859-2", latin, "Windows-1250"},     // the same letters in both
      {"ISO-8859-2", "\xB1\xB6", "ISO-8859-2"},  // ą ś, which Windows-1250 has as ± ¶
      {"WINDOWS-1250", "\xB1\xB6 \xE8", "ISO-8859-2"},
      {"WINDOWS-1250", "\xB1\xB6 \x9A", "Windows-1250"},
      {"ISO-8859-2",
       "\x9A\xE1rka \x9E"
       "ena",
       "Windows-1250"},  // š and ž of Windows-1250
      {"ISO-8859-16", "\x8A\xE1", "Windows-1250"},
      {"ISO-8859-7", "\xE1\xE2\xE3", "Windows-1253"},
      {"ISO-8859-8", "\xF9\xEC\xE5\xED", "Windows-1255"},
      {"ISO-8859-9", "G\xFCnayd\xFDn", "Windows-1254"},
      {"ISO-8859-13", "A\xE8i\xFB", "Windows-1257"},
      {"ISO-8859-4", "\x96", "Windows-1257"},  // an en dash
      {"ISO-8859-4", "\xE0", "ISO-8859-4"},
      {"IBM852", latin, "Windows-1250"},
      {"IBM852", "\x81\x83", "IBM852"},  // bytes Windows-1250 leaves out
      {"MAC-CYRILLIC", "\xEF\xF0\xE8", "Windows-1251"},
      {"WINDOWS-1252", latin, "Windows-1252"},
      {"WINDOWS-1252", undefined, "(none)"},  // nothing near: the bytes do not tell
      {"WINDOWS-1256", "\xE3\xD1\xCD\xC8\xC7", "Windows-1256"},
      {"IBM866", "\x8F\xE0\xA8\xA2\xA5\xE2", "IBM866"},
      {"SHIFT_JIS", "\x83\x5C\x83\x74\x83\x67", "Shift_JIS (CP932)"},
      {"SHIFT_JIS", "\x83\x5C\x85", "(none)"},  // a lead byte without its second
      {"ISO-8859-5", "\xBF\xE0\xD8\xD2\xD5\xE2", "ISO-8859-5"},
      {"MAC-CYRILLIC", "\x98\xEF", "MAC-CYRILLIC"},
      {"EUC-TW", "\xC4\xA1", "(none)"},  // outside the list and of more than one byte
      {"UTF-16", "a\xE9", "(none)"},     // cannot be held: ASCII changes in it
      {"VISCII", "a\xE9", "(none)"},     // nor in this, which has letters below 0x20
      {"NO-SUCH", "a\xE9", "(none)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Label(subfiles::EncodingOfDetectorAnswer(c.answer, c.bytes)), c.label) << c.answer << " " << c.bytes;
  }
  // ISO-8859-1 keeps every byte as a character of its own, and gives it back.
  const Encoding& kept = subfiles::BytePreservingEncoding();
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_TRUE(subfiles::HoldsBytes(all, kept));
  std::size_t replaced = 0;
  EXPECT_EQ(subfiles::ConvertText(subfiles::ToUtf8(all, kept), Standard("UTF-8"), kept, &replaced), all);
  EXPECT_EQ(replaced, 0u);
}

TEST(HoldsBytes, EachEncodingsValidBytes) {
  struct Case {
    const char* label;
    std::string bytes;
    bool cutAllowed;
    bool held;
  };
  const std::vector<Case> cases = {
      {"UTF-8", "\xE3\x81\x82", false, true},      {"UTF-8", "\xE3\x81", false, false},
      {"UTF-8", "\xE3\x81", true, true},           {"Windows-1252", "\x92\xE9", false, true},
      {"Windows-1252", "\x81", false, false},      {"Shift_JIS (CP932)", "\x83\x5C", false, true},
      {"Shift_JIS (CP932)", "\x83", false, false}, {"Shift_JIS (CP932)", "\x83", true, true},
      {"Shift_JIS (CP932)", "\xA0", false, false}, {"ISO-8859-1", "\x81\x9D", false, true},
      {"IBM866", "\xFF\x80", false, true},         {"Windows-1255", "\xF9\xEC", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(subfiles::HoldsBytes(c.bytes, Standard(c.label), c.cutAllowed), c.held) << c.label << " " << c.bytes;
  }
}

TEST(IsValidUtf8, RefusesWhatIsNotUtf8) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"plain", true},
      {"\xE3\x81\x82", true},
      {"\xF0\x9F\x98\x80", true},   // U+1F600
      {"\xC0\xAF", false},          // overlong '/'
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\x80", false},              // a continuation byte alone
      {"\xE3\x81", false},          // cut off
  };
  for (const auto& [bytes, valid] : cases) EXPECT_EQ(subfiles::IsValidUtf8(bytes), valid) << bytes;
  EXPECT_TRUE(subfiles::IsValidUtf8("\xE3\x81", true));
}

TEST(CharLength, EachEncodingsRules) {
  struct Case {
    CharRules rules;
    std::string bytes;
    std::size_t length;
  };
  const std::vector<Case> cases = {
      {CharRules::SingleByte, "\xE9x", 1},
      {CharRules::Utf8, "\xE3\x81\x82", 3},
      {CharRules::Utf8, "\xE3x", 1},
      {CharRules::ShiftJis, "\x83\x5C", 2},  // ソ: its second byte is '\'
      {CharRules::ShiftJis, "\x83\x7C", 2},  // ポ: its second byte is '|'
      {CharRules::ShiftJis, "\xB1", 1},      // half-width katakana
      {CharRules::ShiftJis, "\x83", 1},      // a lead byte at the end
      {CharRules::EucJp, "\xA5\xBD", 2},
      {CharRules::EucJp, "\x8E\xB1", 2},
      {CharRules::EucJp, "\x8F\xB0\xA1", 3},
      {CharRules::Gb18030, "\xB2\x7C", 2},
      {CharRules::Gb18030, "\x81\x30\x81\x30", 4},
      {CharRules::Big5, "\xA5\x7C", 2},
      {CharRules::Uhc, "\xB0\xA1", 2},
      {CharRules::Uhc, "\x81\x41", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(subfiles::CharLength(c.rules, c.bytes, 0), c.length) << static_cast<int>(c.rules);
  }
  EXPECT_EQ(subfiles::CharLength(CharRules::Utf8, "a", 1), 0u);
}

TEST(ConvertText, KeepsTextAndCountsWhatCannotBeHeld) {
  const std::string jp = kJapaneseSrt;
  const Encoding& utf8 = Standard("UTF-8");
  const Encoding& cp932 = Standard("Shift_JIS (CP932)");
  // CP932 → UTF-8 → CP932 keeps every byte.
  const std::string sjis = InEncoding(jp, "Shift_JIS (CP932)");
  std::size_t replaced = 0;
  const std::string back = subfiles::ConvertText(sjis, cp932, utf8, &replaced);
  EXPECT_EQ(back, jp);
  EXPECT_EQ(subfiles::ConvertText(back, utf8, cp932, &replaced), sjis);
  EXPECT_EQ(replaced, 0u);

  // Characters CP932 lacks become '?', each counted once.
  replaced = 0;
  EXPECT_EQ(subfiles::ConvertText("한글 é 😀 あ", utf8, cp932, &replaced), "?? ? ? \x82\xA0");
  EXPECT_EQ(replaced, 4u);
  // Bytes that are no character of the source count too.
  replaced = 0;
  EXPECT_EQ(subfiles::ConvertText("a\xFF"
                                  "b",
                                  utf8, cp932, &replaced),
            "a?b");
  EXPECT_EQ(replaced, 1u);
  // The same bytes in another form are not converted, except bytes that are no
  // UTF-8, which UTF-16 cannot hold.
  replaced = 0;
  EXPECT_EQ(subfiles::ConvertText("\xFF", utf8, Standard("UTF-8 (BOM)"), &replaced), "\xFF");
  EXPECT_EQ(replaced, 0u);
  EXPECT_EQ(subfiles::ConvertText("\xFF"
                                  "\xE3\x81\x82",
                                  utf8, Standard("UTF-16LE (BOM)"), &replaced),
            "?\xE3\x81\x82");
  EXPECT_EQ(replaced, 1u);
  // Held text to UTF-8 for display.
  EXPECT_EQ(subfiles::ToUtf8(sjis, cp932), jp);
  EXPECT_EQ(subfiles::ToUtf8("ok\xFF", utf8), "ok?");
  EXPECT_EQ(subfiles::ToUtf8("\xE9t\xE9", Standard("Windows-1252")), "été");
}

// A character that a target holds only as another (a look-alike, or an ASCII byte)
// is one it lacks: '?', and counted, in a text converted alone and through an open
// converter; the characters it holds as themselves stay.
TEST(ConvertText, LookAlikesAreCountedAsCharactersTheTargetLacks) {
  struct Case {
    const char* from;
    const char* to;
    std::string text;
    std::string converted;
    std::size_t replaced;
  };
  const std::vector<Case> cases = {
      {"UTF-8", "Shift_JIS (CP932)", "¢£¥¬—‖‾−〜", "?????????", 9},
      {"UTF-8", "Shift_JIS (CP932)", "¥100 あ〜い", "?100 \x82\xA0?\x82\xA2", 2},
      {"UTF-8", "Shift_JIS (CP932)", "～￥", "\x81\x60\x81\x8F", 0},  // the full-width forms it has
      {"UTF-8", "EUC-JP", "¥‾ あ", "?? \xA4\xA2", 2},
      {"UTF-8", "EUC-JP", "¢〜", "\xA1\xF1\xA1\xC1", 0},
      {"EUC-JP", "Shift_JIS (CP932)", "\xA1\xC1\xA4\xA2", "?\x82\xA0", 1},             // 〜 あ
      {"Shift_JIS (CP932)", "EUC-JP", "\x81\x60\x82\xA0", "\x8F\xA2\xB7\xA4\xA2", 0},  // ～ あ
      {"UTF-8", "Windows-1252", "€’é", "\x80\x92\xE9", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to + ": " + c.text);
    std::size_t replaced = 0;
    EXPECT_EQ(subfiles::ConvertText(c.text, Standard(c.from), Standard(c.to), &replaced), c.converted);
    EXPECT_EQ(replaced, c.replaced);
    subfiles::TextConverter converter;
    subfiles::OpenTextConverter(&converter, Standard(c.from), Standard(c.to));
    for (int i = 0; i < 2; ++i) {
      std::string out;
      replaced = 0;
      subfiles::ConvertText(&converter, "x " + c.text, &out, &replaced);
      EXPECT_EQ(out, "x " + c.converted);
      EXPECT_EQ(replaced, c.replaced);
    }
    subfiles::CloseTextConverter(&converter);
  }
}

// One converter serves many texts: what one text leaves (a character cut off at
// its end, a shift into another character set) never reaches the next.
TEST(ConvertText, NothingCarriesOverFromOneTextToTheNext) {
  const Encoding& utf8 = Standard("UTF-8");
  subfiles::TextConverter c;
  subfiles::OpenTextConverter(&c, utf8, Standard("Shift_JIS (CP932)"));
  std::size_t replaced = 0;
  std::string out;
  subfiles::ConvertText(&c, "\xE3\x81\x82\xE3\x81", &out, &replaced);  // あ and a cut-off い
  EXPECT_EQ(out, "\x82\xA0?");
  EXPECT_EQ(replaced, 1u);
  out.clear();
  subfiles::ConvertText(&c, "\xE3\x81\x84", &out, &replaced);
  EXPECT_EQ(out, "\x82\xA2");
  EXPECT_EQ(replaced, 1u);
  subfiles::CloseTextConverter(&c);

  // A charset with shift states: every text ends back in ASCII, and the same text
  // gives the same bytes each time, through either form of the conversion.
  const Encoding jis = subfiles::EncodingOfCharset("ISO-2022-JP");
  const std::string kanji = "\x1B$BF|K\\\x1B(B";  // 日本
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(subfiles::ConvertText("日本", utf8, jis, &replaced), kanji) << i;
    EXPECT_EQ(subfiles::ConvertText("a日本b", utf8, jis, &replaced), "a" + kanji + "b") << i;
  }
  subfiles::OpenTextConverter(&c, utf8, jis);
  for (int i = 0; i < 2; ++i) {
    out.clear();
    subfiles::ConvertText(&c, "日本", &out, &replaced);
    EXPECT_EQ(out, kanji) << i;
  }
  subfiles::CloseTextConverter(&c);
  EXPECT_EQ(replaced, 1u);
}

// Into or out of a charset that iconv does not know (a code page named wrong),
// nothing but ASCII converts: each other character becomes one '?' and is counted,
// never passed on as bytes of the other encoding.
TEST(ConvertText, AnUnknownCharsetReplacesAllButAscii) {
  const Encoding unknown = subfiles::EncodingOfCharset("NO-SUCH-CODEPAGE");
  const Encoding& utf8 = Standard("UTF-8");
  subfiles::TextConverter c;
  for (const auto& [from, to] : {std::pair{utf8, unknown}, std::pair{unknown, utf8}}) {
    subfiles::OpenTextConverter(&c, from, to);
    EXPECT_TRUE(c.unknownPair);
    std::size_t replaced = 0;
    std::string out;
    subfiles::ConvertText(&c, "ab 日本\xFF", &out, &replaced);
    subfiles::CloseTextConverter(&c);
    // UTF-8 characters count whole; a code page of its own is taken byte by byte.
    EXPECT_EQ(out, from.rules == CharRules::Utf8 ? "ab ???" : "ab ???????");
    EXPECT_EQ(replaced, from.rules == CharRules::Utf8 ? 3u : 7u);
    replaced = 0;
    EXPECT_EQ(subfiles::ConvertText("ab 日本\xFF", from, to, &replaced), out);
    EXPECT_EQ(replaced, out.size() - 3);
  }
  EXPECT_EQ(subfiles::ToUtf8("ok \xE9", unknown), "ok ?");
}

TEST(Utf16, DecodesAndEncodes) {
  const std::string text = "1\nあ😀é";
  for (bool big : {false, true}) {
    const std::string units = subfiles::EncodeUtf16(text, big);
    EXPECT_EQ(units.size(), 2u * 6);
    std::size_t bad = 9;
    EXPECT_EQ(subfiles::DecodeUtf16(units, big, &bad), text);
    EXPECT_EQ(bad, 0u);
  }
  EXPECT_EQ(subfiles::EncodeUtf16("A", false), std::string("A\0", 2));
  EXPECT_EQ(subfiles::EncodeUtf16("A", true), std::string("\0A", 2));
  // An unpaired surrogate (high or low) and an odd last byte become '?', counted.
  std::size_t bad = 0;
  EXPECT_EQ(subfiles::DecodeUtf16(std::string("\x00\xD8"
                                              "A\0"
                                              "\x00\xDC"
                                              "B",
                                              7),
                                  false, &bad),
            "?A??");
  EXPECT_EQ(bad, 3u);
}

// ---- The corpus ------------------------------------------------------------------

TEST(DetectEncoding, CorpusFiles) {
  if (std::string why = test_support::MissingCorpus(); !why.empty()) GTEST_SKIP() << why;
  const std::filesystem::path dir = test_support::CorpusDir();
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"win1250.srt", "Windows-1250"},
      {"win1251.srt", "Windows-1251"},
      {"win1252-crlf-idx0.srt", "Windows-1252"},
      {"lalaland-crlf.srt", "Windows-1252"},
      {"gbk-nofinal.srt", "GB18030"},
      {"manofsteel.srt", "UTF-8"},
      {"hungergames-vi-crlf.srt", "UTF-8"},
      {"monsters-crlf-idx421.srt", "UTF-8"},
      {"bom-utf8.srt", "UTF-8 (BOM)"},
      {"bom-crlf-tags.srt", "UTF-8 (BOM)"},
      {"bom-cr-only.srt", "UTF-8 (BOM)"},
      {"utf16le-bom.srt", "UTF-16LE (BOM)"},
      {"subsrt-nofinal.srt", "(none)"},
      {"autosubs-fps.sub", "(none)"},
  };
  for (const auto& [name, label] : cases) {
    const std::string bytes = subfiles_test::ReadFile(dir / name);
    EXPECT_EQ(Label(subfiles::DetectEncoding(bytes)), label) << name;
  }
}

}  // namespace
