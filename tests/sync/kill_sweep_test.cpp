// A real run on a real tree is killed with SIGKILL at points spread over its
// whole length, from its first file call to its last: after each kill nothing
// it was trusted with is lost and every real name holds a whole version;
// the next run then completes, and leaves no leftover in the destination,
// nor in the difference folder at any path that it wrote.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform.h"
#include "posix/testing/testing.h"
#include "support/TempDir.h"
#include "support/Trees.h"
#include "support/native/Snapshot.h"
#include "support/native/SweepRun.h"

namespace {

using trees::Put;
using trees::TimeAt;

constexpr int kKillPoints = 60;

std::string Large(char fill, size_t mebibytes) { return std::string(mebibytes << 20, fill); }

// Three large files (each several copy chunks long) and many small ones;
// some the destination lacks, some it holds in an older version, some it
// holds alone; an earlier run's saved copies in the difference folder.
void MakeWorld(const TempDir &dir) {
  const Roots roots = FreshRoots(dir.path(), dir.hostPath());
  const std::string &s = roots.source, &d = roots.dest, &k = roots.diff;
  Put(s + "big\\new.bin", Large('n', 9), TimeAt(100));
  Put(s + "big\\upd.bin", Large('u', 10), TimeAt(200));
  Put(d + "big\\upd.bin", Large('o', 11), TimeAt(150));
  Put(k + "big\\upd.bin", Large('e', 1), TimeAt(50));
  Put(d + "big\\gone.bin", Large('g', 9), TimeAt(120));
  for (int i = 0; i < 120; ++i) {
    const std::string name = "small\\" + std::to_string(i % 7) + "\\f" + std::to_string(i) + ".txt";
    const std::string bytes = "small file " + std::to_string(i);
    Put(s + name, bytes + " new", TimeAt(1000 + i));
    if (i % 3 == 0) Put(d + name, bytes + " old", TimeAt(500 + i));
    if (i % 3 == 1) Put(d + name, bytes + " new", TimeAt(1000 + i));
    if (i % 9 == 0) Put(k + name, bytes + " saved long ago", TimeAt(10));
  }
  for (int i = 0; i < 30; ++i) Put(d + "extra\\x" + std::to_string(i) + ".txt", "x", TimeAt(7));
  std::ofstream(dir.hostPath() + "/outside.txt") << "beside the three folders";
}

snapshot::World Now(const TempDir &dir) {
  return snapshot::Take(dir.hostPath(), "src", "dst", "dif");
}

// Runs in a child process that dies by SIGKILL at its n-th file call;
// returns whether it did die so (a run with fewer calls ends by itself).
bool KilledAt(const RunOptions &run, int n) {
  fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    tmtest::ResetFaults();
    tmtest::KillAtNthCall(n);
    RunToTheEnd(run);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// With `threads` workers (0: the default for the machine); with several,
// the kill comes at the n-th call of any thread.
void KillSweep(int threads) {
  TempDir dir;
  RunOptions run = AllOn(dir / "src\\", dir / "dst\\", dir / "dif\\");
  run.threads = threads;
  MakeWorld(dir);
  tmtest::ResetFaults();
  ASSERT_TRUE(RunToTheEnd(run).Finished());
  // The calls of a whole run, counted on every thread.
  const int calls = tmtest::FileCallsMade();
  ASSERT_GT(calls, kKillPoints);

  int killed = 0;
  for (int point = 0; point < kKillPoints; ++point) {
    const int n = 1 + static_cast<int>(int64_t(point) * (calls - 1) / (kKillPoints - 1));
    SCOPED_TRACE("killed at call " + std::to_string(n) + " of " + std::to_string(calls));
    MakeWorld(dir);
    const snapshot::World before = Now(dir);
    if (KilledAt(run, n)) ++killed;
    const snapshot::World afterKill = Now(dir);
    for (const std::string &failure : snapshot::CheckNothingLost(before, afterKill, true))
      ADD_FAILURE() << failure;

    RunOutcome next = RunToTheEnd(run);
    EXPECT_TRUE(next.Finished()) << next.report;
    const snapshot::World afterNext = Now(dir);
    for (const std::string &failure : snapshot::CheckNothingLost(afterKill, afterNext, true))
      ADD_FAILURE() << "in the next run: " << failure;
    for (const std::string &failure : snapshot::CheckMirrored(afterNext)) ADD_FAILURE() << failure;
    for (const std::string &path : snapshot::LeftoversWritten(afterKill, afterNext))
      ADD_FAILURE() << "a leftover where the next run saved: " << path;
    // A lock that the killed run left is taken by the next run and goes with it.
    EXPECT_EQ(afterNext.diff.count("Twinmirror.lock"), 0u);
    if (::testing::Test::HasFailure()) break;
  }
  printf("kill points (%d threads): %d, of which the run died at %d\n", threads, kKillPoints,
         killed);
  EXPECT_GE(killed, kKillPoints - 1);
}

TEST(KillSweepTest, ARunKilledAnywhereLosesNothingAndTheNextRunCompletes) { KillSweep(1); }

TEST(KillSweepTest, ARunOfManyWorkersKilledAnywhereLosesNothingAndTheNextRunCompletes) {
  KillSweep(8);
}

}  // namespace
