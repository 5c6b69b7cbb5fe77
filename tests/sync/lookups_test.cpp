// How often a run asks a folder for a name that is not there: a file system
// that reads a whole folder to learn that (Wine does) reads it once per such
// lookup, so in a big folder each one costs more the more files it holds. A
// run that copies N files into one folder asks it at most N times, plus a
// few for the run's own files.
#include <gtest/gtest.h>

#include <string>

#include "platform.h"
#include "posix/testing/testing.h"
#include "support/TempDir.h"
#include "support/Trees.h"
#include "support/native/SweepRun.h"

namespace {

using trees::Listing;
using trees::Put;
using trees::TimeAt;

constexpr int kFiles = 120;
// The run's lock and staging folder, the log and a constant few besides.
constexpr int kRunsOwn = 4;

std::string NameOf(int i) { return "file" + std::to_string(i) + ".txt"; }

TEST(LookupsTest, ACopiedFileAsksItsFolderForAMissingNameAtMostOnce) {
  struct Case {
    const char *name;
    bool old;         // the destination holds an older version of each file
    bool difference;  // the old versions are kept by moves
  };
  const Case cases[] = {
      {"a first mirror", false, true},
      {"an update keeping the old versions", true, true},
      {"an update without a difference folder", true, false},
  };
  for (const Case &c : cases)
    for (int threads : {1, 8}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(std::to_string(threads) + " threads");
      TempDir dir;
      const Roots roots = FreshRoots(dir.path(), dir.hostPath());
      for (int i = 0; i < kFiles; ++i) {
        Put(roots.source + NameOf(i), "new " + std::to_string(i), TimeAt(20));
        if (c.old) Put(roots.dest + NameOf(i), "old " + std::to_string(i), TimeAt(10));
      }
      RunOptions run = AllOn(roots.source, roots.dest, c.difference ? roots.diff : "");
      run.threads = threads;
      tmtest::ResetFaults();
      tmtest::CountMissingNamesIn(roots.dest.c_str());
      const RunOutcome outcome = RunToTheEnd(run);
      const int asked = tmtest::MissingNamesCounted();
      tmtest::ResetFaults();
      EXPECT_TRUE(outcome.Finished()) << outcome.report;
      EXPECT_LE(asked, kFiles + kRunsOwn);
      Listing expected;
      for (int i = 0; i < kFiles; ++i) expected[NameOf(i)] = "new " + std::to_string(i);
      EXPECT_EQ(trees::List(roots.dest), expected);
    }
}

}  // namespace
