// The file phase as the progress window sees it: the bars' positions, the
// status line, and CANCEL pressed at each point where the phase can stop,
// with what each leaves on disk.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/ProgressWindow.h"
#include "posix/testing/testing.h"
#include "scan/EntryList.h"
#include "support/Trees.h"
#include "sync/FilePhase.h"

namespace {

using trees::Lines;
using trees::List;
using trees::Listing;
using trees::Put;
using trees::TimeAt;

constexpr size_t kLarge = 5 * 1024 * 1024;  // more than one 4 MiB chunk

// Contents longer than a line are shown by their size and first byte.
Listing Short(Listing listing) {
  for (auto &entry : listing)
    if (entry.second.size() > 16)
      entry.second = std::to_string(entry.second.size()) + " x " + entry.second[0];
  return listing;
}

std::string Big(char c) { return std::string(kLarge, c); }

class FilePhaseProgressTest : public NativePhaseTest {
 protected:
  Listing Saved() {
    Listing diff = List(diff_);
    diff.erase("Twinmirror.log");
    return Short(diff);
  }
};

TEST_F(FilePhaseProgressTest, BarsMoveOncePerFileAndPerChunk) {
  Put(source_ + "a.txt", "a", TimeAt(1));
  Put(source_ + "b.txt", "b", TimeAt(1));
  Put(source_ + "c.txt", "c", TimeAt(1));
  Put(dest_ + "c.txt", "c", TimeAt(1));
  Put(dest_ + "x.txt", "x", TimeAt(1));
  Put(dest_ + "y.txt", "y", TimeAt(1));
  Scan();
  EXPECT_EQ(SyncFiles(run_, State()), Outcome::kDone);
  EXPECT_EQ(tmtest::ProgressPositions(OverallBar),
            (std::vector<int>{3333, 6666, 10000, 10000, 0, 5000, 10000}));
  // Two copies and two saves of one chunk each; the same file is not read.
  EXPECT_EQ(tmtest::ProgressPositions(FileBar),
            (std::vector<int>{0, 10000, 0, 10000, 0, 10000, 0, 10000}));

  NextCase();
  Scan();
  EXPECT_EQ(SyncFiles(run_, State()), Outcome::kDone);
  EXPECT_EQ(tmtest::ProgressPositions(OverallBar), (std::vector<int>{10000, 0}));
}

TEST_F(FilePhaseProgressTest, StatusLineNamesTheFileBeingLookedUp) {
  Put(source_ + "a.txt", "a", TimeAt(1));
  Put(source_ + "c.txt", "c", TimeAt(1));
  Put(source_ + "d.txt", "d", TimeAt(1));
  Put(dest_ + "c.txt", "c", TimeAt(1));
  Scan();
  std::vector<std::string> seen;
  tmtest::SetPumpHook([&seen] {
    char text[600] = "";
    GetWindowTextA(StatusLine, text, sizeof text);
    if (seen.empty() || seen.back() != text) seen.push_back(text);
  });
  EXPECT_EQ(SyncFiles(run_, State()), Outcome::kDone);
  // The window starts with "checking : -"; once c.txt has found its
  // counterpart the destination list is empty.
  EXPECT_EQ(seen, (std::vector<std::string>{"checking : -", " checking : a.txt",
                                            " checking : c.txt", "checking : -", ""}));
}

// Each row presses CANCEL when a bar has been set a given number of times. A
// cut copy or save leaves the file it would have replaced as it was.
TEST_F(FilePhaseProgressTest, CancelStopsAtTheNextPointAndLeavesNothingHalfWritten) {
  struct Case {
    const char *name;
    std::function<void(FilePhaseProgressTest &)> put;
    bool fileBar;    // else the overall bar
    size_t presses;  // press once the bar has this many positions
    Listing dest;
    Listing diff;
    std::vector<const char *> logAfterBanner;
  };
  // A file below the source ("s"), the destination ("d") or the difference
  // folder ("k", where saved copies are kept).
  auto put = [](const char *root, const char *path, std::string bytes, int seconds) {
    return [=](FilePhaseProgressTest &t) {
      const std::string &folder = root[0] == 's' ? t.source_ : root[0] == 'd' ? t.dest_ : t.diff_;
      Put(folder + path, bytes, TimeAt(seconds));
    };
  };
  auto both = [](std::vector<std::function<void(FilePhaseProgressTest &)>> steps) {
    return [=](FilePhaseProgressTest &t) {
      for (auto &step : steps) step(t);
    };
  };
  const std::string deleteBanner = std::string(trees::kRule) + "\r\n■同期先の余計なファイルの削除";
  const Case cases[] = {
      {"during a comparison",
       both({put("s", "a.txt", "BBBB", 1), put("d", "a.txt", "AAAA", 1)}),
       true,
       1,
       {{"a.txt", "AAAA"}},
       {},
       {}},
      {"during the save of a large update",
       both({put("s", "big.bin", Big('n'), 2), put("d", "big.bin", Big('o'), 1),
             put("k", "big.bin", "older", 0)}),
       true,
       1,
       {{"big.bin", "5242880 x o"}},
       {{"big.bin", "older"}},
       {}},
      {"during the save of a small update",
       both({put("s", "a.txt", "new", 2), put("d", "a.txt", "old", 1)}),
       true,
       1,
       {{"a.txt", "old"}},
       {{"a.txt", "old"}},
       {}},
      {"during the copy that replaces a file",
       both({put("s", "big.bin", Big('n'), 2), put("d", "big.bin", "old", 1)}),
       true,
       3,
       {{"big.bin", "old"}},
       {{"big.bin", "old"}},
       {}},
      {"during the copy of a new file", put("s", "big.bin", Big('n'), 1), true, 1, {}, {}, {}},
      {"during the save of a large extra file",
       put("d", "x.bin", Big('x'), 1),
       true,
       1,
       {{"x.bin", "5242880 x x"}},
       {},
       {deleteBanner.c_str()}},
      {"during the save of a small extra file",
       put("d", "x.txt", "x", 1),
       true,
       1,
       {{"x.txt", "x"}},
       {{"x.txt", "x"}},
       {deleteBanner.c_str()}},
      {"between two files",
       both({put("s", "a.txt", "a", 1), put("s", "b.txt", "b", 1)}),
       false,
       1,
       {{"a.txt", "a"}},
       {},
       {"      1:[ Copy ]a.txt"}},
      {"at the end of the source pass",
       both({put("s", "a.txt", "a", 1), put("d", "x.txt", "x", 1)}),
       false,
       2,
       {{"a.txt", "a"}, {"x.txt", "x"}},
       {},
       {"      1:[ Copy ]a.txt"}},
      {"at the start of the deletion pass",
       both({put("d", "x.txt", "x", 1), put("d", "y.txt", "y", 1)}),
       false,
       2,
       {{"x.txt", "x"}, {"y.txt", "y"}},
       {{"x.txt", "x"}},
       {deleteBanner.c_str()}},
      {"between two extra files",
       both({put("d", "x.txt", "x", 1), put("d", "y.txt", "y", 1)}),
       false,
       3,
       {{"y.txt", "y"}},
       {{"x.txt", "x"}},
       {deleteBanner.c_str(), "      1:[Delete]x.txt"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NextCase();
    run_.compareContents = 1;
    c.put(*this);
    Scan();
    OpenLog();
    HWND bar = c.fileBar ? FileBar : OverallBar;
    size_t presses = c.presses;
    CancelWhen([bar, presses] { return tmtest::ProgressPositions(bar).size() >= presses; });

    EXPECT_EQ(SyncFiles(run_, State()), Outcome::kCancelled);

    EXPECT_EQ(CancelFlag, 1);
    EXPECT_TRUE(tmtest::MessageBoxes().empty());
    EXPECT_EQ(Short(List(dest_)), c.dest);
    EXPECT_EQ(Saved(), c.diff);
    std::string expected = Lines({trees::kRule, "■ファイルの同期"});
    for (const char *line : c.logAfterBanner) expected += std::string(line) + "\r\n";
    EXPECT_EQ(CloseLog(), expected);
  }
}

}  // namespace
