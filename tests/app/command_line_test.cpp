// Runs and previews from the command line, on real folder trees: the report
// file's bytes, the exit codes, the safe answers to the questions, going on
// past a failed file, and a preview that changes nothing and lists what the
// following run does. No window or box appears, and Config.dat is only read.
#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/ReportOutput.h"
#include "app/Settings.h"
#include "app/SlotSettingsFile.h"
#include "posix/testing/testing.h"
#include "report/RunReport.h"
#include "support/TempDir.h"
#include "support/Trees.h"
#include "sync/FilePhase.h"

namespace {

using trees::kRule;
using trees::Lines;
using trees::List;
using trees::Listing;
using trees::Put;

// Files put with this time on both sides and with the same bytes come out as [ Same ]. The tests
// use TimeAt(2000) for a source that must count as changed.
const FILETIME kTime = trees::TimeAt(1000);
// SaveConfig fills this index of the path tables and Run names the slot as the text "3", so the
// two have to change together.
constexpr int kSlot = 3;

const char kRelease[] = "■使用したメモリの解放を開始します。\r\n";
// The report's closing line has no full stop. The log's footer carries the same words with "。", so
// the tests pass that text to LogFooter on its own and don't reuse this constant.
const char kFinished[] = "■処理が終了しました\r\n";
const char kInterrupted[] = "■処理が中断されました\r\n";
// The elapsed time that ends a report, as Report() masks it.
const char kElapsed[] = "所要時間：TIME\r\n";

// The count line that ends a report, as a preview writes it.
std::string Counts(int copied, int updated, int same, int deleted, int made, int removed) {
  return "コピー " + std::to_string(copied) + "　更新 " + std::to_string(updated) + "　同一 " +
         std::to_string(same) + "　削除 " + std::to_string(deleted) + "　フォルダ作成 " +
         std::to_string(made) + "　フォルダ削除 " + std::to_string(removed) + "\r\n";
}
// Refused, failed and stopped runs still end with a count line, and this is the one they are
// expected to show.
const std::string kNoCounts = Counts(0, 0, 0, 0, 0, 0);
const char kEmptySourceBox[] =
    "《動作確認》\r\n同期元にファイルが一つも有りません。\r\n\r\n"
    "同期先の全削除になりますがよろしいですか？\r\n";

// Widens byte by byte, which is right for ASCII only: a byte of a multi-byte character would
// become a character of its own. Command lines and temporary paths passed through here must
// therefore stay ASCII.
std::u16string Wide(const std::string &ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// DATE and TIME stand where MaskStamps has replaced the real stamps, so this text can be compared
// only with what Log() returns, not with the raw file.
std::string LogHeader() {
  return Lines({kRule, "■《Twinmirror》同期結果■", "実行日時：DATE（TIME）"});
}

// The state line is framed by rules on both sides, and the stamp line after it is masked as in the
// header.
std::string LogFooter(const char *state) {
  return Lines({kRule, state, kRule, "終了日時：DATE（TIME）", kRule});
}

// Every entry below a root with its bytes, last-write time and attributes.
std::map<std::string, std::string> Snapshot(const std::string &root) {
  // A file "a.txt" holding "a" becomes "a|units|attributes" and a folder "d\" becomes
  // "||attributes". Comparing two of these maps shows a changed byte, time or attribute as well as
  // an entry that came or went.
  std::map<std::string, std::string> all;
  for (const auto &[path, bytes] : List(root)) {
    std::string full = root + path;
    // List marks a folder with a trailing backslash. It is taken off the full path before the
    // attributes are read, while the map's key keeps it. A folder's time is left empty, so a
    // snapshot says nothing about it.
    bool folder = !path.empty() && path.back() == '\\';
    if (folder) full.pop_back();
    all[path] = bytes + "|" + (folder ? "" : std::to_string(trees::Units(trees::WriteTime(full)))) +
                "|" + std::to_string(trees::Attributes(full));
  }
  return all;
}

// Source and destination differ in every way that a file or folder can.
void MakeMirrorTrees(const std::string &source, const std::string &dest) {
  Put(source + "same.txt", "same", kTime);
  Put(source + "upd.txt", "new version", trees::TimeAt(2000));
  Put(source + "new.txt", "new", kTime);
  // Read-only on both sides: the update has to replace a destination file that carries the
  // attribute, with a source that carries it too.
  Put(source + "ro.txt", "read-only, new", trees::TimeAt(3000), FILE_ATTRIBUTE_READONLY);
  Put(source + "表\\ソ.txt", "so", kTime);  // both names end in the byte 0x5C
  trees::MakeFolders(source + "empty\\");
  Put(dest + "same.txt", "same", kTime);
  Put(dest + "upd.txt", "old version", trees::TimeAt(500));
  Put(dest + "ro.txt", "read-only, old", trees::TimeAt(600), FILE_ATTRIBUTE_READONLY);
  Put(dest + "extra.txt", "extra", kTime);
  Put(dest + "gone\\old.txt", "gone", kTime);
}

// The log's lines of the full mirror, between its header and its footer.
const std::string kMirrorLines =
    Lines({kRule, "■ファイルの同期", "      1:[ Copy ]new.txt", "      2:[Update]ro.txt",
           "      3:[ Same ]same.txt", "      4:[Update]upd.txt", "      5:[ Copy ]表\\ソ.txt",
           kRule, "■同期先の余計なファイルの削除", "      1:[Delete]extra.txt",
           "      2:[Delete]gone\\old.txt", kRule, "■フォルダの同期開始", "      0:[ Make ]empty\\",
           "      1:[ Make ]表\\", "      2:[Delete]gone\\"});

// Each test works on numbered case folders below dir_, with a Config.dat whose slot 3 points at
// them. Tests that loop over cases call NextCase for fresh folders, and Run checks after each
// command line that nothing was shown and the config was left alone.
class CommandLineTest : public ::testing::Test {
 protected:
  // Called by the test framework before a test and again by NextCase, so it must leave nothing of
  // the case before: windows, injected faults, the settings and the run's flags are global to the
  // process and would otherwise carry over.
  void SetUp() override {
    tmtest::ResetWindows();
    tmtest::ResetFaults();
    memset(&Settings, 0, sizeof Settings);
    CancelFlag = 0;
    DateErrorAsked = FixSourceDates = 0;
    // The count goes up before use, so a test that never calls NextCase works in case1, and a loop
    // that starts with NextCase begins in case2. The trailing backslashes matter, as the tests
    // append file names directly to these paths.
    std::string base = dir_ / ("case" + std::to_string(++cases_) + "\\");
    source_ = base + "src\\";
    dest_ = base + "dst\\";
    diff_ = base + "dif\\";
    report_ = reports_ / ("report" + std::to_string(cases_) + ".txt");
    for (const std::string *folder : {&source_, &dest_, &diff_}) trees::MakeFolders(*folder);
    // Comes last because it stores the folder names just built, over the Config.dat of the case
    // before.
    SaveConfig(source_, dest_, diff_);
  }
  void TearDown() override {
    tmtest::ResetWindows();
    tmtest::ResetFaults();
  }
  // The teardown runs first, so that faults set for the old case cannot hit the making of the new
  // folders.
  void NextCase() {
    TearDown();
    SetUp();
  }

  // Config.dat in the config folder with slot 3 holding these folders, the
  // current slot another one; the settings in memory are cleared afterwards.
  void SaveConfig(const std::string &source, const std::string &dest, const std::string &diff,
                  int subfolders = 1) {
    // SaveSettings is given no folder: Config.dat lands in the current directory, which has to be
    // config_ for the read a few lines below to find it.
    CurrentDirectory cwd(config_);
    memset(&Settings, 0, sizeof Settings);
    snprintf(Settings.sourcePaths[kSlot], kPathBytes, "%s", source.c_str());
    snprintf(Settings.destinationPaths[kSlot], kPathBytes, "%s", dest.c_str());
    snprintf(Settings.differencePaths[kSlot], kPathBytes, "%s", diff.c_str());
    // Slot 5 is left without paths, so a run that used the current slot instead of the one on the
    // command line would find nothing to work on and fail the tests.
    Settings.currentSlot = 5;
    Settings.searchSubfolders = subfolders;
    Settings.writeLog = 1;
    ASSERT_EQ(SaveSettings(), 1);
    // Kept for Run, which compares the file with these bytes after each command line. A case that
    // calls SaveConfig again renews them as well.
    config_bytes_ = trees::Bytes(config_ / "Config.dat");
    // With the memory cleared, the folders a run works on can have come only from reading
    // Config.dat.
    memset(&Settings, 0, sizeof Settings);
  }

  // Runs the command line `verb N` of slot 3 with /config and /report and
  // the extra arguments; checks that no window or box appeared and that
  // Config.dat is as it was.
  int Run(const char *verb, std::vector<std::string> extra = {}) {
    // The report goes to the case's own file, so a second Run within a case replaces the first
    // one's report. Options in extra follow the fixed ones, which means a test that needs another
    // /config, or none, calls RunArguments itself.
    std::vector<std::string> args = {verb, "3", "/config", config_.path(), "/report", report_};
    args.insert(args.end(), extra.begin(), extra.end());
    int code = RunArguments(args);
    // The checks sit here and not in the tests, so that they hold for refused, failed and stopped
    // runs too. They don't end the test, and the exit code is returned whatever they find.
    EXPECT_TRUE(tmtest::TopLevelWindows().empty());
    EXPECT_TRUE(tmtest::MessageBoxes().empty());
    EXPECT_EQ(trees::Bytes(config_ / "Config.dat"), config_bytes_);
    return code;
  }

  // Takes the arguments without a program name: the first element is the verb.
  static int RunArguments(const std::vector<std::string> &args) {
    std::vector<std::u16string> wide;
    for (const std::string &a : args) wide.push_back(Wide(a));
    std::vector<const WCHAR *> pointers;
    // Pointers are taken in a second loop, once wide has its final size. Taken while it still
    // grew, they could dangle, since push_back may move the strings and short ones keep their
    // characters inside the object.
    for (const std::u16string &w : wide) pointers.push_back(w.c_str());
    return RunCommandLine(static_cast<int>(pointers.size()), pointers.data());
  }

  // The report with its elapsed time, "H:MM:SS.mmm", replaced by TIME.
  std::string Report() const {
    std::string report = trees::Bytes(report_);
    const std::string label = "所要時間：";
    size_t at = report.find(label);
    // A run refused by a check writes no elapsed time. Its report comes back as it is, and the
    // test compares it whole.
    if (at == std::string::npos) return report;
    size_t from = at + label.size(), end = report.find("\r\n", from);
    if (end == std::string::npos) return report;
    const std::string time = report.substr(from, end - from);
    // The separators are counted from the end, so the hours may have more than one digit. In
    // "0:00:01.234", 11 characters, they stand at 1, 4 and 7, which gives "::.". A shorter text
    // gives an empty string and fails the comparison, where substr with a wrapped-round position
    // would throw.
    EXPECT_EQ(time.size() >= 11
                  ? time.substr(time.size() - 10, 1) + time.substr(time.size() - 7, 1) +
                        time.substr(time.size() - 4, 1)
                  : std::string(),
              "::.")
        << time;
    // The check before looks at three places only; this one rejects a letter, a space or a sign
    // anywhere else in the time.
    EXPECT_EQ(time.find_first_not_of("0123456789:."), std::string::npos) << time;
    return report.replace(from, end - from, "TIME");
  }
  // The log lies in the difference folder, beside the files that the run saved there. A log that
  // does not exist is not expected by the tests that call this.
  std::string Log() const { return trees::MaskStamps(trees::Bytes(diff_ + "Twinmirror.log")); }

  // Three separate roots: a snapshot of dir_ takes in source, destination and difference folder
  // but neither the report nor Config.dat, so a preview can write its report and still be held to
  // changing nothing.
  TempDir dir_;
  TempDir config_;
  TempDir reports_;
  std::string config_bytes_;
  std::string source_, dest_, diff_, report_;
  int cases_ = 0;
};

TEST_F(CommandLineTest, ARunOfTheSlotMirrorsWithoutAWindowAndReportsWhatTheWindowWouldShow) {
  MakeMirrorTrees(source_, dest_);
  // Taken before the run, so the comparison below shows two things at once: the destination became
  // what the source was, and the expected value does not depend on anything the run did to the
  // source.
  const Listing source = List(source_);
  EXPECT_EQ(Run("/run"), kExitDone);
  EXPECT_EQ(List(dest_), source);
  // The window's wording differs from the log's, so the report is spelled out here and
  // kMirrorLines serves for the log. Deleted folders continue the numbering of the made ones: 0
  // and 1 are made, 2 is deleted.
  EXPECT_EQ(Report(),
            "■同期処理を開始します。\r\n"
            "      1:[ Copy ]new.txt\r\n      2:[Update]ro.txt\r\n      3:[ Same ]same.txt\r\n"
            "      4:[Update]upd.txt\r\n      5:[ Copy ]表\\ソ.txt\r\n"
            "■同期先の余分なファイルを削除します。\r\n"
            "      1:[Delete]extra.txt\r\n      2:[Delete]gone\\old.txt\r\n"
            "■フォルダの同期を取ります。\r\n      0:[ Make ]empty\\\r\n      1:[ Make ]表\\\r\n"
            "■削除フォルダの確認。\r\n      2:[Delete]gone\\\r\n" +
                std::string(kRelease) + kFinished + Counts(2, 2, 1, 2, 2, 1) + kElapsed);
  EXPECT_EQ(Log(), LogHeader() + kMirrorLines + LogFooter("■処理が終了しました。"));
  // What the run replaced or deleted is kept here with its old bytes: upd.txt and ro.txt as they
  // were before the update, and the deleted files under their folders. The copied files and
  // same.txt leave nothing. The log is taken out because it was compared just above.
  Listing kept = List(diff_);
  kept.erase("Twinmirror.log");
  EXPECT_EQ(kept, (Listing{{"upd.txt", "old version"},
                           {"ro.txt", "read-only, old"},
                           {"extra.txt", "extra"},
                           {"gone\\", ""},
                           {"gone\\old.txt", "gone"}}));
}

TEST_F(CommandLineTest, APreviewChangesNothingAndListsExactlyWhatTheFollowingRunDoes) {
  MakeMirrorTrees(source_, dest_);
  // An old log gives the snapshot something to lose: a preview that opened the log for writing
  // would change its bytes or its time.
  Put(diff_ + "Twinmirror.log", "the last run's log", kTime);
  const auto before = Snapshot(dir_.path());
  EXPECT_EQ(Run("/preview"), kExitDone);
  EXPECT_EQ(Snapshot(dir_.path()), before);
  // Written out rather than built with Counts, so that a mistake in the helper's wording or order
  // cannot hide in both sides of a comparison.
  const std::string counts = "コピー 2　更新 2　同一 1　削除 2　フォルダ作成 2　フォルダ削除 1\r\n";
  EXPECT_EQ(Report(), kMirrorLines + counts + kElapsed);

  // The run starts from the same untouched trees, and its log is held to the same kMirrorLines as
  // the preview's report. That is how the two are shown to agree line by line.
  EXPECT_EQ(Run("/run"), kExitDone);
  EXPECT_EQ(Log(), LogHeader() + kMirrorLines + LogFooter("■処理が終了しました。"));
}

TEST_F(CommandLineTest, EachWayARunEndsHasItsExitCode) {
  const std::string copyError =
      "■ファイルコピーエラー\r\nファイルをコピーするのに失敗しました。\r\n\r\n";
  // The table is built once, before the first NextCase, when source_, dest_ and diff_ still name
  // case1. Anything that contains a path is therefore a function, called only after NextCase has
  // set the folders of its own case. A plain string here would keep the wrong case number.
  struct Case {
    const char *name;
    std::function<void()> build;
    std::vector<std::string> extra;
    int code;
    std::function<std::string()> report;
    std::function<Listing()> dest;
  };
  const Case cases[] = {
      {"a check fails",
       [this] { SaveConfig(source_, "", diff_); },
       {},
       kExitRefused,
       [] { return std::string("■同期処理エラー\r\n検索対象が未設定です！\r\n"); },
       [] { return Listing{}; }},
      {"a folder is missing",
       [this] { SaveConfig(source_ + "gone\\", dest_, diff_); },
       {},
       kExitRefused,
       [this] {
         return "■同期処理エラー\r\n同期元フォルダにアクセスできません。\r\n\r\n"
                "フォルダが削除されたようです。\r\nご確認ください。\r\n" +
                source_ + "gone\\\r\n";
       },
       [] { return Listing{}; }},
      {"an empty source is declined",
       [this] { Put(dest_ + "x.txt", "x", kTime); },
       {},
       kExitRefused,
       [] {
         // A question that the window would ask in a box is written into the report, followed by
         // the answer taken for it. Without /allow-deletes that answer is cancel, and x.txt must
         // survive.
         return std::string(kEmptySourceBox) + "→ キャンセル\r\n" + kRelease + kFinished +
                kNoCounts + kElapsed;
       },
       [] {
         return Listing{{"x.txt", "x"}};
       }},
      {"an empty source is agreed to",
       [this] { Put(dest_ + "x.txt", "x", kTime); },
       {"/allow-deletes"},
       kExitDone,
       [] {
         // The same trees as in the case before with one switch more: the answer turns to OK, the
         // phases run, and the single deletion is the whole count.
         return std::string(kEmptySourceBox) + "→ OK\r\n■同期処理を開始します。\r\n" +
                "■同期先の余分なファイルを削除します。\r\n      1:[Delete]x.txt\r\n" +
                "■フォルダの同期を取ります。\r\n■削除フォルダの確認。\r\n" + kRelease + kFinished +
                Counts(0, 0, 0, 1, 0, 0) + kElapsed;
       },
       [] { return Listing{}; }},
      {"the log cannot be created",
       [this] {
         // Without a source file the question about the empty source would come up and hide the
         // failure meant here.
         Put(source_ + "a.txt", "a", kTime);
         // A folder under the log's name keeps the file from being created. The run ends before
         // its first phase: a.txt is not copied and the report has no starting line.
         trees::MakeFolders(diff_ + "Twinmirror.log\\");
       },
       {},
       kExitFailed,
       [this] {
         return "結果出力ファイルの作成に失敗しました\r\n" + diff_ + "Twinmirror.log\r\n" +
                kNoCounts + kElapsed;
       },
       [] { return Listing{}; }},
      // A file stands where a copied file needs its folder: the phase ends there.
      {"the file phase fails",
       [this] {
         Put(source_ + "x\\f.txt", "f", kTime);
         // Sorts after x\f.txt, so its absence from the destination shows that the phase stopped
         // at the failure and did not go on to the next file.
         Put(source_ + "z.txt", "z", kTime);
         Put(dest_ + "x", "file", kTime);
       },
       {},
       kExitFailed,
       [this, copyError] {
         return "■同期処理を開始します。\r\n" + copyError + source_ + "x\\f.txt\r\n" + dest_ +
                "x\\f.txt\r\n" +
                "ファイルの同期中にエラーが発生しました。\r\n"
                "ドライブの容量不足か、書込み禁止の設定がされているかもしれません。\r\n"
                "同期先のドライブをご確認ください。\r\n" +
                kRelease + kFinished + kNoCounts + kElapsed;
       },
       [] {
         return Listing{{"x", "file"}};
       }},
      {"a mass deletion is declined",
       [this] {
         Put(source_ + "keep.txt", "k", kTime);
         Put(dest_ + "keep.txt", "k", kTime);
         // Ten files, a.txt to j.txt, that the source lacks. With keep.txt the destination holds
         // 11, so the question speaks of 10 out of 11, and all 11 must be there after the refusal.
         for (char c = 'a'; c <= 'j'; ++c) Put(dest_ + c + ".txt", "x", kTime);
       },
       {},
       kExitRefused,
       [] {
         return std::string(
                    "■同期処理の確認\r\n同期先フォルダのファイル 11 個のうち 10 個が削除されます。"
                    "\r\n\r\n同期元フォルダが正しいか確認してください。\r\n処理を続けますか？\r\n"
                    "→ キャンセル\r\n") +
                kRelease + kFinished + kNoCounts + kElapsed;
       },
       [] {
         Listing dest{{"keep.txt", "k"}};
         for (char c = 'a'; c <= 'j'; ++c) dest[std::string(1, c) + ".txt"] = "x";
         return dest;
       }},
      // A copy whose time comes out 3 seconds off, more than any volume's step.
      {"the date question is answered No",
       [this] {
         Put(source_ + "a.txt", "a", kTime);
         // File times count in units of 100 nanoseconds: 30,000,000 of them are the 3 seconds.
         tmtest::ShiftWriteTimesBelow(dest_.c_str(), 30000000);
       },
       {"/allow-deletes"},
       kExitDone,
       [] {
         // /allow-deletes is given, yet the date question is still answered いいえ: the switch does
         // not turn this answer into a yes. The file counts as copied and the run ends as done,
         // with a note line above the file's own.
         return std::string(
                    "■同期処理を開始します。\r\n■日付書き込みエラー\r\n"
                    "同期元ファイルと同じ日付を同期先ファイルへ書き込み出来ませんでした。\r\n"
                    "異なるフォーマットへのバックアップでは同一の日付を書き込む事が出来ない場合があ"
                    "り"
                    "ます。\r\n例）NTFS から FAT へのバックアップなど。\r\n\r\n"
                    "※このエラーは、一回のみ表示されます。\r\n■日付書き込みエラーの対処\r\n"
                    "ソースの日付をバックアップと同じにする事で今後のエラー発生を抑制します。\r\n"
                    "ソースの日付をバックアップと同じにしますか？\r\n\r\n"
                    "※この後のこのエラーに対しては同じ対処を行います。\r\n"
                    "※結果はログファイルに書き込まれます。\r\n→ いいえ\r\n"
                    "       :■同一の日付けにする事ができませんでした。\r\n"
                    "      1:[ Copy ]a.txt\r\n"
                    "■同期先の余分なファイルを削除します。\r\n■フォルダの同期を取ります。\r\n"
                    "■削除フォルダの確認。\r\n") +
                kRelease + kFinished + Counts(1, 0, 0, 0, 0, 0) + kElapsed;
       },
       [] {
         return Listing{{"a.txt", "a"}};
       }},
      {"a stop asked for on the console",
       [this] {
         Put(source_ + "a.txt", "a", kTime);
         // Asked for after NextCase has cleared the flags and before the run begins, so the run
         // has to honour a stop that is older than itself.
         RequestStop();
       },
       {},
       kExitStopped,
       // The scan stops at its first step, as at a CANCEL there.
       [this] {
         return "検索結果：同期元の検索に失敗しました\r\n" + source_ + "\r\n" + kRelease +
                kInterrupted + kNoCounts + kElapsed;
       },
       [] { return Listing{}; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The order is fixed: fresh folders, then the case's own changes to them, then the listing of
    // the source, then the run. c.report() and c.dest() are called afterwards and use the same
    // folders.
    NextCase();
    c.build();
    const Listing source = List(source_);
    EXPECT_EQ(Run("/run", c.extra), c.code);
    EXPECT_EQ(Report(), c.report());
    EXPECT_EQ(List(dest_), c.dest());
    // However the run ended, the names and bytes in the source must be those from before it.
    EXPECT_EQ(List(source_), source);
  }
}

// A source file that vanishes once the scan has listed it cannot be copied.
TEST_F(CommandLineTest, KeepGoingLogsAFailedFileKeepsItsCounterpartAndEndsWithTwo) {
  // Both ways end with the same exit code; what differs is how far the run gets after the failure.
  for (bool keepGoing : {false, true}) {
    SCOPED_TRACE(keepGoing ? "/keep-going" : "without /keep-going");
    NextCase();
    Put(source_ + "a.txt", "a", kTime);
    Put(source_ + "upd.txt", "new", trees::TimeAt(2000));
    Put(source_ + "z.txt", "z", kTime);
    Put(dest_ + "upd.txt", "old", kTime);
    Put(dest_ + "extra.txt", "extra", kTime);
    tmtest::VanishBeforeOpen((source_ + "upd.txt").c_str());
    std::vector<std::string> extra;
    if (keepGoing) extra.push_back("/keep-going");
    EXPECT_EQ(Run("/run", extra), kExitFailed);
    const std::string box =
        "■ファイルコピーエラー\r\nファイルをコピーするのに失敗しました。\r\n\r\n" + source_ +
        "upd.txt\r\n" + dest_ + "upd.txt\r\n";
    if (keepGoing) {
      // upd.txt keeps "old": the failed copy does not damage the counterpart, and the deletion
      // phase does not take it for an extra file although its source has gone by then. z.txt and
      // extra.txt show that the later steps ran.
      EXPECT_EQ(List(dest_), (Listing{{"a.txt", "a"}, {"upd.txt", "old"}, {"z.txt", "z"}}));
      // The failed file takes number 2 in the list but no place in the totals: two copied, none
      // updated, one deleted.
      EXPECT_EQ(Report(), "■同期処理を開始します。\r\n      1:[ Copy ]a.txt\r\n" + box +
                              "      2:[ Fail ]upd.txt\r\n      3:[ Copy ]z.txt\r\n"
                              "■同期先の余分なファイルを削除します。\r\n"
                              "      1:[Delete]extra.txt\r\n■フォルダの同期を取ります。\r\n"
                              "■削除フォルダの確認。\r\n" +
                              kRelease + kFinished + Counts(2, 0, 0, 1, 0, 0) + kElapsed);
      EXPECT_EQ(Log(), LogHeader() +
                           Lines({kRule, "■ファイルの同期", "      1:[ Copy ]a.txt",
                                  "      2:[ Fail ]upd.txt", "      3:[ Copy ]z.txt", kRule,
                                  "■同期先の余計なファイルの削除", "      1:[Delete]extra.txt",
                                  kRule, "■フォルダの同期開始"}) +
                           LogFooter("■処理が終了しました。"));
    } else {
      // Stopped at upd.txt: a.txt was copied before it, z.txt never was, and extra.txt is still
      // there since the deletions were not reached.
      EXPECT_EQ(List(dest_), (Listing{{"a.txt", "a"}, {"extra.txt", "extra"}, {"upd.txt", "old"}}));
      EXPECT_NE(Report().find(box), std::string::npos) << Report();
    }
  }
}

// /threads N: the run's report, log and trees are the same whatever the
// number of threads, one of them alone included.
TEST_F(CommandLineTest, ThreadsGiveTheSameRun) {
  std::string report, log;
  Listing dest;
  // "1" comes first because the first pass supplies the report, log and tree that the others are
  // compared with. 64 is the largest number allowed (kMostWorkers).
  for (const char *threads : {"1", "8", "64", "3"}) {
    SCOPED_TRACE(threads);
    NextCase();
    for (int i = 0; i < 30; ++i) {
      // The files are spread over d0 to d2, ten in each, and every second one has an older
      // counterpart: 15 updates and 15 copies, mixed within each folder. Workers thus finish in
      // varying order while the report must keep one.
      const std::string name = "d" + std::to_string(i % 3) + "\\f" + std::to_string(i) + ".txt";
      Put(source_ + name, "new " + std::to_string(i), trees::TimeAt(2000));
      if (i % 2 == 0) Put(dest_ + name, "old", kTime);
    }
    Put(dest_ + "extra.txt", "extra", kTime);
    EXPECT_EQ(Run("/run", {"/threads", threads}), kExitDone);
    // Empty only on the first pass. The later passes work in other case folders, which is no
    // obstacle, since a run that succeeds reports paths relative to its roots.
    if (report.empty()) {
      report = Report();
      log = trees::MaskStamps(Log());
      dest = List(dest_);
      continue;
    }
    EXPECT_EQ(Report(), report);
    EXPECT_EQ(trees::MaskStamps(Log()), log);
    EXPECT_EQ(List(dest_), dest);
  }
}

// Both previews use one report file, and each comparison is with the whole file: the second
// preview must replace the first one's text and not add to it.
TEST_F(CommandLineTest, APreviewOfAnEmptySourceListsItsDeletionsOnlyWhenAllowed) {
  Put(dest_ + "x.txt", "x", kTime);
  // An extra folder beside the extra file, so that the allowed preview has something to list in
  // the folder phase as well; it takes number 0 there.
  trees::MakeFolders(dest_ + "d\\");
  const auto before = Snapshot(dir_.path());
  EXPECT_EQ(Run("/preview"), kExitRefused);
  EXPECT_EQ(Report(), std::string(kEmptySourceBox) + "→ キャンセル\r\n" + kNoCounts + kElapsed);
  EXPECT_EQ(Run("/preview", {"/allow-deletes"}), kExitDone);
  EXPECT_EQ(Report(), std::string(kEmptySourceBox) + "→ OK\r\n" +
                          Lines({kRule, "■ファイルの同期", kRule, "■同期先の余計なファイルの削除",
                                 "      1:[Delete]x.txt", kRule, "■フォルダの同期開始",
                                 "      0:[Delete]d\\"}) +
                          Counts(0, 0, 0, 1, 0, 1) + kElapsed);
  EXPECT_EQ(Snapshot(dir_.path()), before);
}

TEST_F(CommandLineTest, ConfigIsReadFromTheNamedFolderOrTheCurrentOne) {
  Put(source_ + "a.txt", "a", kTime);
  std::string folder = config_.path();
  // The program has to put the separator in itself before it adds Config.dat.
  folder.pop_back();  // without its last backslash
  EXPECT_EQ(RunArguments({"/run", "3", "/config", folder, "/report", report_}), kExitDone);
  EXPECT_EQ(List(dest_), (Listing{{"a.txt", "a"}}));
  Put(source_ + "b.txt", "b", kTime);
  {
    // No /config this time, so the file must be found in the current directory. The switches are
    // also written in another case, /RUN and /Report, and must be understood all the same. b.txt
    // was added in between to show that this second run did its work.
    CurrentDirectory cwd(config_);
    EXPECT_EQ(RunArguments({"/RUN", "3", "/Report", report_}), kExitDone);
  }
  EXPECT_EQ(List(dest_), (Listing{{"a.txt", "a"}, {"b.txt", "b"}}));
  // Run makes this check by itself, but these command lines went through RunArguments.
  EXPECT_EQ(trees::Bytes(config_ / "Config.dat"), config_bytes_);
}

// A Config.dat cut short lost the tables after the cut (from 5,200 bytes on,
// the difference folders): a slot run from it would replace and delete
// without saving. Only a whole file runs; the report names the file.
TEST_F(CommandLineTest, AConfigThatIsNotWholeOrNotThereRunsNothing) {
  // A whole file has 7824 bytes: three tables of ten 260-byte paths (7800) and six 4-byte numbers
  // (24). Cut at 5,200, the source and destination tables are complete and only the difference
  // folders and the numbers are lost, which is why the size itself has to be checked.
  struct Case {
    const char *name;
    std::function<void(const std::string &config)> damage;
    std::string text;
  } cases[] = {
      {"cut at 5,200 bytes",
       [](const std::string &config) { std::filesystem::resize_file(config, 5200); },
       "設定ファイル Config.dat が壊れています。\r\n"
       "大きさが 7824 バイトではなく 5200 バイトです。この記憶は実行しません。\r\n"},
      {"one byte too many",
       [](const std::string &config) { std::filesystem::resize_file(config, 7825); },
       "設定ファイル Config.dat が壊れています。\r\n"
       "大きさが 7824 バイトではなく 7825 バイトです。この記憶は実行しません。\r\n"},
      {"not there", [](const std::string &config) { std::filesystem::remove(config); },
       "設定ファイル Config.dat がありません。\r\n"},
      {"a folder of that name",
       [](const std::string &config) {
         // A folder of that name exists but is no file, and is reported in the same words as one
         // that is not there.
         std::filesystem::remove(config);
         std::filesystem::create_directory(config);
       },
       "設定ファイル Config.dat がありません。\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NextCase();
    Put(source_ + "a.txt", "a", kTime);
    Put(dest_ + "b.txt", "b", kTime);
    // The damage is done to a copy in a folder of its own, and the expected report names that
    // folder. config_ keeps the whole file.
    TempDir config;
    std::filesystem::copy_file(config_.hostPath() + "/Config.dat",
                               config.hostPath() + "/Config.dat");
    c.damage(config.hostPath() + "/Config.dat");
    const auto before = Snapshot(dir_.path());
    // Not through Run, which would name config_ and so the undamaged file.
    EXPECT_EQ(RunArguments({"/run", "3", "/config", config.path(), "/report", report_}),
              kExitRefused);
    // The report consists of this error alone, with no counts and no elapsed time, because the run
    // never began.
    EXPECT_EQ(Report(), "■設定ファイルエラー\r\n" + c.text + config.path() + "Config.dat\r\n");
    EXPECT_EQ(Snapshot(dir_.path()), before);
    EXPECT_TRUE(tmtest::MessageBoxes().empty());
  }
}

// A report that could not be written whole (a full disk after its first
// line) does not end as done: a preview that would end with 0 ends with 2.
TEST_F(CommandLineTest, AReportNotWrittenWholeEndsWithTwo) {
  MakeMirrorTrees(source_, dest_);
  const auto before = Snapshot(dir_.path());
  // A preview writes nothing but its report.
  tmtest::FailNthCall(tmtest::FileCall::kWrite, 2, ERROR_DISK_FULL, tmtest::FaultMode::kFromThenOn);
  EXPECT_EQ(Run("/preview"), kExitFailed);
  // The fault lasts from the second write on, so it is lifted once the run is over and before
  // anything else touches files.
  tmtest::ResetFaults();
  // The first write carried the first line, and nothing after it reached the file.
  EXPECT_EQ(Report(), std::string(kRule) + "\r\n");
  EXPECT_EQ(Snapshot(dir_.path()), before);
}

TEST_F(CommandLineTest, ALineItDoesNotUnderstandShowsTheUsageInABoxAndEndsWith64) {
  // Among them: no slot or one outside 0 to 9, two verbs, a switch without its value, a switch
  // given twice even with the same value, thread counts outside 1 to 64 or not plainly written
  // ("08", "2x"), an unknown switch, and no verb at all.
  const std::vector<std::vector<std::string>> lines = {
      {"/run"},
      {"/run", "10"},
      {"/run", "-1"},
      {"/run", "x"},
      {"/preview", "3", "/run", "3"},
      {"/run", "3", "/config"},
      {"/run", "3", "/report"},
      {"/run", "3", "/report", "a", "/report", "b"},
      {"/run", "3", "/keep-going", "/keep-going"},
      {"/run", "3", "/threads"},
      {"/run", "3", "/threads", "0"},
      {"/run", "3", "/threads", "65"},
      {"/run", "3", "/threads", "08"},
      {"/run", "3", "/threads", "-2"},
      {"/run", "3", "/threads", "2x"},
      {"/run", "3", "/threads", "2", "/threads", "2"},
      {"/run", "3", "/verbose"},
      {"/allow-deletes"},
      {"3"},
  };
  for (const auto &line : lines) {
    std::string joined;
    for (const std::string &a : line) joined += a + " ";
    SCOPED_TRACE(joined);
    // The lines share one case, so the box of the line before has to go for the count of exactly
    // one to hold.
    tmtest::MessageBoxes().clear();
    const Listing before = List(dir_.path());
    EXPECT_EQ(RunArguments(line), kExitUsage);
    ASSERT_EQ(tmtest::MessageBoxes().size(), 1u);
    const tmtest::MessageBoxCall &box = tmtest::MessageBoxes()[0];
    EXPECT_EQ(box.caption, "Twinmirror");
    // rfind with position 0 looks at the start of the text only, so this asks that the box begins
    // with the usage line, whatever follows.
    EXPECT_EQ(box.text.rfind("使い方：Twinmirror.exe /run N", 0), 0u) << box.text;
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(List(dir_.path()), before);
  }
}

// A file of 4 GiB cannot go to FAT: it is skipped, the run goes on, and the
// run ends with 2 since a file was not backed up.
TEST_F(CommandLineTest, ASkippedFileEndsTheRunWithTwo) {
  Put(source_ + "a.txt", "a", kTime);
  Put(source_ + "big.bin", "", kTime);
  // Through the host's path, which is why the case folder is spelled out: this test never calls
  // NextCase, so its folder is case1. 4,294,967,296 is one byte more than the largest file FAT32
  // can hold.
  std::filesystem::resize_file(dir_.hostPath() + "/case1/src/big.bin", 4294967296ull);
  tmtest::SetVolumeFileSystem(dest_.c_str(), "FAT32");
  EXPECT_EQ(Run("/run"), kExitFailed);
  EXPECT_EQ(List(dest_), (Listing{{"a.txt", "a"}}));
  // The skipped file has a numbered line with its reason but appears in none of the totals, and
  // the deletion and folder phases still follow.
  EXPECT_EQ(Report(),
            "■同期処理を開始します。\r\n      1:[ Copy ]a.txt\r\n"
            "      2:[ Skip ]big.bin　（同期先のファイルシステムには大きすぎるファイルです）\r\n"
            "■同期先の余分なファイルを削除します。\r\n■フォルダの同期を取ります。\r\n"
            "■削除フォルダの確認。\r\n" +
                std::string(kRelease) + kFinished + Counts(1, 0, 0, 0, 0, 0) + kElapsed);
}

// Twinmirror.ini is read from the /config folder, beside Config.dat: its
// exclusions hold for the run; a file that cannot be read or a value that
// cannot be honoured is written into the report as its box is, and the run
// does not start (exit code 1), with nothing changed.
TEST_F(CommandLineTest, TheSlotsSettingsBesideConfigHoldOrRefuseTheRunWithOne) {
  const std::string ini = config_ / "Twinmirror.ini";
  // The lines go through the program's own writer, so the file has the form its reader expects.
  // The ASSERT leaves only this lambda, not the test.
  auto write = [&](std::vector<const char *> lines) {
    SlotSettingsFile file;
    for (const char *line : lines) file.lines.push_back(Widen(line));
    ASSERT_TRUE(WriteSlotSettingsFile(Widen(ini.c_str()), file));
  };
  Put(source_ + "a.txt", "a", kTime);
  Put(source_ + "skip.txt", "skip", kTime);
  Put(dest_ + "Thumbs.db", "thumbs", kTime);
  // One name for each direction: skip.txt exists only in the source and must not be copied,
  // Thumbs.db only in the destination and must not be deleted as an extra.
  write({"[Slot3]", "Exclude=skip.txt|Thumbs.db"});
  EXPECT_EQ(Run("/run"), kExitDone);
  EXPECT_EQ(List(dest_), (Listing{{"a.txt", "a"}, {"Thumbs.db", "thumbs"}}));

  struct Case {
    std::vector<const char *> lines;  // empty: a file that is not UTF-16LE text
    std::string report;
  } cases[] = {
      {{"[Slot3]", "KeepDays=1x"},
       "■詳細設定エラー\r\n詳細設定の値が正しくありません。\r\n"
       "KeepDays には 0 から 36500 までの数を指定してください（0 は無期限）。\r\n\r\n"
       "記憶：3\r\nKeepDays=1x\r\n"},
      {{},
       "■詳細設定エラー\r\n詳細設定ファイルを読み込めません。\r\n\r\n"
       "UTF-16LE（BOM 付き）のテキストではありません。\r\n" +
           ini + "\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.report);
    // b.txt is not yet in the destination, so a run that started in spite of the error would copy
    // it and change the snapshot. The cases stay in one set of folders on purpose, without
    // NextCase.
    Put(source_ + "b.txt", "b", kTime);
    // Put writes the characters as single bytes with no byte order mark, which makes the file
    // unreadable as settings.
    if (c.lines.empty())
      Put(ini, "[Slot3]\r\n", kTime);
    else
      write(c.lines);
    const std::string iniBytes = trees::Bytes(ini);
    const auto before = Snapshot(dir_.path());
    // A preview must refuse just as a run does, with the same report and the same exit code.
    for (const char *verb : {"/run", "/preview"}) {
      EXPECT_EQ(Run(verb), kExitRefused) << verb;
      EXPECT_EQ(Report(), c.report) << verb;
    }
    EXPECT_EQ(Snapshot(dir_.path()), before);
    EXPECT_EQ(trees::Bytes(ini), iniBytes);
  }
}

}  // namespace
