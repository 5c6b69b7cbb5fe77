// File times, the tick clock and the locale's date and time formats, pinned
// on both builds.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "platform.h"
#include "support/PlatformFiles.h"
#include "support/TempDir.h"

namespace {

// Writes times to a file and reads them back through a handle and a directory search, then checks
// the time comparison, the millisecond clock and the texts and lengths of formatted times and
// dates. The file tests reckon in plain 64-bit counts: a count is split into the two halves of a
// FILETIME before a call and joined again after it, so sums and expectations stay integer work.
// The format tests check the returned length along with the text, and clear the last error before
// a call whose failure they examine.
FILETIME Time(uint64_t units) { return FILETIME{(DWORD)units, (DWORD)(units >> 32)}; }
// The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t Units(const FILETIME &t) { return (uint64_t)t.dwHighDateTime << 32 | t.dwLowDateTime; }

// 100-ns units since 1601 of 1970-01-01 00:00 UTC.
constexpr uint64_t k1970 = 116444736000000000ull;
constexpr uint64_t kSecond = 10000000ull;

TEST(FileTime, RoundTripsExactlyTo100Nanoseconds) {
  // Four of the five fractions end below a microsecond, so rounding shows. The 1965 sum lies
  // 149999999.2345679 s before 1970: a split into seconds and fraction must round down, to
  // -150000000 and .7654321, not toward zero.
  const uint64_t times[] = {
      k1970 + 1577836800ull * kSecond + 1,        // 2020-01-01 00:00:00.0000001
      k1970 + 1797930307ull * kSecond + 1234567,  // 2026-12-22 09:05:07.1234567
      k1970 + 946684799ull * kSecond + 9999999,   // 1999-12-31 23:59:59.9999999
      k1970 - 150000000ull * kSecond + 7654321,   // 1965, before the Unix epoch
      k1970 + 4102444800ull * kSecond + 5000000,  // 2100, beyond 32-bit seconds
  };
  TempDir dir;
  std::string path = dir / "t.bin";
  for (uint64_t units : times) {
    ASSERT_TRUE(platformtest::WriteBytes(path, "t"));
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Three units apart, so that swapped times show. In the first case the access time falls in
    // the second before: 1 - 3 units is 0.0000002 s short of midnight.
    FILETIME access = Time(units - 3), write = Time(units);
    EXPECT_TRUE(SetFileTime(file, nullptr, &access, &write));
    CloseHandle(file);
    // The first open shares nothing, so it must be closed before this one can succeed.
    file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    FILETIME creation, lastAccess, lastWrite;
    ASSERT_TRUE(GetFileTime(file, &creation, &lastAccess, &lastWrite));
    CloseHandle(file);
    EXPECT_EQ(Units(lastWrite), units);
    EXPECT_EQ(Units(lastAccess), units - 3);
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(path.c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    EXPECT_EQ(Units(data.ftLastWriteTime), units);
  }
}

TEST(FileTime, AZeroTimeLeavesThatTimeAlone) {
  TempDir dir;
  std::string path = dir / "z.bin";
  ASSERT_TRUE(platformtest::WriteBytes(path, "z"));
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME set = Time(k1970 + 1600000000ull * kSecond + 42), zero = Time(0), back;
  ASSERT_TRUE(SetFileTime(file, nullptr, &set, &set));
  // The pointers are given but the times are zero: the call must succeed and change nothing. Taken
  // as a date, zero would be 1601.
  ASSERT_TRUE(SetFileTime(file, &zero, &zero, &zero));
  ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &back));
  CloseHandle(file);
  EXPECT_EQ(Units(back), Units(set));
}

TEST(FileTime, CompareFileTimeOrdersBy64Bits) {
  struct Case {
    uint64_t a, b;
    // The exact values are pinned, not just the sign. 0xFFFFFFFF has high word 0 and 0x100000000
    // has high word 1 with low word 0, so comparing low words first would reverse the answer.
    LONG result;
  } cases[] = {
      {1, 2, -1},
      {2, 1, 1},
      {5, 5, 0},
      {0xFFFFFFFFull, 0x100000000ull, -1},  // the high word decides first
      {0x100000000ull, 0xFFFFFFFFull, 1},
  };
  for (const Case &c : cases) {
    FILETIME a = Time(c.a), b = Time(c.b);
    EXPECT_EQ(CompareFileTime(&a, &b), c.result) << c.a << " vs " << c.b;
  }
}

