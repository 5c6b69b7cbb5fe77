// The file phase's failures and its one question: the boxes shown, the
// result, and that neither the source nor a replaced version is lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ProgressWindow.h"
#include "platform.h"
#include "posix/testing/testing.h"
#include "scan/EntryList.h"
#include "support/Mounts.h"
#include "support/Trees.h"
#include "sync/FileOps.h"
#include "sync/FilePhase.h"
#include "sync/FolderPhase.h"

namespace {

using trees::Bytes;
using trees::Lines;
using trees::List;
using trees::Listing;
using trees::Put;
using trees::TimeAt;
using trees::Units;

const char kDateError[] = "       :■同一の日付けにする事ができませんでした。";
const char kFixed[] = "※ソースの日付けをバックアップと同じにしました。";
// A shift of the copies' last-write times beyond any volume's step.
constexpr int64_t kBeyondAStep = 30000000;  // 3 seconds

class FilePhaseFailuresTest : public NativePhaseTest {
 protected:
  Listing Saved() {
    Listing diff = List(diff_);
    diff.erase("Twinmirror.log");
    return diff;
  }
  // "s:", "d:" or "k:" and a relative path, as a full path.
  std::string Full(const std::string &tagged) const {
    const std::string &root = tagged[0] == 's' ? source_ : tagged[0] == 'd' ? dest_ : diff_;
    return root + tagged.substr(2);
  }
};

TEST_F(FilePhaseFailuresTest, AFailureEndsThePhaseAndLosesNothing) {
  using Boxes = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char *name;
    bool difference;
    std::function<void(FilePhaseFailuresTest &)> arm;          // after the scan
    std::vector<std::pair<const char *, const char *>> boxes;  // tagged paths
    Listing dest;
    Listing diff;
  };
  const Case cases[] = {
      // The save cannot make its folder: one box, the target is untouched.
      {"a file stands where the saved copy's folder goes",
       true,
       [](FilePhaseFailuresTest &t) { Put(t.diff_ + "sub", "file", TimeAt(1)); },
       {{"s:sub\\a.txt", "d:sub\\a.txt"}},
       {{"sub\\", ""}, {"sub\\a.txt", "old"}},
       {{"sub", "file"}}},
      // The copy's own box comes first, then the box of the save.
      {"the disk fills up during the save",
       true,
       [](FilePhaseFailuresTest &) {
         tmtest::FailNthCall(tmtest::FileCall::kWrite, 1, ERROR_DISK_FULL);
       },
       {{"d:sub\\a.txt", "k:sub\\a.txt"}, {"s:sub\\a.txt", "d:sub\\a.txt"}},
       {{"sub\\", ""}, {"sub\\a.txt", "old"}},
       {{"sub\\", ""}}},
      // A failed final copy shows the same pair twice; the former version
      // is in the difference folder and, as the copy never replaced it, in
      // the destination too.
      {"the disk fills up during the copy",
       true,
       [](FilePhaseFailuresTest &) {
         tmtest::FailNthCall(tmtest::FileCall::kWrite, 2, ERROR_DISK_FULL);
       },
       {{"s:sub\\a.txt", "d:sub\\a.txt"}, {"s:sub\\a.txt", "d:sub\\a.txt"}},
       {{"sub\\", ""}, {"sub\\a.txt", "old"}},
       {{"sub\\", ""}, {"sub\\a.txt", "old"}}},
      // A source file that vanished after the scan takes no file with it.
      {"the source file vanished, with a difference folder",
       true,
       [](FilePhaseFailuresTest &t) { DeleteFileA((t.source_ + "sub\\a.txt").c_str()); },
       {{"s:sub\\a.txt", "d:sub\\a.txt"}},
       {{"sub\\", ""}, {"sub\\a.txt", "old"}},
       {{"sub\\", ""}, {"sub\\a.txt", "old"}}},
      {"the source file vanished, without a difference folder",
       false,
       [](FilePhaseFailuresTest &t) { DeleteFileA((t.source_ + "sub\\a.txt").c_str()); },
       {{"s:sub\\a.txt", "d:sub\\a.txt"}},
       {{"sub\\", ""}, {"sub\\a.txt", "old"}},
       {}},
  };
  // On one volume the old version is moved into the difference folder once
  // the new one is whole: a failure before that move leaves it in place.
  const Case moves[] = {
      {"a file stands where the saved copy's folder goes",
       true,
       [](FilePhaseFailuresTest &t) { Put(t.diff_ + "sub", "file", TimeAt(1)); },
       {{"s:sub\\a.txt", "d:sub\\a.txt"}},
       {{"sub\\", ""}, {"sub\\a.txt", "old"}},
       {{"sub", "file"}}},
      {"the disk fills up during the copy",
       true,
       [](FilePhaseFailuresTest &) {
         tmtest::FailNthCall(tmtest::FileCall::kWrite, 1, ERROR_DISK_FULL);
       },
       {{"s:sub\\a.txt", "d:sub\\a.txt"}, {"s:sub\\a.txt", "d:sub\\a.txt"}},
       {{"sub\\", ""}, {"sub\\a.txt", "old"}},
       {{"sub\\", ""}}},
      // The save's box, then the copy's: the new version never took the
      // old one's place.
      {"the move into the difference folder fails",
       true,
       [](FilePhaseFailuresTest &) {
         tmtest::FailNthCall(tmtest::FileCall::kMove, 1, ERROR_ACCESS_DENIED);
       },
       {{"d:sub\\a.txt", "k:sub\\a.txt"}, {"s:sub\\a.txt", "d:sub\\a.txt"}},
       {{"sub\\", ""}, {"sub\\a.txt", "old"}},
       {{"sub\\", ""}}},
      // The move of the new version fails: the old one goes back.
      {"the move of the new version fails",
       true,
       [](FilePhaseFailuresTest &) {
         tmtest::FailNthCall(tmtest::FileCall::kMove, 2, ERROR_ACCESS_DENIED);
       },
       {{"s:sub\\a.txt", "d:sub\\a.txt"}, {"s:sub\\a.txt", "d:sub\\a.txt"}},
       {{"sub\\", ""}, {"sub\\a.txt", "old"}},
       {{"sub\\", ""}}},
      {"the source file vanished, with a difference folder",
       true,
       [](FilePhaseFailuresTest &t) { DeleteFileA((t.source_ + "sub\\a.txt").c_str()); },
       {{"s:sub\\a.txt", "d:sub\\a.txt"}},
       {{"sub\\", ""}, {"sub\\a.txt", "old"}},
       {{"sub\\", ""}}},
  };
  // The rows above with the difference folder on a volume of its own, where
  // saves are copies made first; then the moves' rows on one volume.
  for (bool ownVolume : {true, false})
    for (const Case &c : ownVolume ? std::vector<Case>(std::begin(cases), std::end(cases))
                                   : std::vector<Case>(std::begin(moves), std::end(moves))) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(ownVolume ? "saves by copy" : "saves by move");
      NextCase();
      if (ownVolume && c.difference) {
        const std::string why = DifferenceOnItsOwnVolume();
        if (!why.empty()) GTEST_SKIP() << "saves by copy not tried: " << why;
      }
      if (!c.difference) NoDifferenceFolder();
      Put(source_ + "sub\\a.txt", "new", TimeAt(2));
      Put(dest_ + "sub\\a.txt", "old", TimeAt(1));
      Scan();
      c.arm(*this);

