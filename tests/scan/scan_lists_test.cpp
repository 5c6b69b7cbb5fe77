// Entry records and the lists behind their anchors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/Text.h"
#include "scan/EntryList.h"

namespace {

std::vector<int> Positions;
int RecordPosition(int position) {
  Positions.push_back(position);
  return 0;
}

WIN32_FIND_DATAW FindData(DWORD high, DWORD low, DWORD attributes, DWORD timeLow, DWORD timeHigh) {
  WIN32_FIND_DATAW data = {};
  data.nFileSizeHigh = high;
  data.nFileSizeLow = low;
  data.dwFileAttributes = attributes;
  data.ftLastWriteTime = {timeLow, timeHigh};
  return data;
}

// Appends the paths after the anchor, as the scanner does with its tail.
void Fill(EntryLink *anchor, const std::vector<std::string> &paths) {
  const WIN32_FIND_DATAW none = {};
  EntryLink *tail = anchor;
  for (const std::string &path : paths) {
    WideString wide = Widen(path.c_str());
    tail = NewEntry(tail, wide.c_str(), wide.size(), &none);
  }
}

std::vector<std::string> Paths(const EntryLink &anchor) {
  std::vector<std::string> paths;
  const EntryLink *previous = &anchor;
  for (EntryRecord *record = anchor.next; record != nullptr; record = record->next) {
    std::string path = ShiftJisForm(EntryPath(record), EntryPathLength(record));
    EXPECT_EQ(record->prev, previous) << path;
    paths.push_back(path);
    previous = record;
  }
  return paths;
}

TEST(EntryRecord, TakesItsFieldsFromTheFindData) {
  struct Case {
    const char *path;
    WIN32_FIND_DATAW data;
    uint64_t size;
  } cases[] = {
      {"sub\\a.txt", FindData(1, 2, FILE_ATTRIBUTE_ARCHIVE, 0x89abcdef, 0x01d2f3a4), 4294967298ull},
      {"a.txt", FindData(0, 0xffffffff, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, 1, 0),
       4294967295ull},
      {"sub\\deeper\\", FindData(0, 0, 0, 0, 0), 0},
      {"", FindData(0, 7, FILE_ATTRIBUTE_NORMAL, 0, 0), 7},
  };
  for (const Case &c : cases) {
    EntryList anchor;
    WideString path = Widen(c.path);
    EntryRecord *record = NewEntry(&anchor, path.c_str(), path.size(), &c.data);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(anchor.next, record);
    EXPECT_EQ(anchor.prev, nullptr);
    EXPECT_EQ(record->prev, &anchor);
    EXPECT_EQ(record->next, nullptr);
    EXPECT_EQ(record->size, c.size);
    EXPECT_EQ(record->attributes, c.data.dwFileAttributes);
    EXPECT_EQ(record->lastWriteTime.dwLowDateTime, c.data.ftLastWriteTime.dwLowDateTime);
    EXPECT_EQ(record->lastWriteTime.dwHighDateTime, c.data.ftLastWriteTime.dwHighDateTime);
    EXPECT_EQ(EntryPathLength(record), static_cast<int32_t>(path.size()));
    EXPECT_EQ(WideString(EntryPath(record)), path);
    FreeEntryList(anchor.next, 0, 1, nullptr);
  }
}

TEST(EntryList, AppendsInOrderAndCounts) {
  EntryList anchor;
  EXPECT_EQ(CountEntries(anchor.next), 0);
  Fill(&anchor, {"a.txt"});
  EXPECT_EQ(CountEntries(anchor.next), 1);
  FreeEntryList(anchor.next, 0, 1, nullptr);
  anchor.next = nullptr;

  Fill(&anchor, {"a.txt", "d\\x.txt", "z.txt"});
  EXPECT_EQ(Paths(anchor), (std::vector<std::string>{"a.txt", "d\\x.txt", "z.txt"}));
  EXPECT_EQ(CountEntries(anchor.next), 3);
  EXPECT_EQ(CountEntries(anchor.next->next), 2);
  FreeEntryList(anchor.next, 0, 3, nullptr);
}

TEST(EntryList, RemovesAnyRecordThroughTheSameLinks) {
  struct Case {
    int index;  // which of a, b, c is removed
    std::vector<std::string> left;
  } cases[] = {
      {0, {"b", "c"}},
      {1, {"a", "c"}},
      {2, {"a", "b"}},
  };
  for (const Case &c : cases) {
    EntryList anchor;
    Fill(&anchor, {"a", "b", "c"});
    EntryRecord *victim = anchor.next;
    for (int i = 0; i < c.index; ++i) victim = victim->next;
    RemoveEntry(victim);
    EXPECT_EQ(Paths(anchor), c.left) << "removed index " << c.index;
    EXPECT_EQ(anchor.prev, nullptr);
    FreeEntryList(anchor.next, 0, 2, nullptr);
  }

  EntryList anchor;
  Fill(&anchor, {"only"});
  RemoveEntry(anchor.next);
  EXPECT_EQ(anchor.next, nullptr);
}

TEST(EntryList, RemoveLeavesARecordWithoutPrevAlone) {
  EntryList anchor;
  Fill(&anchor, {"a", "b"});
  EntryRecord *first = anchor.next;
  first->prev = nullptr;
  RemoveEntry(first);
  EXPECT_EQ(anchor.next, first);
  EXPECT_EQ(WideString(EntryPath(first->next)), WTEXT("b"));
  FreeEntryList(first, 0, 2, nullptr);
}

TEST(EntryList, FreeReportsEachRecordFromItsOffset) {
  struct Case {
    int records;
    int32_t start;
    int32_t total;
    std::vector<int> positions;
  } cases[] = {
      {0, 0, 0, {}},
      {3, 0, 3, {0, 3333, 6666}},
      {2, 3, 5, {6000, 8000}},
      // start x 10000 passes 2^31: the product is taken in 64 bits.
      {2, 300000, 400000, {7500, 7500}},
      {1, 2147483646, 2147483647, {9999}},
  };
  for (const Case &c : cases) {
    EntryList anchor;
    Fill(&anchor, std::vector<std::string>(c.records, "f"));
    Positions.clear();
    FreeEntryList(anchor.next, c.start, c.total, RecordPosition);
    EXPECT_EQ(Positions, c.positions) << c.records << " records from " << c.start;
  }
}

// Paths as a scan gives them, depth first: files, a deeper level, files of
// the level above again, and the folder's record after what lies beneath;
// enough of them to fill many blocks.
std::vector<std::string> TreePaths(int folders, int filesPerFolder) {
  std::vector<std::string> paths;
  for (int f = 0; f < folders; ++f) {
    const std::string top = "top" + std::to_string(f % 7) + "\\";
    const std::string folder = top + "folder" + std::to_string(f) + "\\";
    for (int i = 0; i < filesPerFolder; ++i)
      paths.push_back(folder + "file" + std::to_string(i) + ".txt");
    paths.push_back(folder + "deeper\\a.txt");
    paths.push_back(folder + "deeper\\");
    paths.push_back(folder + "after.txt");
    paths.push_back(folder);
    paths.push_back(top + "loose" + std::to_string(f) + ".txt");
  }
  return paths;
}

TEST(EntryList, KeepsPathsAndOrderAcrossManyBlocks) {
  const std::vector<std::string> paths = TreePaths(400, 60);
  EntryList anchor;
  EntryList other;
  Fill(&anchor, paths);
  ASSERT_EQ(Paths(anchor), paths);
  // Every third record goes, every fifth of the rest moves to the other
  // list; both keep their order.
  std::vector<std::string> kept, moved;
  EntryLink *otherTail = &other;
  size_t i = 0;
  for (EntryRecord *record = anchor.next; record != nullptr; ++i) {
    EntryRecord *next = record->next;
    if (i % 3 == 0) {
      RemoveEntry(record);
    } else if (i % 5 == 0) {
      MoveEntry(record, otherTail);
      otherTail = record;
      moved.push_back(paths[i]);
    } else {
      kept.push_back(paths[i]);
    }
    record = next;
  }
  EXPECT_EQ(Paths(anchor), kept);
  EXPECT_EQ(Paths(other), moved);
  FreeEntryList(anchor.next, 0, 0, nullptr);
  FreeEntryList(other.next, 0, 0, nullptr);
}

// A name of 255 units, the longest a folder holds, and a path of 32,767
// units made of such names, come back whole.
TEST(EntryList, ComposesLongNamesAndTheLongestPath) {
  const WideString name(255, u'n');
  WideString longest;
  while (longest.size() + name.size() + 1 <= 32767) longest += name + WTEXT("\\");
  longest += WideString(32767 - longest.size(), u'e');
  ASSERT_EQ(longest.size(), 32767u);
  const WideString cases[] = {name, WTEXT("a\\") + name, longest, longest.substr(0, 256 * 3)};
  const WIN32_FIND_DATAW none = {};
  for (const WideString &path : cases) {
    EntryList anchor;
    EntryRecord *record = NewEntry(&anchor, path.c_str(), path.size(), &none);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(EntryPathLength(record), static_cast<int32_t>(path.size()));
    EXPECT_EQ(WideString(EntryPath(record)), path);
    FreeEntryList(anchor.next, 0, 0, nullptr);
  }
}

// Two threads fill lists at once, as the two scans of a run do; another
// frees them.
TEST(EntryList, ListsFilledOnTwoThreadsAtOnce) {
  const std::vector<std::string> paths = TreePaths(100, 40);
  EntryList a, b;
  std::thread first([&] { Fill(&a, paths); });
  std::thread second([&] { Fill(&b, paths); });
  first.join();
  second.join();
  EXPECT_EQ(Paths(a), paths);
  EXPECT_EQ(Paths(b), paths);
  FreeEntryList(a.next, 0, 0, nullptr);
  FreeEntryList(b.next, 0, 0, nullptr);
}

// Past the blocks that the references can tell apart, a record is not made
// and the error is the one of memory running out; the records made before
// it keep their paths, and freed blocks make room again.
TEST(EntryList, RecordsPastTheBlockLimitAreRefused) {
  std::thread([] {
    const std::vector<std::string> paths = TreePaths(400, 60);
    const WIN32_FIND_DATAW none = {};
    EntryList anchor;
    LimitNewEntryBlocks(3);
    EntryLink *tail = &anchor;
    size_t made = 0;
    DWORD error = ERROR_SUCCESS;
    for (; made < paths.size(); ++made) {
      const WideString wide = Widen(paths[made].c_str());
      EntryRecord *record = NewEntry(tail, wide.c_str(), wide.size(), &none);
      if (record == nullptr) {
        error = GetLastError();
        break;
      }
      tail = record;
    }
    LimitNewEntryBlocks(UINT32_MAX);
    EXPECT_GT(made, 0u);
    ASSERT_LT(made, paths.size());
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(Paths(anchor), std::vector<std::string>(paths.begin(), paths.begin() + made));
    FreeEntryList(anchor.next, 0, 0, nullptr);
    anchor.next = nullptr;
    Fill(&anchor, paths);
    EXPECT_EQ(Paths(anchor), paths);
    FreeEntryList(anchor.next, 0, 0, nullptr);
  }).join();
}

}  // namespace

