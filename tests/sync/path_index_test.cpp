// The path index must find exactly what a search from the list's head finds:
// the first record in list order that matches, also as matched records leave.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "scan/EntryList.h"
#include "support/WidePaths.h"
#include "sync/Paths.h"

namespace {

// The reference answer: a plain walk that takes the first match. The head is a link and not a
// record, so the walk starts at its next. Null means no match, and the tests compare that outcome
// too.
EntryRecord *FirstMatchFromHead(const EntryLink &list, const EntryRecord *path) {
  for (EntryRecord *r = list.next; r != nullptr; r = r->next)
    if (PathsMatch(path, r)) return r;
  return nullptr;
}

class PathIndexTest : public ::testing::Test {
 protected:
  // Frees the records a test left in both lists, also when an assertion ended it early. A test's
  // index is local to its body, so it is gone before the records it points to are.
  void TearDown() override {
    FreeEntryList(list_.next, 0, 1, nullptr);
    FreeEntryList(queries_.next, 0, 1, nullptr);
  }
  static void Fill(EntryLink &list, const std::vector<std::string> &paths) {
    std::vector<WideString> wide;
    for (const std::string &p : paths) wide.push_back(Widen(p.c_str()));
    FillWide(list, wide);
  }
  // Each new record becomes the tail for the next one, so list order is the order of the vector.
  // The tests need this, since "first match" is judged by list order.
  static void FillWide(EntryLink &list, const std::vector<WideString> &paths) {
    // One zeroed block serves for every record, so records differ by path alone.
    WIN32_FIND_DATAW data;
    memset(&data, 0, sizeof data);
    EntryLink *tail = &list;
    for (const WideString &p : paths) tail = NewEntry(tail, p.c_str(), p.size(), &data);
  }

