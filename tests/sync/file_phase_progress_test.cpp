// The file phase as the progress window sees it: the bars' positions, the
// status line, and CANCEL pressed at each point where the phase can stop,
// with what each leaves on disk.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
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
  for (bool ownVolume : {false, true}) {
    SCOPED_TRACE(ownVolume ? "the difference folder on a volume of its own" : "one volume");
    NextCase();
    if (ownVolume) {
      const std::string why = DifferenceOnItsOwnVolume();
      if (!why.empty()) GTEST_SKIP() << "saves by copy not tried: " << why;
    }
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
    // Two copies of one chunk each; the same file is not read. The saves of
    // the two extra files are moves within one volume, else copies of one
    // chunk each.
    EXPECT_EQ(tmtest::ProgressPositions(FileBar),
              ownVolume ? (std::vector<int>{0, 10000, 0, 10000, 0, 10000, 0, 10000})
                        : (std::vector<int>{0, 10000, 0, 10000}));

    NextCase();
    Scan();
    EXPECT_EQ(SyncFiles(run_, State()), Outcome::kDone);
    EXPECT_EQ(tmtest::ProgressPositions(OverallBar), (std::vector<int>{10000, 0}));
  }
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
// cut copy or save leaves the file it would have replaced as it was. The
// rows run with the difference folder on a volume of its own, where saves
// are copies, then on the destination's, where they are moves made after
// the new version is whole: there `moved` tells what differs (a row whose
// press comes at no step of a move is left out).
TEST_F(FilePhaseProgressTest, CancelStopsAtTheNextPointAndLeavesNothingHalfWritten) {
  struct Case {
    const char *name;
    std::function<void(FilePhaseProgressTest &)> put;
    bool fileBar;    // else the overall bar
    size_t presses;  // press once the bar has this many positions
    Listing dest;
    Listing diff;
    std::vector<const char *> logAfterBanner;
    struct Moved {
      bool applies = true;
      Listing dest;
      Listing diff;
      std::vector<const char *> logAfterBanner;
    };
    std::optional<Moved> moved = std::nullopt;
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
      // By a move, the first step is the copy's, which then completes:
      // nothing is put in place all the same, and nothing is saved.
      {"during the save of a small update",
       both({put("s", "a.txt", "new", 2), put("d", "a.txt", "old", 1)}),
       true,
       1,
       {{"a.txt", "old"}},
       {{"a.txt", "old"}},
       {},
       Case::Moved{true, {{"a.txt", "old"}}, {}, {}}},
      // By a move, the third step is the copy's last.
      {"during the copy that replaces a file",
       both({put("s", "big.bin", Big('n'), 2), put("d", "big.bin", "old", 1)}),
       true,
       3,
       {{"big.bin", "old"}},
       {{"big.bin", "old"}},
       {},
       Case::Moved{true, {{"big.bin", "old"}}, {}, {}}},
      {"during the copy of a new file", put("s", "big.bin", Big('n'), 1), true, 1, {}, {}, {}},
      {"during the save of a large extra file",
       put("d", "x.bin", Big('x'), 1),
       true,
       1,
       {{"x.bin", "5242880 x x"}},
       {},
       {deleteBanner.c_str()},
       Case::Moved{false, {}, {}, {}}},
      {"during the save of a small extra file",
       put("d", "x.txt", "x", 1),
       true,
       1,
       {{"x.txt", "x"}},
       {{"x.txt", "x"}},
       {deleteBanner.c_str()},
       Case::Moved{false, {}, {}, {}}},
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
      // A save by a move is the deletion: its line is logged.
      {"at the start of the deletion pass",
       both({put("d", "x.txt", "x", 1), put("d", "y.txt", "y", 1)}),
       false,
       2,
       {{"x.txt", "x"}, {"y.txt", "y"}},
       {{"x.txt", "x"}},
       {deleteBanner.c_str()},
       Case::Moved{true,
                   {{"y.txt", "y"}},
                   {{"x.txt", "x"}},
                   {deleteBanner.c_str(), "      1:[Delete]x.txt"}}},
      {"between two extra files",
       both({put("d", "x.txt", "x", 1), put("d", "y.txt", "y", 1)}),
       false,
       3,
       {{"y.txt", "y"}},
       {{"x.txt", "x"}},
       {deleteBanner.c_str(), "      1:[Delete]x.txt"}},
  };
  for (bool ownVolume : {false, true}) {
    SCOPED_TRACE(ownVolume ? "saves by copy" : "saves by move");
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      if (!ownVolume && c.moved && !c.moved->applies) continue;
      NextCase();
      if (ownVolume) {
        const std::string why = DifferenceOnItsOwnVolume();
        if (!why.empty()) GTEST_SKIP() << "saves by copy not tried: " << why;
      }
      const bool moved = !ownVolume && c.moved;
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
      EXPECT_EQ(Short(List(dest_)), moved ? c.moved->dest : c.dest);
      EXPECT_EQ(Saved(), moved ? c.moved->diff : c.diff);
      std::string expected = Lines({trees::kRule, "■ファイルの同期"});
      for (const char *line : moved ? c.moved->logAfterBanner : c.logAfterBanner)
        expected += std::string(line) + "\r\n";
      EXPECT_EQ(CloseLog(), expected);
      // No temporary file is left anywhere.
      for (const std::string *root : {&dest_, &diff_})
        for (const auto &entry : List(*root))
          EXPECT_EQ(entry.first.find(".Twinmirror-partial"), std::string::npos) << entry.first;
    }
  }
}

}  // namespace