// Milliseconds that never go back and that do go forward: after a pause the
// clock reaches 20 ms more within ten seconds (under Wine the tick that the
// server keeps can lag on a loaded machine, so it is waited for, not timed).
TEST(TickClock, CountsMillisecondsForward) {
  const ULONGLONG before = GetTickCount64();
  ULONGLONG last = before;
  bool backwards = false;
  // The count of pauses bounds the wait: a clock that stands still ends the loop and fails the 20
  // ms check instead of hanging.
  for (int pause = 0; pause < 1000 && last - before < 20; ++pause) {
    Sleep(10);
    const ULONGLONG now = GetTickCount64();
    // Kept once set, so a single step back is not hidden by later steps forward.
    backwards |= now < last;
    last = now;
  }
  EXPECT_FALSE(backwards);
  EXPECT_GE(last - before, 20u);
  // Also catches a wrong unit: counted in microseconds, one 10 ms pause would already add 10000.
  EXPECT_LT(last - before, 10000u);
}

TEST(LocaleFormat, TimeIsHmmssOfTheJapaneseLocale) {
  struct Case {
    WORD hour, minute, second;
    const char *text;
  } cases[] = {{9, 5, 7, "9:05:07"}, {23, 59, 59, "23:59:59"}, {0, 0, 0, "0:00:00"}};
  for (const Case &c : cases) {
    // The third field is the day of the week, counted from Sunday as 0, and the day of the month
    // follows it: 2, 22 is Tuesday the 22nd.
    SYSTEMTIME t = {2026, 12, 2, 22, c.hour, c.minute, c.second, 0};
    char text[25];
    int n = GetTimeFormatA(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, &t, nullptr, text, 25);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(n, (int)strlen(c.text) + 1);
    // A size of 0 asks for the length needed, terminator included: 8 for "9:05:07".
    EXPECT_EQ(GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &t, nullptr, nullptr, 0), n);
  }
}

TEST(LocaleFormat, LongDateIsTheJapaneseLocalesOwn) {
  SYSTEMTIME t = {2026, 12, 2, 22, 9, 5, 7, 0};
  char text[25];
  int n = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, &t, nullptr, text, 25);
  std::string date = text;
#ifdef _WIN32
  // Wine's long date adds the weekday (2026年12月22日火曜日); Windows' is
  // yyyy年M月d日, which the native layer gives.
  EXPECT_EQ(date.substr(0, strlen("2026年12月22日")), "2026年12月22日");
#else
  EXPECT_EQ(date, "2026年12月22日");
#endif
  // Measured against the text received, so it holds with or without the weekday.
  EXPECT_EQ(n, (int)date.size() + 1);
  EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, &t, nullptr, nullptr, 0), n);
  // One-digit month and day, to show that the long date does not pad them with zeros.
  SYSTEMTIME january = {2026, 1, 4, 1, 0, 0, 0, 0};
  GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, &january, nullptr, text, 25);
  EXPECT_EQ(std::string(text).substr(0, strlen("2026年1月1日")), "2026年1月1日");
  GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, text, 25);
  EXPECT_STREQ(text, "2026/12/22");
}

TEST(LocaleFormat, ATooSmallBufferOrABadDateFails) {
  SYSTEMTIME t = {2026, 12, 2, 22, 9, 5, 7, 0};
  char text[25];
  SetLastError(0);
  EXPECT_EQ(GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &t, nullptr, text, 7), 0);  // needs 8
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &t, nullptr, text, 8), 8);
  SetLastError(0);
  EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, &t, nullptr, text, 5), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  // Month 13 is out of range while the buffer is ample, so the error must be about the date and
  // not the size.
  SYSTEMTIME bad = {2026, 13, 0, 1, 0, 0, 0, 0};
  SetLastError(0);
  EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, &bad, nullptr, text, 25), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

}  // namespace