      EXPECT_EQ(SyncFiles(run_, State()), Outcome::kFailed);

      Boxes boxes;
      for (const auto &box : c.boxes) boxes.emplace_back(Full(box.first), Full(box.second));
      EXPECT_EQ(CopyErrorBoxes(), boxes);
      EXPECT_EQ(List(dest_), c.dest);
      EXPECT_EQ(Saved(), c.diff);
      if (trees::Exists(source_ + "sub\\a.txt")) {
        EXPECT_EQ(Bytes(source_ + "sub\\a.txt"), "new");
        EXPECT_EQ(Units(trees::WriteTime(source_ + "sub\\a.txt")), Units(TimeAt(2)));
      }
    }
}

// An extra destination file that vanished after the scan: with a difference
// folder its save fails and the copy saved there earlier stays; without one
// the deletion fails. No box is shown for a failed deletion.
TEST_F(FilePhaseFailuresTest, AnExtraFileThatVanishedFailsTheDeletionPass) {
  for (bool difference : {true, false}) {
    SCOPED_TRACE(difference);
    NextCase();
    if (!difference) NoDifferenceFolder();
    Put(dest_ + "x.txt", "now", TimeAt(2));
    Put(diff_ + "x.txt", "earlier", TimeAt(1));
    Scan();
    ASSERT_TRUE(DeleteFileA((dest_ + "x.txt").c_str()));

    EXPECT_EQ(SyncFiles(run_, State()), Outcome::kFailed);

    using Boxes = std::vector<std::pair<std::string, std::string>>;
    Boxes boxes;
    if (difference) boxes.emplace_back(dest_ + "x.txt", diff_ + "x.txt");
    EXPECT_EQ(CopyErrorBoxes(), boxes);
    EXPECT_EQ(Saved(), (Listing{{"x.txt", "earlier"}}));
  }
}

