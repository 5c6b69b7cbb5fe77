// The folder scanner's failures, each with its search-error boxes, and links
// to folders in a scanned tree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/testing/testing.h"
#include "report/RunReport.h"
#include "scan/Scanner.h"
#include "support/Reports.h"
#include "support/TempDir.h"
#include "support/WidePaths.h"
#include "sync/FileOps.h"

namespace fs = std::filesystem;

namespace {

using Paths = std::vector<std::string>;

// How the scan under test treats links: the source scan enters them, the
// destination scan records them.
constexpr bool kEnterLinks = true;
constexpr bool kRecordLinks = false;

const std::string kCaption = "■検索エラー";
const std::string kText =
    "以下のフォルダを検索できませんでした。\n検索可能なファイルが無いか、\n"
    "パスが非常に長いためにアクセスできないなど\n何らかの不具合があるものと思われます。\n"
    "外部からアクセスできるか確認してみて下さい。\n\n";

// Writes through the host, which can make paths beyond MAX_PATH.
void Put(const std::string &hostPath, const std::string &bytes = "x") {
  fs::create_directories(fs::path(hostPath).parent_path());
  FILE *file = fopen(hostPath.c_str(), "wb");
  ASSERT_NE(file, nullptr) << hostPath;
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

struct Scan {
  EntryList files;
  EntryList folders;
  int32_t fileCount = -1;
  int32_t folderCount = -1;
  Outcome result = Outcome::kCancelled;

  Scan(const std::string &root, bool recurse, bool enterLinks, const char *pattern = "*.*") {
    ScanRequest request;
    request.root = LongPath(root);
    request.pattern = pattern;
    request.recurse = recurse;
    request.enterLinks = enterLinks;
    request.files = &files;
    request.folders = &folders;
    ScanResult counts;
    result = ScanFolder(request, counts);
    fileCount = counts.fileCount;
    folderCount = counts.folderCount;
  }
  ~Scan() {
    FreeEntryList(files.next, 0, 1, nullptr);
    FreeEntryList(folders.next, 0, 1, nullptr);
  }
  static Paths Of(const EntryLink &list) {
    Paths paths;
    for (EntryRecord *record = list.next; record != nullptr; record = record->next) {
      paths.push_back(ShiftJisForm(EntryPath(record), EntryPathLength(record)));
    }
    return paths;
  }
};

// The paths as the boxes show them: a box's text is cut at 518 bytes.
Paths Shown(const Paths &paths) {
  Paths shown;
  for (const std::string &path : paths)
    shown.push_back((kText + path).substr(0, 518).substr(kText.size()));
  return shown;
}

class ScanFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    tmtest::ResetWindows();
    CancelFlag = 0;
  }
  void TearDown() override { tmtest::ResetWindows(); }

  BoxReport boxes_;
  ReportInUse report_{boxes_};

  // The texts of the boxes shown, each checked to be a search error; the
  // common lead text is taken off.
  static Paths BoxPaths() {
    Paths paths;
    for (const tmtest::MessageBoxCall &box : tmtest::MessageBoxes()) {
      EXPECT_EQ(box.caption, kCaption);
      EXPECT_EQ(box.text.substr(0, kText.size()), kText);
      paths.push_back(box.text.substr(std::min(kText.size(), box.text.size())));
    }
    return paths;
  }
};

TEST_F(ScanFailure, AMissingRootShowsOneBoxWithItsSearchPath) {
  TempDir dir;
  Scan scan(dir / "missing\\", 1, kEnterLinks);
  EXPECT_EQ(scan.result, Outcome::kFailed);
  EXPECT_EQ(scan.fileCount, 0);
  EXPECT_EQ(scan.folderCount, 0);
  EXPECT_EQ(BoxPaths(), Paths{dir / "missing\\*.*"});
}

