// Listings read ahead on helper threads, taken in the scan's order: what
// they hold, and the bound on the entries they hold before they are taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/ListingAhead.h"
#include "support/TempDir.h"
#include "support/WidePaths.h"

namespace {

void MakeFolder(const std::string &path) {
  ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
}

void MakeFile(const std::string &path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  CloseHandle(file);
}

// The names of a listing in its order, and how it ended.
std::vector<std::string> Names(const FolderEntries &listing) {
  std::vector<std::string> names;
  for (const ListedEntry &entry : listing.entries) names.push_back(Utf8(listing.NameOf(entry)));
  names.push_back(listing.opened ? "opened" : "not opened");
  names.push_back(std::to_string(listing.error));
  return names;
}

// Folders of 30 files each, many more entries than the bound lets the
// helpers hold: every listing taken is the one that a listing on the
// scan's thread gives, and the helpers never held more than the bound and
// the listings that they had begun below it (one each at most).
TEST(ListingAhead, HoldsNoMoreEntriesThanItsBound) {
  constexpr int kFolders = 12;
  constexpr int kFiles = 30;
  constexpr size_t kBound = 40;
  constexpr int kHelpers = 2;
  TempDir dir;
  std::vector<WideString> patterns;
  for (int i = 0; i < kFolders; ++i) {
    const std::string folder = dir / ("f" + std::to_string(i));
    MakeFolder(folder);
    for (int f = 0; f < kFiles; ++f) MakeFile(folder + "\\file" + std::to_string(f) + ".txt");
    patterns.push_back(LongPath(folder + "\\*.*"));
  }
  const WideString root = LongPath(dir.path());
  ListingAhead ahead(
      kHelpers, root, true, WTEXT("*.*"), [](const WideString &) { return true; }, kBound);
  FolderEntries top;
  ASSERT_FALSE(ahead.Take(root + WTEXT("*.*"), top));
  ahead.Ask(patterns);
  for (const WideString &pattern : patterns) {
    SCOPED_TRACE(Utf8(pattern));
    FolderEntries taken;
    ASSERT_TRUE(ahead.Take(pattern, taken));
    FolderEntries serial;
    ReadListing(pattern, serial);
    EXPECT_EQ(Names(taken), Names(serial));
    EXPECT_EQ(taken.entries.size(), static_cast<size_t>(kFiles + 2));
  }
  EXPECT_LE(ahead.MostEntriesHeld(), kBound - 1 + kHelpers * (kFiles + 2));
}

}  // namespace
