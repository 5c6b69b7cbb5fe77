// The folder scanner's failures, each with its search-error boxes, and links
// to folders in a scanned tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/testing.h"
#include "report/Progress.h"
#include "scan/Scanner.h"
#include "support/TempDir.h"
#include "support/WidePaths.h"
#include "sync/FileOps.h"

namespace fs = std::filesystem;

namespace {

using Paths = std::vector<std::string>;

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
  EntryLink files = {};
  EntryLink folders = {};
  int32_t fileCount = -1;
  int32_t folderCount = -1;
  int result = -1;

  Scan(const std::string &root, int recurse, int enterLinks, const char *pattern = "*.*") {
    result = ScanFolder(LongPath(root), pattern, &files, &fileCount, &folders, &folderCount,
                        recurse, nullptr, enterLinks);
  }
  ~Scan() {
    FreeEntryList(files.next, 0, 1, nullptr);
    FreeEntryList(folders.next, 0, 1, nullptr);
  }
  static Paths Of(const EntryLink &list) {
    Paths paths;
    for (EntryRecord *record = list.next; record != nullptr; record = record->next) {
      paths.push_back(ShiftJisForm(record->path, record->pathLength));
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
  EXPECT_EQ(scan.result, 0);
  EXPECT_EQ(scan.fileCount, 0);
  EXPECT_EQ(scan.folderCount, 0);
  EXPECT_EQ(BoxPaths(), Paths{dir / "missing\\*.*"});
}

TEST_F(ScanFailure, ADeepFailureShowsOneBoxPerLevelInnermostFirst) {
  TempDir dir;
  Put(dir.hostPath() + "/0.txt");  // met before a
  // The search path of a\b\c\ is longer than MAX_PATH, so its search fails.
  std::string longName(260 - (dir / "a\\b\\").size(), 'c');
  Put(dir.hostPath() + "/a/b/" + longName + "/deep.txt");
  Scan scan(dir.path(), 1, kEnterLinks);
  EXPECT_EQ(scan.result, 0);
  EXPECT_EQ(scan.fileCount, 0);
  EXPECT_EQ(scan.folderCount, 0);
  EXPECT_EQ(Scan::Of(scan.files), Paths{"0.txt"});  // stays until the lists are freed
  EXPECT_EQ(BoxPaths(), Shown({dir / "a\\b\\" + longName + "\\*.*", "a\\b\\" + longName + "\\",
                               "a\\b\\", "a\\"}));
}

TEST_F(ScanFailure, ASubfolderIsEnteredUpTo467BytesOfRelativePath) {
  // The level p\ has 213 bytes; a name of 254 bytes gives 467 and is entered
  // (its search then fails, being longer than MAX_PATH); 255 bytes is refused.
  const std::string parent(212, 'p');
  for (size_t nameLength : {254u, 255u}) {
    TempDir dir;
    ASSERT_LT(dir.path().size() + parent.size() + 4, 260u);
    std::string name(nameLength, 'n');
    Put(dir.hostPath() + "/" + parent + "/" + name + "/f.txt");
    tmtest::MessageBoxes().clear();
    Scan scan(dir.path(), 1, kEnterLinks);
    EXPECT_EQ(scan.result, 0);
    std::string level = parent + "\\";
    if (nameLength == 254) {
      EXPECT_EQ(BoxPaths(), Shown({dir / level + name + "\\*.*", level + name + "\\", level}));
    } else {
      EXPECT_EQ(BoxPaths(), Shown({"※パスが長すぎます - " + name + "\\", level}));
    }
  }
}

TEST_F(ScanFailure, PathsThatWouldNotFitTheirBuffersAreRefused) {
  TempDir dir;
  Put(dir.hostPath() + "/a.txt");
  struct Case {
    std::string root, pattern;
  } cases[] = {
      {"Z:\\" + std::string(600, 'r') + "\\", "*.*"},
      {dir.path(), std::string(300, '*')},
  };
  for (const Case &c : cases) {
    tmtest::MessageBoxes().clear();
    Scan scan(c.root, 1, kEnterLinks, c.pattern.c_str());
    EXPECT_EQ(scan.result, 0);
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
  ASSERT_EQ(scan.result, 1);
  EXPECT_EQ(Scan::Of(scan.files), (Paths{"a.txt", "z\\z.txt"}));
  EXPECT_EQ(Scan::Of(scan.folders), (Paths{"link\\", "z\\"}));
  EXPECT_EQ(scan.fileCount, 2);
  EXPECT_EQ(scan.folderCount, 2);
  EXPECT_EQ(scan.folders.next->attributes, 0u);
  EXPECT_TRUE(tmtest::MessageBoxes().empty());
}

TEST_F(LinkedTree, TheSourceScanEntersALink) {
  Scan scan(dest.path(), 1, kEnterLinks);
  ASSERT_EQ(scan.result, 1);
  EXPECT_EQ(Scan::Of(scan.files),
            (Paths{"a.txt", "link\\inner\\keep2.txt", "link\\keep1.txt", "z\\z.txt"}));
  EXPECT_EQ(Scan::Of(scan.folders), (Paths{"link\\inner\\", "link\\", "z\\"}));
}

TEST_F(LinkedTree, WithoutRecursionALinkIsNotRecorded) {
  Scan scan(dest.path(), 0, kRecordLinks);
  ASSERT_EQ(scan.result, 1);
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