// The calls that the time check and the date fix make: the copy looks its
// names up twice (the target's folder, the source's attributes; the target
// itself the destination's list tells), opens the source (open 1) and
// creates the copy (open 2); the check reads the copy's times by name
// (lookup 3) to compare them with those the copy carried; the copy is dated
// once more (lookup 4, open 3) and its times read again (lookup 5), which
// may fail without harm, as the date question follows; the fix opens the
// source for writing (open 4).
TEST_F(FilePhaseFailuresTest, ACopyWhoseTimesCannotBeReadFailsThePhase) {
  struct Case {
    const char *name;
    tmtest::FileCall kind;
    int n;
    bool dateError;  // the log shows the date error before the phase ends
  } cases[] = {
      {"the check cannot read the copy's times", tmtest::FileCall::kGetAttributes, 3, false},
      {"the fix cannot open the source", tmtest::FileCall::kOpen, 4, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NextCase();
    DateErrorAsked = 1;
    FixSourceDates = 1;
    Put(source_ + "a.txt", "a", TimeAt(101, 5));
    tmtest::ShiftWriteTimesBelow(dest_.c_str(), kBeyondAStep);
    Scan();
    OpenLog();
    tmtest::FailNthCall(c.kind, c.n, ERROR_SHARING_VIOLATION);

    EXPECT_EQ(SyncFiles(run_, State()), Outcome::kFailed);

    EXPECT_TRUE(tmtest::FaultFired());
    EXPECT_TRUE(tmtest::MessageBoxes().empty());
    std::string expected = Lines({trees::kRule, "■ファイルの同期"});
    if (c.dateError) expected += Lines({kDateError});
    EXPECT_EQ(CloseLog(), expected);
    EXPECT_EQ(List(dest_), (Listing{{"a.txt", "a"}}));
    EXPECT_EQ(Units(trees::WriteTime(source_ + "a.txt")), Units(TimeAt(101, 5)));
  }
}

// A destination that keeps last-write times 3 seconds off, more than any
// volume's step. The first mismatch of the process asks once; the answer
// holds for every later one.
TEST_F(FilePhaseFailuresTest, DateErrorAsksOnceAndTheAnswerHolds) {
  for (int answer : {IDYES, IDNO}) {
    SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
    NextCase();
    tmtest::SetMessageBoxResponder([answer](const tmtest::MessageBoxCall &box) {
      return box.style & MB_YESNO ? answer : IDOK;
    });
    Put(source_ + "a.txt", "a", TimeAt(101, 5));
    Put(source_ + "b.txt", "b", TimeAt(103, 7));
    tmtest::ShiftWriteTimesBelow(dest_.c_str(), kBeyondAStep);
    Scan();
    OpenLog();

    ASSERT_EQ(SyncFiles(run_, State()), Outcome::kDone);

    const auto &boxes = tmtest::MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "■日付書き込みエラー");
    EXPECT_EQ(
        boxes[0].text,
        "同期元ファイルと同じ日付を同期先ファイルへ書き込み出来ませんでした。\n"
        "異なるフォーマットへのバックアップでは同一の日付を書き込む事が出来ない場合があります"
        "。\n例）NTFS から FAT へのバックアップなど。\n\n※このエラーは、一回のみ表示されます。");
    EXPECT_EQ(boxes[1].caption, "■日付書き込みエラーの対処");
    EXPECT_EQ(boxes[1].text,
              "ソースの日付をバックアップと同じにする事で今後のエラー発生を抑制します。\n"
              "ソースの日付をバックアップと同じにしますか？\n\n"
              "※この後のこのエラーに対しては同じ対処を行います。\n※結果はログファイルに書き込まれま"
              "す。");
    EXPECT_EQ(boxes[1].style, MB_YESNO | MB_ICONWARNING);
    EXPECT_EQ(boxes[1].owner, WindowsReport.owner);
    std::string ending = answer == IDYES ? kFixed : "";
    std::string errorLine = kDateError + ending;
    EXPECT_EQ(CloseLog(),
              Lines({trees::kRule, "■ファイルの同期", errorLine.c_str(), "      1:[ Copy ]a.txt",
                     errorLine.c_str(), "      2:[ Copy ]b.txt", trees::kRule,
                     "■同期先の余計なファイルの削除"}));
    // Yes gives the source the copy's times (3 seconds later).
    EXPECT_EQ(Units(trees::WriteTime(source_ + "a.txt")),
              Units(answer == IDYES ? TimeAt(104, 5) : TimeAt(101, 5)));
    EXPECT_EQ(Units(trees::WriteTime(source_ + "b.txt")),
              Units(answer == IDYES ? TimeAt(106, 7) : TimeAt(103, 7)));

    // The next run: the same pair after Yes; after No a copy again, no box.
    Scan();
    OpenLog();
    ASSERT_EQ(SyncFiles(run_, State()), Outcome::kDone);
    EXPECT_EQ(tmtest::MessageBoxes().size(), 2u);
    std::string log = CloseLog();
    if (answer == IDYES) {
      EXPECT_NE(log.find("\r\n      1:[ Same ]a.txt\r\n      2:[ Same ]b.txt\r\n"),
                std::string::npos)
          << log;
    } else {
      EXPECT_NE(log.find(errorLine + "\r\n      1:[Update]a.txt\r\n" + errorLine +
                         "\r\n      2:[Update]b.txt\r\n"),
                std::string::npos)
          << log;
    }
  }
}