// The paths of a list's files, a run's one by one.
std::vector<std::string> FilePaths(const EntryLink &anchor) {
  std::vector<std::string> paths;
  ForEachFile(anchor.next, [&paths](const EntryRecord *record) {
    paths.push_back(ShiftJisForm(EntryPath(record), EntryPathLength(record)));
  });
  return paths;
}

// Files packed into runs read back as they were, in their places, with the
// records left between them; a run holds one folder's files that follow one
// another, and grows in place until its block is full.
TEST(SameRuns, PackedFilesReadBackInTheirPlaces) {
  struct Case {
    const char *what;
    std::vector<std::string> paths;
    std::vector<bool> packed;  // by index; beyond: packed
    int items;                 // in the list after packing
  };
  const std::string wide = "\x83\x74\x83\x40\x83\x43\x83\x8b.txt";  // in code page 932
  std::vector<std::string> many;
  for (int i = 0; i < 2000; ++i) many.push_back("big\\" + std::string(60, 'n') + std::to_string(i));
  const Case cases[] = {
      {"one folder", {"a\\1", "a\\2", "a\\3"}, {}, 1},
      {"the top and a folder", {"1", "2", "a\\1", "a\\2"}, {}, 2},
      {"a file left between", {"a\\1", "a\\2", "a\\3", "a\\4"}, {true, true, false, true}, 3},
      {"the first left", {"a\\1", "a\\2"}, {false}, 2},
      {"wide names", {"w\\" + wide, "w\\x", "w\\" + wide + "2"}, {}, 1},
      {"one folder, two others between", {"a\\1", "b\\1", "a\\2"}, {}, 3},
      {"more than a block holds", many, {}, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EntryList list;
    Fill(&list, c.paths);
    std::vector<EntryRecord *> records;
    for (EntryRecord *r = list.next; r != nullptr; r = r->next) records.push_back(r);
    {
      SameRunPacker packer;
      for (size_t i = 0; i < records.size(); ++i) {
        if (i < c.packed.size() && !c.packed[i]) continue;
        records[i]->flags |= kSameInDestination;
        ASSERT_TRUE(packer.Pack(records[i]));
      }
    }
    EXPECT_EQ(FilePaths(list), c.paths);
    EXPECT_EQ(CountEntries(list.next), c.items);
    EXPECT_EQ(CountFiles(list.next), static_cast<int>(c.paths.size()));
    // Each item still links back to the one before it.
    const EntryLink *previous = &list;
    for (EntryRecord *r = list.next; r != nullptr; r = r->next) {
      EXPECT_EQ(r->prev, previous);
      previous = r;
    }
    // Freeing the list steps once for each file, a run's too.
    Positions.clear();
    const int files = static_cast<int>(c.paths.size());
    FreeEntryList(list.next, 0, files, RecordPosition);
    list.next = nullptr;
    ASSERT_EQ(Positions.size(), c.paths.size());
    EXPECT_EQ(Positions.back(), (files - 1) * 10000 / files);
  }
}