TEST_F(ScanFailure, ADeepFailureShowsOneBoxPerLevelInnermostFirst) {
  TempDir dir;
  Put(dir.hostPath() + "/0.txt");  // met before a
  Put(dir.hostPath() + "/a/b/c/deep.txt");
  // The searches go root, a, b, c: the fourth fails.
  tmtest::FailNthCall(tmtest::FileCall::kFindFirst, 4, ERROR_ACCESS_DENIED);
  Scan scan(dir.path(), 1, kEnterLinks);
  tmtest::ResetFaults();
  EXPECT_EQ(scan.result, Outcome::kFailed);
  EXPECT_EQ(scan.fileCount, 0);
  EXPECT_EQ(scan.folderCount, 0);
  EXPECT_EQ(Scan::Of(scan.files), Paths{"0.txt"});  // stays until the lists are freed
  EXPECT_EQ(BoxPaths(), Shown({dir / "a\\b\\c\\*.*", "a\\b\\c\\", "a\\b\\", "a\\"}));
}

// A listing that breaks off (a network drive that drops) fails its folder
// and every level above it, as a failed search does: never a short list.
TEST_F(ScanFailure, AListingCutShortFailsItsFolder) {
  struct Case {
    int failingNext;
    Paths boxes;
  };
  TempDir dir;
  Put(dir.hostPath() + "/a/1.txt");
  Put(dir.hostPath() + "/a/2.txt");
  // The root's search meets ".", then its next calls "..", "a" and (after
  // the folder) the end; a's search meets ".", then "..", 1.txt, 2.txt and
  // the end. Whether a name or the end was due, the folder fails.
  const Case cases[] = {
      {2, Paths{dir / "*.*"}},
      {4, Shown({dir / "a\\*.*", "a\\"})},
      {6, Shown({dir / "a\\*.*", "a\\"})},
      {7, Paths{dir / "*.*"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.failingNext);
    tmtest::ResetWindows();
    tmtest::FailNthCall(tmtest::FileCall::kFindNext, c.failingNext, ERROR_IO_DEVICE);
    Scan scan(dir.path(), 1, kEnterLinks);
    tmtest::ResetFaults();
    EXPECT_EQ(scan.result, Outcome::kFailed);
    EXPECT_EQ(scan.fileCount, 0);
    EXPECT_EQ(BoxPaths(), c.boxes);
  }
}

// No limit of the scanner's own stands before the file system's: relative
// paths far beyond MAX_PATH are listed whole, and where the file system's
// limit is passed, the box names the search that failed.
TEST_F(ScanFailure, ADeepTreeIsScannedUpToTheFileSystemsLimit) {
  TempDir dir;
  const std::string name(250, 'n');
  std::string host = dir.hostPath(), relative;
  for (int level = 0; level < 5; ++level) {
    host += "/" + name;
    relative += name + "\\";
  }
  Put(host + "/f.txt");
  Scan scan(dir.path(), 1, kEnterLinks);
  ASSERT_EQ(scan.result, Outcome::kDone);
  EXPECT_EQ(Scan::Of(scan.files), Paths{relative + "f.txt"});
  EXPECT_EQ(scan.folderCount, 5);
  EXPECT_TRUE(tmtest::MessageBoxes().empty());

  // Linux holds at most 4,095 bytes a path: folders made one inside the
  // other beyond that are there, but no search reaches the deepest.
  int folder = open(host.c_str(), O_DIRECTORY | O_RDONLY);
  ASSERT_GE(folder, 0);
  for (int level = 5; level < 17; ++level) {
    ASSERT_EQ(mkdirat(folder, name.c_str(), 0755), 0);
    int inner = openat(folder, name.c_str(), O_DIRECTORY | O_RDONLY);
    close(folder);
    folder = inner;
    ASSERT_GE(folder, 0);
  }
  close(folder);
  Scan deep(dir.path(), 1, kEnterLinks);
  EXPECT_EQ(deep.result, Outcome::kFailed);
  EXPECT_FALSE(BoxPaths().empty());  // each a search error box
}

// Linux allows names that are not UTF-8, which no Windows name stands for:
// the folder that holds one cannot be searched, and the box names it, so a
// run stops before it could delete that file's counterpart.
TEST_F(ScanFailure, AFolderHoldingANameThatIsNotUtf8CannotBeSearched) {
  TempDir dir;
  Put(dir.hostPath() + "/a.txt");
  Put(dir.hostPath() + "/sub/bad\xff.txt");
  Put(dir.hostPath() + "/sub/good.txt");
  Scan scan(dir.path(), 1, kEnterLinks);
  EXPECT_EQ(scan.result, Outcome::kFailed);
  EXPECT_EQ(BoxPaths(), Shown({dir / "sub\\*.*", "sub\\"}));
}

TEST_F(ScanFailure, PathsBeyondTheLongestPathAreRefused) {
  TempDir dir;
  Put(dir.hostPath() + "/a.txt");
  struct Case {
    std::string root, pattern;
  } cases[] = {
      {"Z:\\" + std::string(33000, 'r') + "\\", "*.*"},
      {dir.path(), std::string(33000, '*')},
  };
  for (const Case &c : cases) {
    tmtest::MessageBoxes().clear();
    Scan scan(c.root, 1, kEnterLinks, c.pattern.c_str());
    EXPECT_EQ(scan.result, Outcome::kFailed);
    EXPECT_EQ(scan.fileCount, 0);
    EXPECT_EQ(scan.files.next, nullptr);
    EXPECT_EQ(BoxPaths().size(), 1u);
  }
}

// A destination that holds a link to a folder outside it, full of files.
class LinkedTree : public ScanFailure {
 protected:
  TempDir outside, dest;
  void SetUp() override {
    ScanFailure::SetUp();
    Put(outside.hostPath() + "/keep1.txt");
    Put(outside.hostPath() + "/inner/keep2.txt");
    Put(dest.hostPath() + "/a.txt");
    Put(dest.hostPath() + "/z/z.txt");
    ASSERT_EQ(symlink(outside.hostPath().c_str(), (dest.hostPath() + "/link").c_str()), 0);
  }
};

TEST_F(LinkedTree, TheDestinationScanRecordsALinkWithoutEnteringIt) {
  Scan scan(dest.path(), 1, kRecordLinks);
  ASSERT_EQ(scan.result, Outcome::kDone);
  EXPECT_EQ(Scan::Of(scan.files), (Paths{"a.txt", "z\\z.txt"}));
  EXPECT_EQ(Scan::Of(scan.folders), (Paths{"link\\", "z\\"}));
  EXPECT_EQ(scan.fileCount, 2);
  EXPECT_EQ(scan.folderCount, 2);
  EXPECT_EQ(scan.folders.next->attributes, 0u);
  EXPECT_TRUE(tmtest::MessageBoxes().empty());
}

TEST_F(LinkedTree, TheSourceScanEntersALink) {
  Scan scan(dest.path(), 1, kEnterLinks);
  ASSERT_EQ(scan.result, Outcome::kDone);
  EXPECT_EQ(Scan::Of(scan.files),
            (Paths{"a.txt", "link\\inner\\keep2.txt", "link\\keep1.txt", "z\\z.txt"}));
  EXPECT_EQ(Scan::Of(scan.folders), (Paths{"link\\inner\\", "link\\", "z\\"}));
}

TEST_F(LinkedTree, WithoutRecursionALinkIsNotRecorded) {
  Scan scan(dest.path(), 0, kRecordLinks);
  ASSERT_EQ(scan.result, Outcome::kDone);
  EXPECT_EQ(Scan::Of(scan.files), Paths{"a.txt"});
  EXPECT_EQ(Scan::Of(scan.folders), Paths{});
}

TEST_F(LinkedTree, RemovingTheLinksFolderRecordRemovesOnlyTheLink) {
  EXPECT_EQ(RemoveFolderForced(LongPath(dest / "link\\")), 1);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dest.hostPath() + "/link")));
  EXPECT_TRUE(fs::exists(outside.hostPath() + "/keep1.txt"));
  EXPECT_TRUE(fs::exists(outside.hostPath() + "/inner/keep2.txt"));
}

}  // namespace