// A destination that keeps 2-second steps, as FAT does: the copy's time
// stands for its source's, so nothing is asked, and the next run finds the
// file the same and neither copies nor saves it again.
TEST_F(FilePhaseFailuresTest, ACopyKeptTo2SecondsIsNoDateErrorAndStaysTheSame) {
  Put(source_ + "a.txt", "a", TimeAt(101, 5));
  tmtest::RoundWriteTimesTo2Seconds(true);
  for (const char *tag : {"[ Copy ]", "[ Same ]"}) {
    SCOPED_TRACE(tag);
    Scan();
    OpenLog();
    ASSERT_EQ(SyncFiles(run_, State()), Outcome::kDone);
    std::string entry = std::string("      1:") + tag + "a.txt";
    EXPECT_EQ(CloseLog(), Lines({trees::kRule, "■ファイルの同期", entry.c_str(), trees::kRule,
                                 "■同期先の余計なファイルの削除"}));
    EXPECT_TRUE(tmtest::MessageBoxes().empty());
    EXPECT_EQ(Saved(), Listing{});
    EXPECT_EQ(Units(trees::WriteTime(dest_ + "a.txt")), Units(TimeAt(102)));
    EXPECT_EQ(Units(trees::WriteTime(source_ + "a.txt")), Units(TimeAt(101, 5)));
  }
}

// A delete or a removal that says it worked while the entry stays (as Wine
// says of an immutable file) fails as a failed delete does: the log names
// it, and without /keep-going the phase ends there; with it, the file gets
// "[ Fail ]" after its "[Delete]" line and the run goes on. The difference
// folder is on a volume of its own, where a save is a copy followed by the
// delete (on one volume it is a move, and no delete is made).
TEST_F(FilePhaseFailuresTest, ADeleteThatDidNotHappenIsAFailure) {
  for (bool keepGoing : {false, true}) {
    SCOPED_TRACE(keepGoing ? "going on" : "stopping");
    NextCase();
    const std::string ownVolume = DifferenceOnItsOwnVolume();
    if (!ownVolume.empty()) GTEST_SKIP() << "no volume for the difference folder: " << ownVolume;
    run_.keepGoing = keepGoing;
    Put(dest_ + "x.txt", "x", TimeAt(1));
    Put(dest_ + "y.txt", "y", TimeAt(1));
    Scan();
    OpenLog();
    tmtest::IgnoreNthCall(tmtest::FileCall::kDelete, 1);

    EXPECT_EQ(SyncFiles(run_, State()), keepGoing ? Outcome::kDone : Outcome::kFailed);

    EXPECT_TRUE(tmtest::MessageBoxes().empty());
    if (keepGoing) {
      EXPECT_EQ(CloseLog(), Lines({trees::kRule, "■ファイルの同期", trees::kRule,
                                   "■同期先の余計なファイルの削除", "      1:[Delete]x.txt",
                                   "      1:[ Fail ]x.txt", "      2:[Delete]y.txt"}));
      EXPECT_EQ(List(dest_), (Listing{{"x.txt", "x"}}));
    } else {
      EXPECT_EQ(CloseLog(), Lines({trees::kRule, "■ファイルの同期", trees::kRule,
                                   "■同期先の余計なファイルの削除", "      1:[Delete]x.txt",
                                   "       :■ファイルを削除できませんでした：x.txt"}));
      EXPECT_EQ(List(dest_), (Listing{{"x.txt", "x"}, {"y.txt", "y"}}));
    }
    Listing saved{{"x.txt", "x"}};
    if (keepGoing) saved.emplace("y.txt", "y");
    EXPECT_EQ(Saved(), saved);
  }
}

