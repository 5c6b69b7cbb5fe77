// The wide calls beyond paths, pinned on both builds: share modes, the code
// page conversions and the ordinal comparison, each answered as Wine
// answers. (Moves and flushes, through both forms: platform_moves_test.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform.h"
#include "support/PlatformFiles.h"
#include "support/TempDir.h"

using platformtest::Names;
using platformtest::ReadBytes;
using platformtest::Search;
using platformtest::WriteBytes;
using platformtest::WString;

namespace {

// Opens one file twice under many pairs of access and share modes, tries to delete, move and
// replace a file that is held open, and then runs text through the conversion, comparison and
// upper-casing calls. Most tests walk a table of cases, with a trace naming the case that failed.
// The conversion tests call twice, first with no buffer to learn the size and then for real, and
// require both answers to agree. Where a call should fail, the last error is read straight after
// it, before another call can change it.
HANDLE Open(const WString &path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
  return CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

TEST(ShareModes, AreEnforcedBetweenTheOpensOfAFile) {
  // A second open fails when the first does not share the access it asks
  // for, or when it does not share the access the first has. An open
  // without data access takes part in none of it.
  constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = R | W;
  constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SD = FILE_SHARE_DELETE;
  constexpr DWORD ALL = SR | SW | SD;
  struct Case {
    // A row reads as the first open, then the second. {R, SR, W, ALL} is refused because the first
    // shares only reading and the second wants to write; {R, SR, R, 0} because the second does not
    // share the reading that the first already has.
    DWORD access1, share1, access2, share2, disposition2;
    bool opens;
  } cases[] = {
      {R, 0, R, ALL, OPEN_EXISTING, false},       {R, SR, R, SR, OPEN_EXISTING, true},
      {R, SR, W, ALL, OPEN_EXISTING, false},      {R, SR, R, 0, OPEN_EXISTING, false},
      {R, ALL, R, SW, OPEN_EXISTING, false},      {W, SW, R, ALL, OPEN_EXISTING, false},
      {W, SW, W, SW, OPEN_EXISTING, true},        {R, ALL, RW, SR, OPEN_EXISTING, true},
      {R, SR, R, ALL, CREATE_ALWAYS, true},  // replacing counts as the access asked for
      {R, SR, W, ALL, CREATE_ALWAYS, false},      {0, 0, R, 0, OPEN_EXISTING, true},
      {R, 0, 0, 0, OPEN_EXISTING, true},          {DELETE, ALL, R, SR, OPEN_EXISTING, false},
      {R, SR, DELETE, ALL, OPEN_EXISTING, false}, {R, SR | SD, DELETE, ALL, OPEN_EXISTING, true},
  };
  TempDir dir;
  const WString path = platformtest::Plain(dir) + WTEXT("f.txt");
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/"
                 << c.share2 << " disposition " << c.disposition2);
    // Written anew for each case, since a CREATE_ALWAYS that succeeds leaves the file empty and a
    // later case expects "data".
    ASSERT_TRUE(WriteBytes(path, "data"));
    HANDLE first = Open(path, c.access1, c.share1);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second = Open(path, c.access2, c.share2, c.disposition2);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.opens);
    if (second == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    } else {
      CloseHandle(second);
    }
    // Closed before the file is read or written again: a first open that shares nothing would bar
    // those opens too.
    CloseHandle(first);
    // This matters most for the refused CREATE_ALWAYS: the share modes have to be checked before
    // the file is cut to nothing.
    if (!c.opens) {
      EXPECT_EQ(ReadBytes(path), "data");  // a refused open truncates nothing
    }
  }
  // The ANSI and the wide calls open the same files.
  ASSERT_TRUE(WriteBytes(path, "data"));
  HANDLE ansi = CreateFileA((dir / "f.txt").c_str(), R, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(ansi, INVALID_HANDLE_VALUE);
  // The second open shares everything, so only the share mode of 0 given through the ANSI call can
  // refuse it.
  EXPECT_EQ(Open(path, R, ALL), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  CloseHandle(ansi);
}

TEST(ShareModes, AnOpenFileIsDeletedRenamedOrReplacedOnlyAsItsShareModeAllows) {
  TempDir dir;
  const WString root = platformtest::Plain(dir);
  const WString held = root + WTEXT("held.txt"), other = root + WTEXT("other.txt");
  ASSERT_TRUE(WriteBytes(held, "held"));
  ASSERT_TRUE(WriteBytes(other, "other"));
  // Reading and writing are shared but deleting is not, and both a delete and a rename need the
  // latter.
  HANDLE open = Open(held, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileW(held.c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(MoveFileExW(held.c_str(), (root + WTEXT("new.txt")).c_str(), 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  // An open file is not replaced, whatever its share mode.
  EXPECT_FALSE(MoveFileExW(other.c_str(), held.c_str(), MOVEFILE_REPLACE_EXISTING));
  // An open target answers with another error than an open source, which gave
  // ERROR_SHARING_VIOLATION above.
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  CloseHandle(open);
  EXPECT_EQ(ReadBytes(held), "held");
  EXPECT_EQ(ReadBytes(other), "other");

  // With deleting shared, the file can be renamed and then deleted under its new name while this
  // handle is still open.
  open = Open(held, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(MoveFileExW(held.c_str(), (root + WTEXT("new.txt")).c_str(), 0));
  EXPECT_TRUE(DeleteFileW((root + WTEXT("new.txt")).c_str()));
  // On Windows a deleted file can stay listed until its last handle is closed, so this comes
  // before the listing.
  CloseHandle(open);
  EXPECT_EQ(Search(root + WTEXT("*")), (Names{WTEXT("."), WTEXT(".."), WTEXT("other.txt")}));
}

TEST(WideCharToMultiByte, ConvertsWithoutBestFitAndTellsWhenTheDefaultWasUsed) {
  // The same unpaired 0xD800 becomes "?" in 932 but the three bytes of U+FFFD in UTF-8. The unit
  // 0xF8F0 stands for the single byte 0xA0, and the opposite test turns that byte back into it.
  struct Case {
    UINT codePage;
    WString text;
    const char *bytes;
    bool usedDefault;  // 932 only
  } cases[] = {
      {932, WTEXT("café"), "caf?", true},  // never "cafe"
      {932, WTEXT("ソ表"), "\x83\x5C\x95\x5C", false},
      {932, WTEXT("～"), "\x81\x60", false},
      {932, WTEXT("〜"), "?", true},  // U+301C is not CP932's wave dash
      {932, WTEXT("한글"), "??", true},
      {932, WTEXT("😀"), "??", true},  // one for each unit of the pair
      {932, WString(1, (WCHAR)0xD800) + WTEXT("x"), "?x", true},
      {932, WTEXT("¥‾"), "??", true},
      {932, WString(1, (WCHAR)0xF8F0), "\xA0", false},
      {CP_ACP, WTEXT("ｱ"), "\xB1", false},
      {CP_UTF8, WTEXT("café"), "caf\xC3\xA9", false},
      {CP_UTF8, WTEXT("😀"), "\xF0\x9F\x98\x80", false},
      {CP_UTF8, WString(1, (WCHAR)0xD800) + WTEXT("x"), "\xEF\xBF\xBDx", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Utf8(c.text));
    // Starts as neither TRUE nor FALSE. If the call never wrote it, it would count as used and
    // fail the cases that expect false.
    BOOL used = 77;
    // Windows refuses both this pointer and the best-fit flag for UTF-8, so those cases pass null
    // and 0.
    LPBOOL usedOut = c.codePage == CP_UTF8 ? nullptr : &used;
    DWORD flags = c.codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    // The length is given, so no terminator is converted or counted: "café" gives 4 bytes in 932
    // and 5 in UTF-8.
    int size = WideCharToMultiByte(c.codePage, flags, c.text.data(), (int)c.text.size(), nullptr, 0,
                                   nullptr, usedOut);
    char out[32] = {};
    int length = WideCharToMultiByte(c.codePage, flags, c.text.data(), (int)c.text.size(), out,
                                     sizeof out, nullptr, usedOut);
    EXPECT_EQ(size, length);
    // A failed call gives an empty string here, so the case fails on the comparison.
    EXPECT_EQ(std::string(out, length > 0 ? length : 0), c.bytes);
    if (usedOut) {
      EXPECT_EQ(used != FALSE, c.usedDefault);
    }
  }
  char out[8] = {};
  BOOL used = FALSE;
  const WString accented = WTEXT("aé");
  // A length of -1 takes the terminator along: "a", "*" and the zero make 3.
  EXPECT_EQ(
      WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, accented.c_str(), -1, out, 8, "*", &used), 3);
  EXPECT_STREQ(out, "a*");  // a default of one's own, and the terminator counted
  EXPECT_TRUE(used);
  EXPECT_EQ(WideCharToMultiByte(932, 0, WTEXT("abc"), 3, out, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  const WString unpaired(1, (WCHAR)0xDC00);
  // The flag turns a replacement into a failure; without it an unpaired surrogate becomes U+FFFD,
  // as in the table.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, unpaired.data(), 1, out, 8, nullptr,
                                nullptr),
            0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_UNICODE_TRANSLATION);
}

TEST(MultiByteToWideChar, ConvertsAsWindowsDoesWhatIsUndefinedOrCut) {
  // In 932 a lead byte and its trail byte give one unit even when undefined, so 0x83 0x0A swallows
  // the line feed. In UTF-8, 0xE3 0x81 is the start of a real character and gives one U+FFFD,
  // while neither 0xC0 nor 0xAF can start one, so they give two.
  struct Case {
    UINT codePage;
    std::string bytes;
    WString text;
  } cases[] = {
      {932, "\x83\x5C\x95\x5C", WTEXT("ソ表")},
      {932, "\x81\x60", WTEXT("～")},
      {932, "\xB1", WTEXT("ｱ")},
      {932, "\x85\x40", WTEXT("・")},  // undefined: U+30FB
      {932, "a\x83", WTEXT("a・")},    // a lead byte at the end
      {932, "\x83\x0A", WTEXT("・")},  // a lead byte takes the next byte whatever it is
      {932, "\x80\xA0\xFD\xFF", WString{0x80, 0xF8F0, 0xF8F1, 0xF8F3}},
      {932, "\x87\x40\xFA\x40\xED\x40", WTEXT("①ⅰ纊")},
      {CP_UTF8, "caf\xC3\xA9", WTEXT("café")},
      {CP_UTF8, "\xF0\x9F\x98\x80", WTEXT("😀")},
      {CP_UTF8, "\xFF", WTEXT("\uFFFD")},
      {CP_UTF8, "\xE3\x81x", WTEXT("\uFFFDx")},  // a cut character: one U+FFFD
      {CP_UTF8, "\xC0\xAF", WTEXT("\uFFFD\uFFFD")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Utf8(c.text));
    int size = MultiByteToWideChar(c.codePage, 0, c.bytes.data(), (int)c.bytes.size(), nullptr, 0);
    WCHAR out[16] = {};
    int length = MultiByteToWideChar(c.codePage, 0, c.bytes.data(), (int)c.bytes.size(), out, 16);
    EXPECT_EQ(size, length);
    EXPECT_EQ(WString(out, length > 0 ? length : 0), c.text);
  }
  WCHAR out[4];
  EXPECT_EQ(MultiByteToWideChar(932, 0, "\x83\x5C", -1, out, 4), 2);  // with the terminator
  // The buffer was not initialised, so this zero must have been written by the call.
  EXPECT_EQ(out[1], 0);
  // Both inputs were converted to U+30FB in the table; with the flag they fail instead.
  for (const char *bad : {"\x85\x40", "a\x83"}) {
    EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bad, (int)strlen(bad), out, 4), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_UNICODE_TRANSLATION);
  }
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xFF", 1, out, 4), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_UNICODE_TRANSLATION);
  // Three units do not fit in one: the answer is 0, not the size that was needed.
  EXPECT_EQ(MultiByteToWideChar(932, 0, "abc", 3, out, 1), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
}

TEST(CompareStringOrdinal, ComparesUnitsAsNumbersWithCaseFoldedWhenAsked) {
  struct Case {
    WString a, b;
    // The results are 1, 2 and 3 for less, equal and greater, with 0 left for failure, so they do
    // not read like those of strcmp. "_" (0x5F) comes before "a" (0x61), but after it once "a" is
    // folded to "A" (0x41). U+E000 comes after the emoji because that begins with the unit 0xD83D,
    // though its code point is higher.
    int exact, ignoringCase;
  } cases[] = {
      {WTEXT("a"), WTEXT("A"), CSTR_GREATER_THAN, CSTR_EQUAL},
      {WTEXT("_"), WTEXT("a"), CSTR_LESS_THAN, CSTR_GREATER_THAN},  // '_' after the capitals
      {WTEXT("é"), WTEXT("É"), CSTR_GREATER_THAN, CSTR_EQUAL},
      {WTEXT("é"), WTEXT("e"), CSTR_GREATER_THAN, CSTR_GREATER_THAN},
      {WTEXT("ı"), WTEXT("I"), CSTR_GREATER_THAN, CSTR_GREATER_THAN},
      {WTEXT("ß"), WTEXT("ẞ"), CSTR_LESS_THAN, CSTR_LESS_THAN},
      {WTEXT("ａ"), WTEXT("Ａ"), CSTR_GREATER_THAN, CSTR_EQUAL},
      {WTEXT("〜"), WTEXT("～"), CSTR_LESS_THAN, CSTR_LESS_THAN},
      {WTEXT("ж"), WTEXT("Ж"), CSTR_GREATER_THAN, CSTR_EQUAL},
      {WTEXT("ab"), WTEXT("a"), CSTR_GREATER_THAN, CSTR_GREATER_THAN},
      {WTEXT("𐐨"), WTEXT("𐐀"), CSTR_GREATER_THAN, CSTR_GREATER_THAN},
      {WTEXT("\uE000"), WTEXT("😀"), CSTR_GREATER_THAN, CSTR_GREATER_THAN},  // by units
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Utf8(c.a) + " / " + Utf8(c.b));
    EXPECT_EQ(CompareStringOrdinal(c.a.c_str(), -1, c.b.c_str(), -1, FALSE), c.exact);
    EXPECT_EQ(CompareStringOrdinal(c.a.c_str(), -1, c.b.c_str(), -1, TRUE), c.ignoringCase);
  }
  // Counts given: what follows them does not count, a terminator inside does.
  EXPECT_EQ(CompareStringOrdinal(WTEXT("abc"), 2, WTEXT("abd"), 2, FALSE), CSTR_EQUAL);
  // The zero in the middle is compared like any other unit, and "b" against "c" then decides.
  EXPECT_EQ(CompareStringOrdinal(WTEXT("a\0b"), 3, WTEXT("a\0c"), 3, FALSE), CSTR_LESS_THAN);
}

TEST(CharUpperBuffW, UpperCasesAsTheNamesFoldAndSurrogatePairsWhole) {
  // Unlike the comparison that ignores case, which keeps 𐐨 and 𐐀 apart, this call maps the pair as
  // one character. Dotless ı, ſ, µ, ς and ǅ stay as they are in both.
  struct Case {
    WString text, upper;
  } cases[] = {
      {WTEXT("abc_é"), WTEXT("ABC_É")}, {WTEXT("ıſµςǅ"), WTEXT("ıſµςǅ")},
      {WTEXT("ǆÿა"), WTEXT("ǄŸᲐ")}, {WTEXT("ａж"), WTEXT("ＡЖ")},
      {WTEXT("𐐨"), WTEXT("𐐀")},
  };
  for (const Case &c : cases) {
    // The call writes over its buffer, so it works on a copy and the case keeps its text for the
    // message.
    WString text = c.text;
    // The answer counts UTF-16 units, not characters: 𐐨 counts as 2.
    EXPECT_EQ(CharUpperBuffW(text.data(), (DWORD)text.size()), (DWORD)text.size());
    EXPECT_EQ(text, c.upper) << Utf8(c.text);
  }
}

}  // namespace