  EntryList list_;
  EntryList queries_;
};

TEST_F(PathIndexTest, FindsTheFirstMatchInListOrderAsRecordsLeave) {
  // Repeated names test the order of matches. "a.txt" matches records 0, 1 and 4 here and is asked
  // for five times in some casing: the answers are 0, then 1, then 4, then null twice, because
  // each match leaves the list.
  const std::vector<std::string> stored = {
      "a.txt",     "A.TXT",     "sub\\a.txt", "SUB\\A.txt", "a.txt", "ab.txt", "ア.txt", "ヂ.txt",
      "ソ\\x.txt", "ソ\\X.TXT", "表.txt",     "b\\",        "B\\",   "readme", "a.tx"};
  const std::vector<std::string> asked = {
      "a.txt", "A.txt",  "Sub\\a.TXT", "ア.txt", "ヂ.TXT", "ソ\\x.txt", "表.TXT",
      "b\\",   "README", "missing",    "a.txt",  "a.txt",  "a.txt",     "sub\\a.txt"};
  Fill(list_, stored);
  Fill(queries_, asked);
  PathIndex index;
  BuildPathIndex(index, list_.next, INT32_MAX);

  // Only records of list_ leave inside the loop, so stepping through the queries stays valid.
  for (EntryRecord *q = queries_.next; q != nullptr; q = q->next) {
    EntryRecord *expected = FirstMatchFromHead(list_, q);
    EXPECT_EQ(FindInIndex(index, q), expected) << Utf8(EntryPath(q));
    if (expected != nullptr) {
      // The index is built once, so this call is how it learns that a record leaves. It comes
      // while the record is still in the list; without it a later query for the same name could be
      // given a record that is gone.
      ForgetInIndex(index, expected);
      RemoveEntry(expected);
    }
  }
  // Whatever is left is still found as from the head.
  for (EntryRecord *r = list_.next; r != nullptr; r = r->next)
    EXPECT_EQ(FindInIndex(index, r), FirstMatchFromHead(list_, r)) << Utf8(EntryPath(r));
}

// Names outside Shift-JIS and letters that fold beyond ASCII: full-width,
// accented, Greek, Cyrillic, and characters made of two units.
TEST_F(PathIndexTest, FindsTheFirstMatchAmongNamesOutsideShiftJis) {
  const std::vector<WideString> stored = {
      WTEXT("caf\u00e9.txt"), WTEXT("cafe.txt"),    WTEXT("\uff41.txt"),    WTEXT("\uff21.txt"),
      WTEXT("\u03c3\\x"),     WTEXT("\u0414\\y"),   WTEXT("\u301c.txt"),    WTEXT("\uff5e.txt"),
      WTEXT("\ud55c\uae00"),  WTEXT("e\U0001F600"), WTEXT("\u00c9T\u00c9"), WTEXT("\U00010428")};
  // The full-width capital is asked for first and takes the small letter, which is stored earlier;
  // the small letter then gets the capital. "cafe.TXT" uses up the one unaccented name, so the
  // final "cafe.txt" finds nothing.
  const std::vector<WideString> asked = {
      WTEXT("CAF\u00c9.TXT"), WTEXT("\uff21.TXT"),    WTEXT("\uff41.txt"), WTEXT("\u03a3\\X"),
      WTEXT("\u0434\\Y"),     WTEXT("\uff5e.txt"),    WTEXT("\u301c.txt"), WTEXT("\ud55c\uae00"),
      WTEXT("E\U0001F600"),   WTEXT("\u00e9t\u00e9"), WTEXT("cafe.TXT"),   WTEXT("\U00010400"),
      WTEXT("cafe.txt")};
  FillWide(list_, stored);
  FillWide(queries_, asked);
  PathIndex index;
  BuildPathIndex(index, list_.next, INT32_MAX);
  for (EntryRecord *q = queries_.next; q != nullptr; q = q->next) {
    EntryRecord *expected = FirstMatchFromHead(list_, q);
    EXPECT_EQ(FindInIndex(index, q), expected) << Utf8(EntryPath(q));
    if (expected != nullptr) {
      ForgetInIndex(index, expected);
      RemoveEntry(expected);
    }
  }
  // What matched left; what has no match under the rule stayed.
  std::vector<std::string> left;
  for (EntryRecord *r = list_.next; r != nullptr; r = r->next) left.push_back(Utf8(EntryPath(r)));
  // U+10428 stays although its capital U+10400 was asked for. Folding works on single units, and
  // the pairs D801 DC28 and D801 DC00 differ in a surrogate, which has no case of its own.
  EXPECT_EQ(left, (std::vector<std::string>{"\xf0\x90\x90\xa8"}));
}

TEST_F(PathIndexTest, LooksOnlyAtAsManyRecordsAsItIsGiven) {
  Fill(list_, {"x\\", "y\\", "z\\"});
  Fill(queries_, {"z\\", "X\\"});
  PathIndex index;
  // With a limit of 2 only "x\" and "y\" are indexed, so "z\" is not found although it is in the
  // list.
  BuildPathIndex(index, list_.next, 2);
  EXPECT_EQ(FindInIndex(index, queries_.next), nullptr);
  EXPECT_EQ(FindInIndex(index, queries_.next->next), list_.next);
  // Building again replaces the earlier contents: with a limit of 0, even the "x\" found just
  // before is gone.
  BuildPathIndex(index, list_.next, 0);
  EXPECT_EQ(FindInIndex(index, queries_.next->next), nullptr);
}

TEST(PathsMatchTest, FoldsAsciiCapitalsAndNeverATrailByte) {
  struct Case {
    const char *a;
    const char *b;
    int same;
  };
  // The pair 83 41 and 83 61 differs only in second bytes that equal ASCII "A" and "a", so folding
  // byte by byte would wrongly join them. "@" and "`" also lie 0x20 apart, as a capital and its
  // small letter do, but are no letters.
  const Case cases[] = {
      {"a.txt", "A.TXT", 1},       {"Data\\", "DATA\\", 1}, {"ab.txt", "AB.TXT.bak", 0},
      {"ア\\", "ヂ\\", 0},         {"ア\\", "ア\\", 1},     {"ソ.txt", "ソ.TXT", 1},
      {"\x83\x41", "\x83\x61", 0}, {"[a]", "[A]", 1},       {"a@", "A`", 0},
  };
  WIN32_FIND_DATAW data;
  memset(&data, 0, sizeof data);
  for (const Case &c : cases) {
    EntryList list;
    WideString wideA = Widen(c.a);
    WideString wideB = Widen(c.b);
    EntryRecord *a = NewEntry(&list, wideA.c_str(), wideA.size(), &data);
    EntryRecord *b = NewEntry(a, wideB.c_str(), wideB.size(), &data);
    EXPECT_EQ(PathsMatch(a, b), c.same) << c.a << " / " << c.b;
    FreeEntryList(list.next, 0, 1, nullptr);
  }
}

// Each unit is folded as CompareStringOrdinal folds it when it ignores case:
// the rule agrees with the system's comparison on letters beyond ASCII, and
// on every single unit.
TEST(PathsMatchTest, AgreesWithTheSystemsOrdinalComparison) {
  struct Case {
    const WCHAR *a;
    const WCHAR *b;
    int same;
  };
  const Case cases[] = {
      {WTEXT("\uff41.txt"), WTEXT("\uff21.txt"), 1},      // full-width a, A
      {WTEXT("caf\u00e9"), WTEXT("CAF\u00c9"), 1},        // accented
      {WTEXT("caf\u00e9"), WTEXT("cafe"), 0},             // accented against plain
      {WTEXT("\u03c3\u03b1"), WTEXT("\u03a3\u0391"), 1},  // Greek
      {WTEXT("\u0434\u0430"), WTEXT("\u0414\u0410"), 1},  // Cyrillic
      {WTEXT("\u301c"), WTEXT("\uff5e"), 0},              // two wave dashes
      {WTEXT("\ud55c\uae00"), WTEXT("\ud55c\uae00"), 1},  // Korean
      {WTEXT("\U0001F600"), WTEXT("\U0001F601"), 0},      // emoji
      {WTEXT("\u00df"), WTEXT("SS"), 0},                  // no folding to two letters
      {WTEXT("\u0131"), WTEXT("I"), 0},                   // dotless i
  };
  WIN32_FIND_DATAW data;
  memset(&data, 0, sizeof data);
  for (const Case &c : cases) {
    WideString wideA = c.a;
    WideString wideB = c.b;
    EntryList list;
    EntryRecord *a = NewEntry(&list, wideA.c_str(), wideA.size(), &data);
    EntryRecord *b = NewEntry(a, wideB.c_str(), wideB.size(), &data);
    // The call returns CSTR_EQUAL, less, greater, or 0 on failure; the comparison reduces that to
    // the 1 or 0 used in the table.
    int system = CompareStringOrdinal(wideA.c_str(), static_cast<int>(wideA.size()), wideB.c_str(),
                                      static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
    // The table is checked against the system first, which tells a wrong expectation apart from a
    // wrong PathsMatch.
    EXPECT_EQ(system, c.same) << Utf8(wideA) << " / " << Utf8(wideB);
    EXPECT_EQ(PathsMatch(a, b), c.same) << Utf8(wideA) << " / " << Utf8(wideB);
    FreeEntryList(list.next, 0, 1, nullptr);
  }
  // Counted and not asserted one by one, so a broken fold gives one failure instead of thousands.
  int disagreements = 0;
  for (unsigned u = 1; u < 0x10000; ++u) {
    // Surrogate halves are no characters on their own, so they are left out.
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    WCHAR unit = static_cast<WCHAR>(u);
    WCHAR folded = FoldUnit(unit);
    if (CompareStringOrdinal(&unit, 1, &folded, 1, TRUE) != CSTR_EQUAL ||
        CompareStringOrdinal(&folded, 1, &folded, 1, FALSE) != CSTR_EQUAL)
      ++disagreements;
    // Folding twice changes nothing.
    if (FoldUnit(folded) != folded) ++disagreements;
  }
  EXPECT_EQ(disagreements, 0);
}

}  // namespace