TEST_F(FilePhaseFailuresTest, AFolderRemovalThatDidNotHappenIsAFailure) {
  trees::MakeFolders(dest_ + "old\\");
  trees::MakeFolders(dest_ + "z\\");
  Scan();
  OpenLog();
  tmtest::IgnoreNthCall(tmtest::FileCall::kRemoveFolder, 1);

  EXPECT_EQ(SyncFolders(run_, State()), Outcome::kFailed);

  EXPECT_EQ(CloseLog(), Lines({trees::kRule, "■フォルダの同期開始",
                               "       :■フォルダを削除できませんでした：old\\"}));
  EXPECT_EQ(List(dest_), (Listing{{"old\\", ""}, {"z\\", ""}}));
}

// Every save into the difference folder, a first one too, is on the disk
// before the destination's version that it keeps is replaced or deleted. On
// a volume of its own the saved copy is flushed, then takes its name, then
// the destination's file changes. On the destination's volume the new
// version is flushed first, then the old one is moved into the difference
// folder, then the new one takes its place; an extra file is moved there.
TEST_F(FilePhaseFailuresTest, EverySaveIsFlushedBeforeItsVersionIsReplacedOrDeleted) {
  for (bool ownVolume : {true, false}) {
    SCOPED_TRACE(ownVolume ? "saves by copy" : "saves by move");
    NextCase();
    if (ownVolume) {
      const std::string why = DifferenceOnItsOwnVolume();
      if (!why.empty()) GTEST_SKIP() << "no volume for the difference folder: " << why;
    }
    Put(source_ + "upd.txt", "new", TimeAt(2));
    Put(dest_ + "upd.txt", "old", TimeAt(1));
    Put(dest_ + "extra.txt", "extra", TimeAt(1));
    Put(source_ + "again.txt", "new", TimeAt(2));
    Put(dest_ + "again.txt", "old", TimeAt(1));
    Put(diff_ + "again.txt", "older", TimeAt(0));  // a save that replaces an older one
    Scan();
    tmtest::RecordFileEvents(true);

    ASSERT_EQ(SyncFiles(run_, State()), Outcome::kDone);

    const std::vector<tmtest::FileEvent> events = tmtest::RecordedFileEvents();
    tmtest::RecordFileEvents(false);
    auto at = [&](tmtest::FileCall kind, const std::string &path, const std::string &to) {
      auto found = std::find_if(events.begin(), events.end(), [&](const tmtest::FileEvent &e) {
        return e.kind == kind && e.path == path && e.to == to;
      });
      EXPECT_NE(found, events.end()) << tmtest::FileCallName(kind) << " " << path << " " << to;
      return found - events.begin();
    };
    const std::string partial = ".Twinmirror-partial";
    for (const char *name : {"upd.txt", "extra.txt", "again.txt"}) {
      SCOPED_TRACE(name);
      const std::string saved = mounts::HostPath(diff_ + name);
      const std::string live = mounts::HostPath(dest_ + name);
      const bool extra = std::string(name) == "extra.txt";
      if (ownVolume) {
        auto flushed = at(tmtest::FileCall::kFlush, saved + partial, "");
        auto named = at(tmtest::FileCall::kMove, saved + partial, saved);
        auto changed = extra ? at(tmtest::FileCall::kDelete, live, "")
                             : at(tmtest::FileCall::kMove, live + partial, live);
        EXPECT_LT(flushed, named);
        EXPECT_LT(named, changed);
      } else if (extra) {
        at(tmtest::FileCall::kMove, live, saved);
      } else {
        auto flushed = at(tmtest::FileCall::kFlush, live + partial, "");
        auto kept = at(tmtest::FileCall::kMove, live, saved);
        auto replaced = at(tmtest::FileCall::kMove, live + partial, live);
        EXPECT_LT(flushed, kept);
        EXPECT_LT(kept, replaced);
      }
    }
    EXPECT_EQ(Saved(), (Listing{{"again.txt", "old"}, {"extra.txt", "extra"}, {"upd.txt", "old"}}));
  }
}

