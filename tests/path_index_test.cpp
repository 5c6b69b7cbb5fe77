// The path index must find exactly what a search from the list's head finds:
// the first record in list order that matches, also as matched records leave.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "scan/EntryList.h"
#include "sync/Paths.h"

namespace {

// Takes a plain walk from the list's head as the reference and holds the index's answers to it
// while matched records are taken out of both. Fill builds the lists in a given order,
// BuildPathIndex reads one of them, and queries come from a second list so that removals don't
// disturb the loop over them. Further tests cover the limit on indexed records and the comparison
// rule in PathsMatch, on which the reference walk rests.
EntryRecord *FirstMatchFromHead(const EntryLink &list, const EntryRecord *path) {
  for (EntryRecord *r = list.next; r != nullptr; r = r->next)
    if (PathsMatch(path, r)) return r;
  return nullptr;
}

class PathIndexTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The heads are fixture members and not records, so freeing starts at the first linked record.
    FreeEntryList(list_.next, 0, 1, nullptr);
    FreeEntryList(queries_.next, 0, 1, nullptr);
  }
  static void Fill(EntryLink &list, const std::vector<std::string> &paths) {
    WIN32_FIND_DATAA data;
    memset(&data, 0, sizeof data);
    EntryLink *tail = &list;
    // Each new entry becomes the tail for the next, which keeps the list in the order of the
    // paths; first-match results depend on that.
    for (const std::string &p : paths) tail = NewEntry(tail, p.c_str(), &data);
  }

  EntryLink list_{nullptr, nullptr};
  EntryLink queries_{nullptr, nullptr};
};

TEST_F(PathIndexTest, FindsTheFirstMatchInListOrderAsRecordsLeave) {
  const std::vector<std::string> stored = {
      "a.txt", "A.TXT", "sub\\a.txt", "SUB\\A.txt", "a.txt", "ab.txt", "ア.txt", "ヂ.txt",
      "ソ\\x.txt", "ソ\\X.TXT", "表.txt", "b\\", "B\\", "readme", "a.tx"};
  // Five queries ask for a.txt in some case, but only three stored records match. They are used up
  // in list order (first, second, fifth), and the last two queries must find nothing.
  const std::vector<std::string> asked = {"a.txt", "A.txt", "Sub\\a.TXT", "ア.txt", "ヂ.TXT",
                                          "ソ\\x.txt", "表.TXT", "b\\", "README", "missing",
                                          "a.txt", "a.txt", "a.txt", "sub\\a.txt"};
  Fill(list_, stored);
  Fill(queries_, asked);
  PathIndex index;
  BuildPathIndex(index, list_.next, INT32_MAX);

  for (EntryRecord *q = queries_.next; q != nullptr; q = q->next) {
    EntryRecord *expected = FirstMatchFromHead(list_, q);
    EXPECT_EQ(FindInIndex(index, q), expected) << q->path;
    if (expected != nullptr) {
      // The index has to let go of the record before it is removed; afterwards the pointer may no
      // longer be used.
      ForgetInIndex(index, expected);
      RemoveEntry(expected);
    }
  }
  // Whatever is left is still found as from the head.
  for (EntryRecord *r = list_.next; r != nullptr; r = r->next)
    EXPECT_EQ(FindInIndex(index, r), FirstMatchFromHead(list_, r)) << r->path;
}

TEST_F(PathIndexTest, LooksOnlyAtAsManyRecordsAsItIsGiven) {
  Fill(list_, {"x\\", "y\\", "z\\"});
  Fill(queries_, {"z\\", "X\\"});
  PathIndex index;
  BuildPathIndex(index, list_.next, 2);
  EXPECT_EQ(FindInIndex(index, queries_.next), nullptr);
  EXPECT_EQ(FindInIndex(index, queries_.next->next), list_.next);
  BuildPathIndex(index, list_.next, 0);
  EXPECT_EQ(FindInIndex(index, queries_.next->next), nullptr);
}

TEST(PathsMatchTest, FoldsOnlyAsciiCapitalsOfSingleByteCharacters) {
  struct Case {
    const char *a;
    const char *b;
    int same;
  };
  // The escaped pair differs only in its second byte, 'A' against 'a', but that byte is half of a
  // Shift-JIS character and must not be folded. '@' and '`' are also 0x20 apart, yet they are not
  // letters.
  const Case cases[] = {
      {"a.txt", "A.TXT", 1},      {"Data\\", "DATA\\", 1},   {"ab.txt", "AB.TXT.bak", 0},
      {"ア\\", "ヂ\\", 0},         {"ア\\", "ア\\", 1},         {"ソ.txt", "ソ.TXT", 1},
      {"\x83\x41", "\x83\x61", 0}, {"[a]", "[A]", 1},          {"a@", "A`", 0},
  };
  WIN32_FIND_DATAA data;
  memset(&data, 0, sizeof data);
  for (const Case &c : cases) {
    EntryLink list{nullptr, nullptr};
    EntryRecord *a = NewEntry(&list, c.a, &data);
    EntryRecord *b = NewEntry(a, c.b, &data);
    EXPECT_EQ(PathsMatch(a, b), c.same) << c.a << " / " << c.b;
    FreeEntryList(list.next, 0, 1, nullptr);
  }
}

}  // namespace
