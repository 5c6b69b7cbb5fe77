// Every file call of a whole mirror fails in turn: the n-th call, for n = 1,
// 2, 3, ... until a run goes through with no fault fired, once with the
// fault transient and once persistent. After each faulted run nothing the
// run was trusted with is lost, the failure was reported, and a run without
// faults then makes the destination equal the source.
#include <gtest/gtest.h>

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

// Same, updated, new and extra files, new and removed folders, a read-only
// file and an earlier saved copy, with a file beside the three folders.
void MakeWorld(const TempDir &dir) {
  const Roots roots = FreshRoots(dir.path(), dir.hostPath());
  const std::string &s = roots.source, &d = roots.dest, &k = roots.diff;
  Put(s + "same.txt", "same", TimeAt(10));
  Put(d + "same.txt", "same", TimeAt(10));
  Put(s + "upd.txt", "new version of upd", TimeAt(30));
  Put(d + "upd.txt", "old upd", TimeAt(20));
  Put(k + "upd.txt", "the upd saved by an earlier run", TimeAt(5));
  Put(s + "ro.txt", "read-only, new", TimeAt(40), FILE_ATTRIBUTE_READONLY);
  Put(d + "ro.txt", "read-only, old", TimeAt(35), FILE_ATTRIBUTE_READONLY);
  Put(s + "new\\deep\\n.txt", "a new file in new folders", TimeAt(50));
  trees::MakeFolders(s + "empty\\");
  Put(d + "extra.txt", "extra, to be removed", TimeAt(60));
  Put(d + "gone\\old.txt", "in a folder to be removed", TimeAt(70));
  std::ofstream(dir.hostPath() + "/outside.txt") << "beside the three folders";
}

snapshot::World Now(const TempDir &dir) {
  return snapshot::Take(dir.hostPath(), "src", "dst", "dif");
}

// With one thread the n-th call is the same call in every run; with several
// workers it is the n-th of whichever thread comes first, so the points
// differ from run to run, and each must hold all the same.
void Sweep(bool persistent, int threads) {
  TempDir dir;
  RunOptions run = AllOn(dir / "src\\", dir / "dst\\", dir / "dif\\");
  run.threads = threads;
  int points = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("call " + std::to_string(n) + (persistent ? ", persistent" : ", transient"));
    MakeWorld(dir);
    const snapshot::World before = Now(dir);
    tmtest::ResetFaults();
    tmtest::FailNthCall(tmtest::FileCall::kAny, n, ERROR_IO_DEVICE,
                        persistent ? tmtest::FaultMode::kFromThenOn : tmtest::FaultMode::kOnce);
    RunOutcome faulted = RunToTheEnd(run);
    const bool fired = tmtest::FaultFired();
    const char *kind = tmtest::FileCallName(tmtest::FiredKind());
    tmtest::ResetFaults();
    if (!fired) {
      EXPECT_TRUE(faulted.Finished()) << faulted.report;
      break;
    }
    SCOPED_TRACE(std::string("the call failed first: ") + kind);
    ++points;
    for (const std::string &failure : snapshot::CheckNothingLost(before, Now(dir), true))
      ADD_FAILURE() << failure;
    EXPECT_TRUE(faulted.Reported()) << "a failed call went unreported\n" << faulted.report;

    const snapshot::World faultedWorld = Now(dir);
    RunOutcome clean = RunToTheEnd(run);
    EXPECT_TRUE(clean.Finished()) << clean.report;
    const snapshot::World cleanWorld = Now(dir);
    for (const std::string &failure : snapshot::CheckMirrored(cleanWorld)) ADD_FAILURE() << failure;
    for (const std::string &path : snapshot::LeftoversWritten(faultedWorld, cleanWorld))
      ADD_FAILURE() << "a leftover where the clean run saved: " << path;
    if (::testing::Test::HasFailure()) break;  // one failing point is enough to read
  }
  printf("fault points covered (%s, %d threads): %d\n", persistent ? "persistent" : "transient",
         threads, points);
  EXPECT_GT(points, 50);
}

TEST(FaultSweepTest, EveryFileCallFailingOnceLosesNothing) { Sweep(false, 1); }

TEST(FaultSweepTest, EveryFileCallFailingFromThenOnLosesNothing) { Sweep(true, 1); }

TEST(FaultSweepTest, EveryFileCallFailingOnceWithManyWorkersLosesNothing) { Sweep(false, 8); }

TEST(FaultSweepTest, EveryFileCallFailingFromThenOnWithManyWorkersLosesNothing) { Sweep(true, 8); }

}  // namespace
