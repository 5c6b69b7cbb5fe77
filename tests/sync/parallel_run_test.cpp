// A run with many workers against the same run on one thread: on the same
// trees it leaves the same destination and difference folder, writes the
// same log and report, shows the same boxes and moves the bars through the
// same positions with the same pumps; CANCEL at any pump and a failure at
// any move stop both at the same file. Old versions go into a difference
// folder on the destination's volume by a move, and onto another volume by
// a copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/ProgressWindow.h"
#include "base/Names.h"
#include "base/Text.h"
#include "platform.h"
#include "posix/testing/testing.h"
#include "res/resource.h"
#include "support/Mounts.h"
#include "support/TempDir.h"
#include "support/Trees.h"
#include "support/WindowText.h"
#include "support/native/Snapshot.h"
#include "support/native/SweepRun.h"
#include "sync/FilePhase.h"
#include "sync/RunSync.h"

namespace {

using trees::Put;
using trees::TimeAt;

constexpr size_t kLarge = 5 * 1024 * 1024;  // two copy chunks

// What a run left and showed.
struct Seen {
  std::string report;
  std::vector<std::string> boxes;
  std::string log;
  snapshot::Tree dest, diff;
  std::vector<int> overall, file;
  int pumps = 0;       // pumps until OK was offered
  bool ended = false;  // OK was offered
  bool operator==(const Seen &) const = default;
};

std::string NameOf(int i) {
  return "d" + std::to_string(i % 13) + "\\e" + std::to_string(i % 4) +
         (i % 5 == 0 ? "\\deep\\" : "\\") + "f" + std::to_string(i) + ".txt";
}

// The older saved copies of the world below, in the difference folder `k`.
void PutSavedCopies(const std::string &k, int files) {
  for (int i = 4; i < files; i += 7)
    Put(k + NameOf(i), "file " + std::to_string(i) + " older", TimeAt(500 + i));
}

// The world of a run: `files` source files in nested folders, of every kind
// a run meets, and a few of two chunks.
void MakeWorld(const TempDir &dir, int files) {
  const Roots roots = FreshRoots(dir.path(), dir.hostPath());
  const std::string &s = roots.source, &d = roots.dest, &k = roots.diff;
  PutSavedCopies(k, files);
  for (int i = 0; i < files; ++i) {
    const std::string name = NameOf(i);
    const std::string bytes = "file " + std::to_string(i);
    const bool large = i % 997 == 100;
    const std::string content =
        large ? std::string(kLarge, static_cast<char>('a' + i % 26)) : bytes;
    switch (i % 7) {
      case 0:  // new
        Put(s + name, content, TimeAt(1000 + i));
        break;
      case 1:  // the same
        Put(s + name, content, TimeAt(1000 + i));
        Put(d + name, content, TimeAt(1000 + i));
        break;
      case 2:  // updated
        Put(s + name, content + " new", TimeAt(2000 + i));
        Put(d + name, bytes + " old", TimeAt(1000 + i));
        break;
      case 3:  // the same by its record, not by its contents
        Put(s + name, content + "A", TimeAt(1000 + i));
        Put(d + name, content + "B", TimeAt(1000 + i));
        break;
      case 4:  // updated, an older saved copy in the difference folder
        Put(s + name, content + " new", TimeAt(2000 + i));
        Put(d + name, bytes + " old", TimeAt(1000 + i));
        break;
      case 5:  // only in the destination
        Put(d + name, content, TimeAt(1000 + i));
        break;
      case 6:  // read-only, updated
        Put(s + name, content + " new", TimeAt(2000 + i), FILE_ATTRIBUTE_READONLY);
        Put(d + name, bytes + " old", TimeAt(1000 + i), FILE_ATTRIBUTE_READONLY);
        break;
    }
  }
  trees::MakeFolders(s + "empty\\");
  Put(d + "gone\\x.txt", "in a folder to be removed", TimeAt(7));
  // Kept beside the run's own log in the difference folder.
  Put(d + "Twinmirror.log", "a destination file named as the log", TimeAt(8));
  tmtest::ResetFaults();
}

// Runs through the windows' report, every box OK, the date question No;
// CANCEL is pressed at pump `cancelAt` (0: never).
Seen RunWith(const TempDir &dir, RunOptions run, int threads, int cancelAt = 0) {
  run.threads = threads;
  Seen seen;
  tmtest::ResetWindows();
  tmtest::SetMessageBoxResponder([](const tmtest::MessageBoxCall &box) {
    return (box.style & 0xF) == MB_YESNO ? IDNO : IDOK;
  });
  bool closed = false;
  int pumps = 0;
  tmtest::SetPumpHook([&] {
    if (closed || ProgressWindow == nullptr || !IsWindow(ProgressWindow)) return;
    ++pumps;
    HWND button = GetDlgItem(ProgressWindow, IDC_PROGRESS_BUTTON);
    if (TextOf(button) == "OK") {
      seen.report = TextOf(ReportBox);
      seen.overall = tmtest::ProgressPositions(OverallBar);
      seen.file = tmtest::ProgressPositions(FileBar);
      seen.pumps = pumps;
      seen.ended = true;
      closed = true;
    } else if (pumps != cancelAt) {
      return;
    }
    PostMessageA(ProgressWindow, WM_COMMAND, MAKEWPARAM(IDC_PROGRESS_BUTTON, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
  });
  // Every step shown as it comes, so that the bars' histories hold them all.
  WindowReport report;
  report.instance = GetModuleHandleA(nullptr);
  report.pace = 0;
  CancelFlag = 0;
  DateErrorAsked = FixSourceDates = 0;
  EXPECT_TRUE(RunSync(run, report));
  tmtest::SetPumpHook(nullptr);
  for (const tmtest::MessageBoxCall &box : tmtest::MessageBoxes())
    seen.boxes.push_back(box.caption + "\n" + box.text);
  tmtest::ResetWindows();
  seen.log = trees::MaskStamps(trees::Bytes(dir / "dif\\Twinmirror.log"));
  seen.dest = snapshot::Take(dir.hostPath() + "/dst");
  seen.diff = snapshot::Take(dir.hostPath() + "/dif");
  seen.diff.erase("Twinmirror.log");
  return seen;
}

// The temporary files left in a tree.
std::vector<std::string> Partials(const snapshot::Tree &tree) {
  std::vector<std::string> found;
  for (const auto &entry : tree)
    if (snapshot::IsPartial(entry.first)) found.push_back(entry.first);
  return found;
}

// The paths at which two trees differ, for a failure's message.
std::string Differences(const snapshot::Tree &a, const snapshot::Tree &b) {
  std::string out;
  for (const auto &entry : a) {
    auto other = b.find(entry.first);
    if (other == b.end()) {
      out += " only in the first: " + entry.first;
    } else if (!(other->second == entry.second)) {
      out += " differs: " + entry.first + " (" + std::to_string(entry.second.writeNanos) + " " +
             std::to_string(entry.second.mode) + " / " + std::to_string(other->second.writeNanos) +
             " " + std::to_string(other->second.mode) + ")";
    }
  }
  for (const auto &entry : b)
    if (a.find(entry.first) == a.end()) out += " only in the second: " + entry.first;
  return out;
}

RunOptions Options(const TempDir &dir) {
  return AllOn(dir / "src\\", dir / "dst\\", dir / "dif\\");
}

TEST(ParallelRunTest, ManyWorkersRunAsOneThreadRuns) {
  TempDir dir;
  for (int compare : {1, 0}) {
    SCOPED_TRACE(compare ? "contents compared" : "records compared");
    RunOptions run = Options(dir);
    run.compareContents = compare;
    MakeWorld(dir, 3000);
    const Seen one = RunWith(dir, run, 1);
    ASSERT_TRUE(one.ended);
    EXPECT_TRUE(one.boxes.empty());
    MakeWorld(dir, 3000);
    const Seen many = RunWith(dir, run, 8);
    EXPECT_EQ(many.report, one.report);
    EXPECT_EQ(many.boxes, one.boxes);
    EXPECT_EQ(many.log, one.log);
    EXPECT_TRUE(many.dest == one.dest) << Differences(many.dest, one.dest);
    EXPECT_TRUE(many.diff == one.diff) << Differences(many.diff, one.diff);
    EXPECT_EQ(many.overall, one.overall);
    EXPECT_EQ(many.file, one.file);
    EXPECT_EQ(many.pumps, one.pumps);
    EXPECT_TRUE(Partials(many.dest).empty());
    EXPECT_TRUE(Partials(many.diff).empty());
  }
}

// CANCEL at pumps spread over a whole run, with the workers ahead of it:
// both runs stop at the same step, so nothing after it is put in place,
// and no temporary file is left.
TEST(ParallelRunTest, CancelAtAnyPumpStopsManyWorkersWhereOneThreadStops) {
  TempDir dir;
  const RunOptions run = Options(dir);
  MakeWorld(dir, 200);
  const Seen whole = RunWith(dir, run, 1);
  ASSERT_TRUE(whole.ended);
  constexpr int kPoints = 30;
  for (int point = 0; point < kPoints; ++point) {
    const int at = 1 + point * (whole.pumps - 2) / (kPoints - 1);
    SCOPED_TRACE("CANCEL at pump " + std::to_string(at) + " of " + std::to_string(whole.pumps));
    MakeWorld(dir, 200);
    const Seen one = RunWith(dir, run, 1, at);
    MakeWorld(dir, 200);
    const Seen many = RunWith(dir, run, 8, at);
    EXPECT_EQ(many.report, one.report);
    EXPECT_EQ(many.log, one.log);
    EXPECT_TRUE(many.dest == one.dest) << Differences(many.dest, one.dest);
    EXPECT_TRUE(many.diff == one.diff) << Differences(many.diff, one.diff);
    EXPECT_EQ(many.overall, one.overall);
    EXPECT_EQ(many.file, one.file);
    EXPECT_EQ(Partials(many.dest), std::vector<std::string>());
    EXPECT_EQ(Partials(many.diff), std::vector<std::string>());
    if (::testing::Test::HasFailure()) break;
  }
}

// Moves are made by the run's own thread alone, in the list's order, so the
// n-th move is the same in both runs; a source file that vanishes fails in
// its worker, whose box is shown at the file's place.
TEST(ParallelRunTest, AFailureAnywhereStopsManyWorkersWhereOneThreadStops) {
  TempDir dir;
  MakeWorld(dir, 100);
  RunOptions run = Options(dir);
  run.threads = 1;
  ASSERT_TRUE(RunToTheEnd(run).Finished());
  const int moves = tmtest::FileCallsMade(tmtest::FileCall::kMove);
  ASSERT_GT(moves, 20);
  struct Fault {
    std::string name;
    std::function<void()> arm;
  };
  std::vector<Fault> faults;
  for (int n = 1; n <= moves; n += 1 + moves / 12) {
    faults.push_back({"move " + std::to_string(n), [n] {
                        tmtest::FailNthCall(tmtest::FileCall::kMove, n, ERROR_ACCESS_DENIED);
                      }});
  }
  for (int i : {0, 3, 4, 6, 99}) {
    const std::string name = dir / ("src\\" + NameOf(i));
    faults.push_back({"f" + std::to_string(i) + " vanishes",
                      [name] { tmtest::VanishBeforeOpen(name.c_str()); }});
  }
  for (int keepGoing : {0, 1}) {
    for (const Fault &fault : faults) {
      SCOPED_TRACE(fault.name + (keepGoing ? ", keep going" : ""));
      RunOptions options = Options(dir);
      options.keepGoing = keepGoing;
      MakeWorld(dir, 100);
      fault.arm();
      const Seen one = RunWith(dir, options, 1);
      MakeWorld(dir, 100);
      fault.arm();
      const Seen many = RunWith(dir, options, 8);
      // Told: a box, or (a comparison that fails shows none) the report.
      EXPECT_TRUE(!one.boxes.empty() || one.report.find("エラー") != std::string::npos);
      EXPECT_EQ(many.report, one.report);
      EXPECT_EQ(many.boxes, one.boxes);
      EXPECT_EQ(many.log, one.log);
      EXPECT_TRUE(many.dest == one.dest) << Differences(many.dest, one.dest);
      EXPECT_TRUE(many.diff == one.diff) << Differences(many.diff, one.diff);
      EXPECT_EQ(many.file, one.file);
      EXPECT_EQ(Partials(many.dest), std::vector<std::string>());
      EXPECT_EQ(Partials(many.diff), std::vector<std::string>());
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// The bytes under way ahead: 512 MiB a worker, at most a quarter of the
// volume's free space, 512 MiB in all when the free space is not known.
TEST(ParallelRunTest, TheBytesAheadAreBoundByTheWorkersAndTheFreeSpace) {
  constexpr uint64_t kMiB = 1024 * 1024;
  const struct {
    int workers;
    std::optional<uint64_t> free;
    uint64_t most;
  } cases[] = {
      {8, 1000000 * kMiB, 4096 * kMiB},
      {8, 8192 * kMiB, 2048 * kMiB},
      {2, 8192 * kMiB, 1024 * kMiB},
      {8, 3, 0},
      {8, 0, 0},
      {8, std::nullopt, 512 * kMiB},
      {2, std::nullopt, 512 * kMiB},
  };
  for (const auto &c : cases)
    EXPECT_EQ(MostBytesAhead(c.workers, c.free), c.most)
        << c.workers << " workers, " << (c.free ? std::to_string(*c.free) : "unknown") << " free";
}

// On a nearly full destination the workers copy no further ahead than the
// free space allows: a file's temporary copy (seen from its flush until it
// is moved into place) is under way beside at most as many others as a
// quarter of the free space holds, one at a time when it holds none. The
// run leaves what a serial run leaves, and so does one whose free space
// cannot be read.
TEST(ParallelRunTest, ANearlyFullDestinationBoundsTheCopiesUnderWay) {
  constexpr int kFiles = 40;
  constexpr size_t kSize = 64 * 1024;
  TempDir dir;
  auto makeWorld = [&dir] {
    const Roots roots = FreshRoots(dir.path(), dir.hostPath());
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "d" + std::to_string(i % 3) + "\\f" + std::to_string(i) + ".bin";
      Put(roots.source + name, std::string(kSize, static_cast<char>('a' + i % 26)), TimeAt(20));
      Put(roots.dest + name, "old " + std::to_string(i), TimeAt(10));
    }
    tmtest::ResetFaults();
  };
  makeWorld();
  const Seen one = RunWith(dir, Options(dir), 1);
  ASSERT_TRUE(one.ended);
  const struct {
    const char *name;
    std::function<void()> arm;
    size_t mostUnderWay;  // 0: not bounded by the free space
  } cases[] = {
      {"no room to spare", [] { tmtest::LimitFreeSpace(3); }, 1},
      {"room for two ahead", [] { tmtest::LimitFreeSpace(8 * kSize); }, 2},
      {"the free space unread",
       [] { tmtest::FailNthCall(tmtest::FileCall::kFreeSpace, 1, ERROR_ACCESS_DENIED); }, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    makeWorld();
    c.arm();
    tmtest::RecordFileEvents(true);
    const Seen many = RunWith(dir, Options(dir), 8);
    const std::vector<tmtest::FileEvent> events = tmtest::RecordedFileEvents();
    EXPECT_EQ(tmtest::FileCallsMade(tmtest::FileCall::kFreeSpace), 1);
    tmtest::ResetFaults();
    std::set<std::string> underWay;
    size_t most = 0, flushed = 0;
    for (const tmtest::FileEvent &event : events) {
      if (!snapshot::IsPartial(event.path)) continue;
      if (event.kind == tmtest::FileCall::kFlush) {
        underWay.insert(event.path);
        most = std::max(most, underWay.size());
        ++flushed;
      } else if (event.kind == tmtest::FileCall::kMove) {
        underWay.erase(event.path);
      }
    }
    EXPECT_EQ(flushed, static_cast<size_t>(kFiles));
    EXPECT_TRUE(underWay.empty());
    if (c.mostUnderWay != 0) {
      EXPECT_LE(most, c.mostUnderWay);
    }
    EXPECT_EQ(many.report, one.report);
    EXPECT_EQ(many.boxes, one.boxes);
    EXPECT_EQ(many.log, one.log);
    EXPECT_TRUE(many.dest == one.dest) << Differences(many.dest, one.dest);
    EXPECT_TRUE(many.diff == one.diff) << Differences(many.diff, one.diff);
  }
}

// A world of files that only the destination has, each in folders that the
// difference folder lacks: the deletion pass's workers make those folders
// ahead of the files' turns.
void MakeDeletionWorld(const TempDir &dir, int files) {
  const Roots roots = FreshRoots(dir.path(), dir.hostPath());
  // As many files that stay, so that the run asks nothing about the deletions.
  for (int i = 0; i < files; ++i) {
    const std::string name = "same\\s" + std::to_string(i) + ".txt";
    Put(roots.source + name, "the same", TimeAt(1));
    Put(roots.dest + name, "the same", TimeAt(1));
  }
  for (int i = 0; i < files; ++i)
    Put(roots.dest + "g" + std::to_string(i % 3) + "\\h" + std::to_string(i) + "\\x.txt",
        "extra " + std::to_string(i), TimeAt(100 + i));
  tmtest::ResetFaults();
}

// CANCEL at every pump and a failure at every move of a run that mostly
// deletes: with workers ahead, the folders made for the files after the stop
// go again, and the run leaves what one thread leaves.
TEST(ParallelRunTest, ADeletionPassStoppedAnywhereLeavesTheFoldersOneThreadLeaves) {
  TempDir dir;
  constexpr int kFiles = 16;
  MakeDeletionWorld(dir, kFiles);
  RunOptions serial = Options(dir);
  serial.threads = 1;
  ASSERT_TRUE(RunToTheEnd(serial).Finished());
  const int moves = tmtest::FileCallsMade(tmtest::FileCall::kMove);
  ASSERT_GE(moves, kFiles);
  MakeDeletionWorld(dir, kFiles);
  const Seen whole = RunWith(dir, Options(dir), 1);
  ASSERT_TRUE(whole.ended);
  struct Stop {
    std::string name;
    int cancelAt = 0;
    int failedMove = 0;
  };
  std::vector<Stop> stops;
  constexpr int kPoints = 12;
  for (int point = 0; point < kPoints; ++point) {
    const int at = 1 + point * (whole.pumps - 2) / (kPoints - 1);
    stops.push_back({"CANCEL at pump " + std::to_string(at), at, 0});
  }
  for (int n = 1; n <= moves; n += 1 + moves / 8)
    stops.push_back({"move " + std::to_string(n) + " fails", 0, n});
  for (const Stop &stop : stops) {
    SCOPED_TRACE(stop.name);
    Seen seen[2];
    for (int k = 0; k < 2; ++k) {
      MakeDeletionWorld(dir, kFiles);
      if (stop.failedMove)
        tmtest::FailNthCall(tmtest::FileCall::kMove, stop.failedMove, ERROR_ACCESS_DENIED);
      seen[k] = RunWith(dir, Options(dir), k == 0 ? 1 : 8, stop.cancelAt);
    }
    const Seen &one = seen[0], &many = seen[1];
    EXPECT_EQ(many.report, one.report);
    EXPECT_EQ(many.boxes, one.boxes);
    EXPECT_EQ(many.log, one.log);
    EXPECT_TRUE(many.dest == one.dest) << Differences(many.dest, one.dest);
    EXPECT_TRUE(many.diff == one.diff) << Differences(many.diff, one.diff);
    if (::testing::Test::HasFailure()) return;
  }
}

// The inode of a host file, 0 when there is none.
ino_t InodeOf(const std::string &hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 ? st.st_ino : 0;
}

// On one volume the old versions are moved (the same inodes reach the
// difference folder); on a volume of its own they are copied, with the
// same bytes, times and attributes, and the run reads the same.
TEST(ParallelRunTest, OldVersionsAreMovedOnOneVolumeAndCopiedToAnother) {
  TempDir dir;
  const std::string host = dir.hostPath();
  const std::vector<std::string> kept = {"d2/e2/f2.txt", "d4/e0/f4.txt", "d5/e1/deep/f5.txt",
                                         "d6/e2/f6.txt"};
  for (int threads : {1, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    MakeWorld(dir, 40);
    std::vector<ino_t> before;
    for (const std::string &path : kept) before.push_back(InodeOf(host + "/dst/" + path));
    const Seen moved = RunWith(dir, Options(dir), threads);
    ASSERT_TRUE(moved.ended);
    EXPECT_TRUE(moved.boxes.empty());
    for (size_t i = 0; i < kept.size(); ++i) {
      ASSERT_NE(before[i], 0u) << kept[i];
      EXPECT_EQ(InodeOf(host + "/dif/" + kept[i]), before[i]) << kept[i];
    }
    EXPECT_NE(InodeOf(host + "/dif/Twinmirror.log.saved"), 0u);

    const std::string unavailable = mounts::Unavailable({"mountpoint"});
    if (!unavailable.empty()) GTEST_SKIP() << "no second volume for the copies: " << unavailable;
    MakeWorld(dir, 40);
    mounts::Mounts volume;
    ASSERT_TRUE(volume.Tmpfs("64m", host + "/dif"));
    PutSavedCopies(dir / "dif\\", 40);
    tmtest::ResetFaults();
    const Seen copied = RunWith(dir, Options(dir), threads);
    EXPECT_TRUE(copied.boxes.empty());
    EXPECT_EQ(copied.report, moved.report);
    EXPECT_EQ(copied.log, moved.log);
    EXPECT_TRUE(copied.dest == moved.dest);
    EXPECT_TRUE(copied.diff == moved.diff);
    EXPECT_EQ(Partials(copied.diff), std::vector<std::string>());
  }
}

// A world of files mostly the same in both trees: the same ones between
// updated, new and deleted ones, with wide names, a name that differs from
// one before it only in letter case, a name that Windows cannot hold and one
// that looks like the leftover of a copy.
void MakeMostlySameWorld(const TempDir &dir) {
  const Roots roots = FreshRoots(dir.path(), dir.hostPath());
  const std::string &s = roots.source, &d = roots.dest;
  for (int i = 0; i < 900; ++i) {
    const std::string name = "d" + std::to_string(i % 7) + (i % 3 ? "\\" : "\\\x83\x74\x83\x40") +
                             "f" + std::to_string(i) + ".txt";
    const std::string bytes = "file " + std::to_string(i);
    Put(s + name, bytes, TimeAt(1000 + i));
    if (i % 97 == 13) {
      Put(d + name, bytes + " old", TimeAt(900 + i));  // updated
    } else if (i % 89 != 7) {
      Put(d + name, bytes, TimeAt(1000 + i));  // the same; else new
    }
    if (i % 101 == 50) Put(d + name + "x", "deleted", TimeAt(5));
  }
  Put(s + "d1\\Case.txt", "a", TimeAt(3));
  Put(d + "d1\\Case.txt", "a", TimeAt(3));
  // Names that only the host's calls make as they are spelled; the second
  // the same file in both trees.
  const std::string host = dir.hostPath();
  for (const char *name : {"/src/d1/case.txt", "/src/d2/dot."}) {
    FILE *file = fopen((host + name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("b", file);
    fclose(file);
    const struct timespec times[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (host + name).c_str(), times, 0), 0);
  }
  ASSERT_EQ(link((host + "/src/d2/dot.").c_str(), (host + "/dst/d2/dot.").c_str()), 0);
  const std::string looksLeft =
      "d3\\y.txt" + ShiftJisForm(kPartialSuffix, std::char_traits<WCHAR>::length(kPartialSuffix));
  Put(s + looksLeft, "y", TimeAt(6));
  Put(d + looksLeft, "y", TimeAt(6));
  tmtest::ResetFaults();
}

// Files that both trees have the same are kept as runs of their names while
// the trees are listed; contents compared, every file keeps its record. Both
// runs list, number, leave out, log and leave the same.
TEST(ParallelRunTest, FilesKeptAsRunsOfNamesRunAsFilesCompared) {
  TempDir dir;
  for (int threads : {1, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    RunOptions run = Options(dir);
    run.compareContents = 1;
    MakeMostlySameWorld(dir);
    const Seen compared = RunWith(dir, run, threads);
    ASSERT_TRUE(compared.ended);
    run.compareContents = 0;
    MakeMostlySameWorld(dir);
    const Seen packed = RunWith(dir, run, threads);
    ASSERT_TRUE(packed.ended);
    EXPECT_EQ(packed.report, compared.report);
    EXPECT_EQ(packed.boxes, compared.boxes);
    EXPECT_EQ(packed.log, compared.log);
    EXPECT_TRUE(packed.dest == compared.dest) << Differences(packed.dest, compared.dest);
    EXPECT_TRUE(packed.diff == compared.diff) << Differences(packed.diff, compared.diff);
    EXPECT_NE(packed.report.find("d1\\case.txt"), std::string::npos);
    EXPECT_NE(packed.report.find("d2\\dot."), std::string::npos);
  }
}

}  // namespace