// A source file rewritten while its copy is under way, from outside the
// Win32 layer, as another program of the host would: in place with a later
// time, or grown with its time kept. The copy is dated so that the next run
// copies it again, and both the report and the log tell. Windows programs
// cannot do this (the copy shares no writing), so only the native build
// shows it.
TEST_F(FilePhaseFailuresTest, ASourceRewrittenDuringItsCopyIsCopiedAgainNextRun) {
  struct Case {
    const char *name;
    bool laterTime;  // in place with a later time, or grown by a chunk with its time kept
    bool update;     // the destination holds an older version
  };
  for (const Case &c : {Case{"in place with a later time, a new copy", true, false},
                        Case{"grown with the same time, an update", false, true}}) {
    SCOPED_TRACE(c.name);
    NextCase();
    // One thread: the copy is under way while the file bar shows its first
    // chunk (a worker would have copied the file before that).
    run_.threads = 1;
    const std::string first(kChunkBytes, 'a');
    const std::string rest(kChunkBytes, 'b');
    Put(source_ + "big.bin", first + rest, TimeAt(100));
    if (c.update) Put(dest_ + "big.bin", "old", TimeAt(50));
    Scan();
    OpenLog();
    const std::string host = mounts::HostPath(source_ + "big.bin");
    const bool later = c.laterTime;
    auto rewritten = std::make_shared<bool>(false);
    // After the first chunk: the whole file is rewritten with other bytes.
    tmtest::SetPumpHook([host, later, rewritten] {
      int position = static_cast<int>(SendMessageA(FileBar, PBM_GETPOS, 0, 0));
      if (*rewritten || position <= 0 || position >= 10000) return;
      *rewritten = true;
      int fd = open(host.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      const std::string other((later ? 2 : 3) * kChunkBytes, 'c');
      ASSERT_EQ(pwrite(fd, other.data(), other.size(), 0), (ssize_t)other.size());
      FILETIME kept = later ? TimeAt(200) : TimeAt(100);
      timespec times[2];
      int64_t since1970 = trees::Units(kept) - 116444736000000000LL;
      times[0].tv_sec = times[1].tv_sec = since1970 / 10000000;
      times[0].tv_nsec = times[1].tv_nsec = (since1970 % 10000000) * 100;
      ASSERT_EQ(futimens(fd, times), 0);
      close(fd);
    });

    ASSERT_EQ(SyncFiles(run_, State()), Outcome::kDone);
    tmtest::SetPumpHook(nullptr);
    ASSERT_TRUE(*rewritten);

    const char *tag = c.update ? "      1:[Update]big.bin" : "      1:[ Copy ]big.bin";
    EXPECT_EQ(
        CloseLog(),
        Lines({trees::kRule, "■ファイルの同期",
               "       :■コピー中に同期元ファイルが変更されました。次回もう一度コピーします。", tag,
               trees::kRule, "■同期先の余計なファイルの削除"}));
    EXPECT_NE(
        Report().find("      1：big.bin\r\n"
                      "※コピー中に同期元ファイルが変更されました。次回もう一度コピーします。\r\n"),
        std::string::npos)
        << Report();
    // The copy keeps the time the source had when its copy began, or one 10
    // seconds before it when the rewrite kept that time.
    EXPECT_EQ(Units(trees::WriteTime(dest_ + "big.bin")),
              Units(c.laterTime ? TimeAt(100) : TimeAt(90)));

    // The next run copies it again, whole.
    Scan();
    OpenLog();
    ASSERT_EQ(SyncFiles(run_, State()), Outcome::kDone);
    std::string log = CloseLog();
    EXPECT_NE(log.find("      1:[Update]big.bin\r\n"), std::string::npos) << log;
    EXPECT_TRUE(Bytes(dest_ + "big.bin") == std::string((c.laterTime ? 2 : 3) * kChunkBytes, 'c'));
    Scan();
    OpenLog();
    ASSERT_EQ(SyncFiles(run_, State()), Outcome::kDone);
    log = CloseLog();
    EXPECT_NE(log.find("      1:[ Same ]big.bin\r\n"), std::string::npos) << log;
  }
}

}  // namespace
