// The run log's line kinds, byte for byte as they reach the file: Shift-JIS
// texts, CR LF line ends, 80-character rules and 7-character numbers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform.h"
#include "report/RunLog.h"
#include "report/RunReport.h"
#include "support/TempDir.h"
#include "support/Trees.h"

namespace {

using trees::Lines;

// Runs the log's writers against a real file in a temporary directory and compares the bytes read
// back, then checks the counts kept beside the text. The writers take their destination from the
// global RunLog, so Written points it at a fresh file, runs the writer, closes the file and only
// then reads it. The header and footer also depend on the clock and on CancelFlag, so their test
// takes a stamp on both sides of each write and sets the flag first.
class RunLogTest : public ::testing::Test {
 protected:
  // The flag is global and the footer test leaves it at 1, so each test starts from a known state.
  void SetUp() override { CancelFlag = 0; }
  void TearDown() override {
    // Written leaves RunLog null when it completes, so this closes a log only if a writer threw on
    // the way.
    if (RunLog) fclose(RunLog);
    RunLog = nullptr;
  }

  // Mode "w" empties the file, so a second call in the same test sees only its own output. The
  // close has to come before the read, because buffered text may not have reached the file until
  // then.
  std::string Written(const std::function<void()> &write) {
    std::string path = dir_ / "Twinmirror.log";
    RunLog = OpenTextStream(path.c_str(), "w");
    EXPECT_NE(RunLog, nullptr);
    write();
    fclose(RunLog);
    RunLog = nullptr;
    return trees::Bytes(path);
  }

  // The date and the time as the log formats them, now.
  static std::string Stamp() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char date[25] = "";
    char time[25] = "";
    // A zero return, as when the text does not fit the 25 bytes, gives an empty string, so the
    // stamp keeps its brackets around whatever the time call produced.
    if (!GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, &now, nullptr, date, sizeof date))
      date[0] = '\0';
    if (!GetTimeFormatA(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, &now, nullptr, time,
                        sizeof time))
      time[0] = '\0';
    return std::string(date) + "（" + time + "）";
  }

  TempDir dir_;
};

