// One run of a folder at a time, on both builds: a run holds Twinmirror.lock
// in its destination and its difference folder for its whole length; a run
// or preview of a folder whose lock another run holds changes nothing and
// says so in a box; a lock left behind by a run that was killed (a file that
// nobody holds) does not block; and a file of that name at the top of a root
// is never mirrored, saved, deleted or counted.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "report/RunLog.h"
#include "report/RunReport.h"
#include "support/Trees.h"
#include "sync/RunSync.h"

namespace {

using trees::List;
using trees::Listing;
using trees::Put;

const FILETIME kTime = trees::TimeAt(1000);

// A report that records the boxes and the report's texts; `during` runs at
// every appended text, while the run works.
class RecordingReport : public RunReport {
 public:
  std::vector<std::string> boxes;
  std::string texts;
  bool opened = false;
  std::function<void()> during;

  void ShowBox(const WCHAR *caption, const WCHAR *text) override {
    boxes.push_back(ShiftJisForm(WideString(caption)) + "|" + ShiftJisForm(WideString(text)));
  }
  int Ask(Question, const WCHAR *, const WCHAR *, UINT) override { return IDCANCEL; }
  void Open() override { opened = true; }
  void SetTitle(const WCHAR *) override {}
  void SetStatus(const WCHAR *) override {}
  void SetBar(Bar, int) override {}
  void Append(const WCHAR *text) override {
    texts += ShiftJisForm(WideString(text));
    if (during) during();
  }
  void Pump() override {}
  void ShowEnd() override {}
  void WaitUntilClosed() override {}
};

// Opens the lock in a root as a run does; INVALID_HANDLE_VALUE when refused.
HANDLE HoldLock(const std::string &root) {
  return CreateFileA((root + "Twinmirror.lock").c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE,
                     nullptr);
}

// Whether a root's lock is held: an open that shares everything is refused.
bool LockHeld(const std::string &root) {
  HANDLE file = CreateFileA((root + "Twinmirror.lock").c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

class RunLockTest : public PhaseTest {
 protected:
  void SetUp() override {
    PhaseTest::SetUp();
    run_.writeLog = 1;
  }
  std::string Log() const { return trees::MaskStamps(trees::Bytes(diff_ + "Twinmirror.log")); }
};

TEST_F(RunLockTest, ARunHoldsBothLocksThroughoutAndTheirNameIsNoUserFile) {
  Put(source_ + "a.txt", "a", kTime);
  Put(source_ + "Twinmirror.lock", "the source's own", kTime);  // another run's, say
  Put(source_ + "sub\\Twinmirror.lock", "below the top: a user file", kTime);
  Put(dest_ + "extra.txt", "extra", kTime);
  RecordingReport report;
  int checked = 0;
  // Held until the log is closed, which comes after the release line; let go
  // before the end line.
  report.during = [&] {
    if (report.texts.find("■処理が終了しました") != std::string::npos) {
      EXPECT_FALSE(LockHeld(dest_));
      return;
    }
    EXPECT_TRUE(LockHeld(dest_));
    EXPECT_TRUE(LockHeld(diff_));
    ++checked;
  };
  RunEnd end = RunEnd::kFailed;
  ASSERT_TRUE(RunSync(run_, report, &end));
  EXPECT_EQ(end, RunEnd::kFinished);
  EXPECT_GT(checked, 3);
  EXPECT_TRUE(report.boxes.empty());
  EXPECT_EQ(List(dest_), (Listing{{"a.txt", "a"},
                                  {"sub\\", ""},
                                  {"sub\\Twinmirror.lock", "below the top: a user file"}}));
  Listing kept = List(diff_);
  kept.erase("Twinmirror.log");
  EXPECT_EQ(kept, (Listing{{"extra.txt", "extra"}}));
  EXPECT_EQ(Log(),
            trees::Lines(
                {trees::kRule, "■《Twinmirror》同期結果■", "実行日時：DATE（TIME）", trees::kRule,
                 "■ファイルの同期", "      1:[ Copy ]a.txt", "      2:[ Copy ]sub\\Twinmirror.lock",
                 trees::kRule, "■同期先の余計なファイルの削除", "      1:[Delete]extra.txt",
                 trees::kRule, "■フォルダの同期開始", "      0:[ Make ]sub\\", trees::kRule,
                 "■処理が終了しました。", trees::kRule, "終了日時：DATE（TIME）", trees::kRule}));
  EXPECT_FALSE(LockHeld(dest_));
  EXPECT_FALSE(trees::Exists(diff_ + "Twinmirror.lock"));
}

// Another run holds the lock of the destination or of the difference folder,
// as a run holds it: a run and a preview are refused before anything changes.
TEST_F(RunLockTest, ARunOrPreviewOfAFolderThatAnotherRunHoldsChangesNothing) {
  struct Case {
    bool heldDestination;
    bool preview;
  } cases[] = {{true, false}, {false, false}, {true, true}, {false, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.heldDestination ? "destination" : "difference folder") +
                 (c.preview ? ", preview" : ", run"));
    NextCase();
    run_.writeLog = 1;
    run_.preview = c.preview ? 1 : 0;
    Put(source_ + "a.txt", "new", trees::TimeAt(2000));
    Put(dest_ + "a.txt", "old", kTime);
    Put(dest_ + "extra.txt", "extra", kTime);
    const std::string &heldRoot = c.heldDestination ? dest_ : diff_;
    HANDLE held = HoldLock(heldRoot);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const Listing source = List(source_), dest = List(dest_), diff = List(diff_);
    RecordingReport report;
    EXPECT_FALSE(RunSync(run_, report));
    const std::string folder = c.heldDestination ? "同期先フォルダ" : "変更分フォルダ";
    EXPECT_EQ(report.boxes,
              std::vector<std::string>{"■実行中|" + folder +
                                       "は、別の同期処理が使用中です。\n\n"
                                       "同じフォルダの同期は、同時に一つしか行えません。\n"
                                       "その処理が終わってから、もう一度実行してください。\n" +
                                       heldRoot});
    EXPECT_FALSE(report.opened);
    EXPECT_EQ(report.texts, "");
    EXPECT_EQ(List(source_), source);
    EXPECT_EQ(List(dest_), dest);
    EXPECT_EQ(List(diff_), diff);
    // The other lock was let go: the holder's is the only one left.
    EXPECT_FALSE(LockHeld(c.heldDestination ? diff_ : dest_));
    EXPECT_TRUE(CloseHandle(held));
    EXPECT_FALSE(trees::Exists(heldRoot + "Twinmirror.lock"));
  }
}

// What a killed run leaves natively (Windows deletes the file with the
// process's handles): a lock file that nobody holds. The next run takes it,
// neither copies, saves nor deletes it as a user file, and it goes.
TEST_F(RunLockTest, ALockLeftByAKilledRunDoesNotBlock) {
  Put(source_ + "a.txt", "new", trees::TimeAt(2000));
  Put(dest_ + "a.txt", "old", kTime);
  Put(dest_ + "Twinmirror.lock", "", kTime);
  Put(diff_ + "Twinmirror.lock", "", kTime);
  RecordingReport report;
  RunEnd end = RunEnd::kFailed;
  ASSERT_TRUE(RunSync(run_, report, &end));
  EXPECT_EQ(end, RunEnd::kFinished);
  EXPECT_TRUE(report.boxes.empty());
  EXPECT_EQ(List(dest_), (Listing{{"a.txt", "new"}}));
  Listing kept = List(diff_);
  kept.erase("Twinmirror.log");
  EXPECT_EQ(kept, (Listing{{"a.txt", "old"}}));
  EXPECT_EQ(LoggedCounts.Of(LogLine::kDelete), 0);
  EXPECT_EQ(LoggedCounts.Of(LogLine::kUpdate), 1);
}

}  // namespace

namespace {

FILETIME FolderTime(const std::string &root) {
  WIN32_FILE_ATTRIBUTE_DATA facts{};
  EXPECT_TRUE(GetFileAttributesExA(root.c_str(), GetFileExInfoStandard, &facts));
  return facts.ftLastWriteTime;
}

// The lock comes and goes in the roots; a root whose entries nothing else
// changed keeps its last-write time: a preview leaves both roots as they were.
TEST_F(RunLockTest, APreviewLeavesTheRootsTimesAsTheyWere) {
  Put(source_ + "a.txt", "new", trees::TimeAt(2000));
  Put(dest_ + "a.txt", "old", kTime);
  Put(dest_ + "extra.txt", "extra", kTime);
  const FILETIME oldTime = trees::TimeAt(500);
  for (const std::string *root : {&dest_, &diff_}) {
    HANDLE folder = CreateFileA(root->substr(0, root->size() - 1).c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(folder, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(folder, nullptr, nullptr, &oldTime));
    CloseHandle(folder);
  }
  run_.preview = 1;
  RecordingReport report;
  ASSERT_TRUE(RunSync(run_, report));
  for (const std::string *root : {&dest_, &diff_}) {
    SCOPED_TRACE(*root);
    EXPECT_EQ(trees::Units(FolderTime(*root)), trees::Units(oldTime));
  }
  EXPECT_EQ(List(dest_), (Listing{{"a.txt", "old"}, {"extra.txt", "extra"}}));
}

}  // namespace