TEST_F(RunLogTest, EachLineKindHasItsExactText) {
  struct Case {
    const char *kind;
    std::function<void()> write;
    std::string bytes;
  };
  // Lines ends each string it is given with CR LF. Numbers are padded on the left to seven places
  // but never cut: 1 gets six spaces, while 12345678 takes eight. The name with "%s%n" must come
  // out unchanged, which fails if a path is ever used as a format string.
  const Case cases[] = {
      {"FileSectionBanner", FileSectionBanner, Lines({trees::kRule, "■ファイルの同期"})},
      {"FileEntryLine", [] { FileEntryLine(1, LogLine::kSame, WTEXT("sub\\a.txt")); },
       Lines({"      1:[ Same ]sub\\a.txt"})},
      {"FileEntryLine, wide number", [] { FileEntryLine(12345678, LogLine::kUpdate, WTEXT("b")); },
       Lines({"12345678:[Update]b"})},
      {"FileEntryLine, a path with %", [] { FileEntryLine(7, LogLine::kCopy, WTEXT("%s%n.txt")); },
       Lines({"      7:[ Copy ]%s%n.txt"})},
      // Names are written in Shift-JIS: those it spells as they are (ソ has
      // a 0x5C trail byte), every other character as "?", never a look-alike.
      {"FileEntryLine, names outside Shift-JIS",
       [] {
         // The 0x5C trail byte is also the code of a backslash, and a real separator follows it
         // here, so handling the converted name byte by byte could confuse the two.
         FileEntryLine(3, LogLine::kCopy, WTEXT("\u30bd\\\u8868.txt"));
         FileEntryLine(4, LogLine::kCopy, WTEXT("caf\u00e9.txt"));
         // The first two characters look nearly alike, but only the second, U+FF5E, is expected as
         // the bytes 81 60. U+301C and the Hangul syllable each become "?".
         FileEntryLine(5, LogLine::kCopy, WTEXT("\u301c\uff5e\ud55c.txt"));
       },
       Lines({"      3:[ Copy ]ソ\\表.txt", "      4:[ Copy ]caf?.txt",
              "      5:[ Copy ]?\x81\x60?.txt"})},
      {"FileSkipLine",
       [] {
         FileSkipLine(9, WTEXT("Index.html"),
                      "大文字と小文字だけが違う名前のファイルが既にあります");
         // The name arrives as wide text and is converted, so its é turns into "?", while the
         // reason is narrow text and appears as given.
         FileSkipLine(10, WTEXT("a:b\u00e9"), "Windows では使えない名前です");
       },
       Lines(
           {"      9:[ Skip ]Index.html　（大文字と小文字だけが違う名前のファイルが既にあります）",
            "     10:[ Skip ]a:b?　（Windows では使えない名前です）"})},
      {"FileSkipLine",
       [] {
         FileSkipLine(3, WTEXT("big\\%s.bin"),
                      "同期先のファイルシステムには大きすぎるファイルです");
       },
       Lines({"      3:[ Skip "
              "]big\\%s.bin　（同期先のファイルシステムには大きすぎるファイルです）"})},
      {"DateErrorLine, fixed",
       [] {
         // The two calls build one line: the first writes the message without ending the line, and
         // the second adds the remark when given 1, or nothing when given 0, and then the line
         // end. They must be called in this order.
         DateErrorLine();
         DateErrorLineEnd(1);
       },
       Lines({"       :■同一の日付けにする事ができませんでした。"
              "※ソースの日付けをバックアップと同じにしました。"})},
      {"DateErrorLine, not fixed",
       [] {
         DateErrorLine();
         DateErrorLineEnd(0);
       },
       Lines({"       :■同一の日付けにする事ができませんでした。"})},
      {"DeleteSectionBanner", DeleteSectionBanner,
       Lines({trees::kRule, "■同期先の余計なファイルの削除"})},
      {"FileDeleteLine", [] { FileDeleteLine(2, WTEXT("old.txt")); },
       Lines({"      2:[Delete]old.txt"})},
      {"FolderSectionBanner", FolderSectionBanner, Lines({trees::kRule, "■フォルダの同期開始"})},
      {"FolderMakeLine", [] { FolderMakeLine(0, WTEXT("sub\\")); },
       Lines({"      0:[ Make ]sub\\"})},
      {"FolderDeleteLine", [] { FolderDeleteLine(1, WTEXT("gone\\")); },
       Lines({"      1:[Delete]gone\\"})},
      {"VersionSectionBanner", VersionSectionBanner,
       Lines({trees::kRule, "■変更分フォルダの古い版の削除"})},
      {"VersionRemoveLine", [] { VersionRemoveLine(3, WTEXT("sub\\a 2024-01-02 030405.txt")); },
       Lines({"      3:[Remove]sub\\a 2024-01-02 030405.txt"})},
      {"FileErrorLines", FileErrorLines,
       Lines({"※ファイルの同期中にエラーが発生しました。",
              "ドライブの容量不足か、書込み禁止の設定がされているかもしれません。",
              "同期先のドライブをご確認ください。"})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    // RunLog is null here because the previous row's Written reset it, so a writer that used the
    // stream without checking would fail at this point.
    c.write();  // with no log open: nothing happens
    EXPECT_EQ(Written(c.write), c.bytes);
  }
}

// Each writer counts its line by its kind, with a log open or not; the
// files not backed up are the "[ Fail ]" and "[ Skip ]" lines.
TEST_F(RunLogTest, EachLineIsCountedByItsKind) {
  struct Case {
    const char *writer;
    std::function<void()> write;
    LogLine kind;
  };
  // FileEntryLine appears three times because its caller chooses the kind; the other writers each
  // have a fixed one.
  const Case cases[] = {
      {"FileEntryLine, copy", [] { FileEntryLine(1, LogLine::kCopy, WTEXT("a")); }, LogLine::kCopy},
      {"FileEntryLine, update", [] { FileEntryLine(1, LogLine::kUpdate, WTEXT("a")); },
       LogLine::kUpdate},
      {"FileEntryLine, same", [] { FileEntryLine(1, LogLine::kSame, WTEXT("a")); }, LogLine::kSame},
      {"FileFailLine", [] { FileFailLine(1, WTEXT("a")); }, LogLine::kFail},
      {"FileSkipLine", [] { FileSkipLine(1, WTEXT("a"), "why"); }, LogLine::kSkip},
      {"FileDeleteLine", [] { FileDeleteLine(1, WTEXT("a")); }, LogLine::kDelete},
      {"FolderMakeLine", [] { FolderMakeLine(1, WTEXT("a\\")); }, LogLine::kFolderMade},
      {"FolderDeleteLine", [] { FolderDeleteLine(1, WTEXT("a\\")); }, LogLine::kFolderDeleted},
      {"VersionRemoveLine", [] { VersionRemoveLine(1, WTEXT("a 2024-01-01 000000.txt")); },
       LogLine::kVersionRemoved},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.writer);
    // The counts are global and the fixture does not clear them, so lines from earlier rows or
    // tests would otherwise be included.
    ResetLogCounts();
    c.write();         // with no log open
    Written(c.write);  // and with one
    // Looking at every kind also catches a writer that raises a second counter by mistake. After
    // the FileSkipLine row, kSkip must be 2, the other kinds 0 and NotBackedUp 2. The cast relies
    // on the kinds being numbered from 0 without gaps.
    for (int kind = 0; kind < kLogLineKinds; ++kind)
      EXPECT_EQ(LoggedCounts.Of(static_cast<LogLine>(kind)),
                kind == static_cast<int>(c.kind) ? 2 : 0)
          << kind;
    bool notBackedUp = c.kind == LogLine::kFail || c.kind == LogLine::kSkip;
    EXPECT_EQ(LoggedCounts.NotBackedUp(), notBackedUp ? 2 : 0);
  }
  ResetLogCounts();
  EXPECT_EQ(LoggedCounts.NotBackedUp(), 0);
}

// The stamps are the locale's long date and its time; the footer's end state
// follows CancelFlag.
TEST_F(RunLogTest, HeaderAndFooterCarryTheStampAndTheEndState) {
  // Checks the shared rule itself, 80 characters plus CR LF, since the comparisons below would
  // agree with a rule of the wrong length if both sides had it.
  ASSERT_EQ(trees::Lines({trees::kRule}).size(), 82u);
  // The clock may tick while the header is written. With 10:00:00 before and 10:00:01 after, the
  // header may hold either, so a match with one of the two stamps is enough.
  std::string before = Stamp();
  std::string header = Written(LogHeader);
  std::string after = Stamp();
  std::string title = Lines({trees::kRule, "■《Twinmirror》同期結果■"});
  EXPECT_TRUE(header == title + "実行日時：" + before + "\r\n" ||
              header == title + "実行日時：" + after + "\r\n")
      << header;

  for (int cancelled : {0, 1}) {
    // Must be set before Written runs, because LogFooter picks its sentence when called: 0 gives
    // the "finished" text and 1 the "interrupted" one.
    CancelFlag = cancelled;
    before = Stamp();
    std::string footer = Written(LogFooter);
    after = Stamp();
    std::string state =
        Lines({trees::kRule, cancelled ? "■処理が中断されました。" : "■処理が終了しました。",
               trees::kRule});
    std::string rule = Lines({trees::kRule});
    EXPECT_TRUE(footer == state + "終了日時：" + before + "\r\n" + rule ||
                footer == state + "終了日時：" + after + "\r\n" + rule)
        << footer;
  }
}

}  // namespace
