// Dates and times in the Japanese locale's formats (ja-JP), the only locale
// this layer knows: every LCID formats as Japanese, and since there are no
// user overrides here, LOCALE_NOUSEROVERRIDE changes nothing.
#include <stdio.h>
#include <string.h>

#include <string>

#include "posix/kernel/kernel_internal.h"

namespace {

// The locale's own pictures: long date 2026年12月22日, short date
// 2026/12/22, time 9:05:07.
constexpr char kLongDate[] = "yyyy'年'M'月'd'日'";
constexpr char kShortDate[] = "yyyy/MM/dd";
constexpr char kTime[] = "H:mm:ss";
const char *const kDayNames[] = {"日", "月", "火", "水", "木", "金", "土"};

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Day of the week (0 = Sunday) computed from the date, as Windows does,
// whatever wDayOfWeek says.
int DayOfWeek(int y, int m, int d) {
  static const int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 3) y--;
  return (y + y / 4 - y / 100 + y / 400 + kOffsets[m - 1] + d) % 7;
}

// A field of one or two digits at least.
std::string Number(int value, int width) {
  char text[16];
  snprintf(text, sizeof text, width >= 2 ? "%02d" : "%d", value);
  return text;
}

// Expands a picture: runs of the picture letters become fields, text in
// single quotes stays as written ('' is one quote), anything else is copied.
// `date` chooses which letters are fields.
std::string Expand(const char *picture, const SYSTEMTIME &t, bool date) {
  std::string out;
  for (const char *p = picture; *p;) {
    if (*p == '\'') {
      for (p++; *p; p++) {
        if (*p == '\'' && p[1] != '\'') break;
        if (*p == '\'') p++;
        out += *p;
      }
      if (*p) p++;
      continue;
    }
    if (tmkernel::IsLead((unsigned char)*p) && p[1]) {
      out.append(p, 2);
      p += 2;
      continue;
    }
    char c = *p;
    int run = 1;
    while (p[run] == c) run++;
    if (date && c == 'd') {
      int weekday = DayOfWeek(t.wYear, t.wMonth, t.wDay);
      out += run == 1   ? Number(t.wDay, 1)
             : run == 2 ? Number(t.wDay, 2)
             : run == 3 ? std::string(kDayNames[weekday])
                        : std::string(kDayNames[weekday]) + "曜日";
    } else if (date && c == 'M') {
      out += run >= 3 ? Number(t.wMonth, 1) + "月" : Number(t.wMonth, run);
    } else if (date && c == 'y') {
      out += run >= 3 ? Number(t.wYear, 1) : Number(t.wYear % 100, run);
    } else if (date && c == 'g') {
      out += "西暦";
    } else if (!date && (c == 'h' || c == 'H')) {
      int hour = c == 'H' ? t.wHour : (t.wHour % 12 == 0 ? 12 : t.wHour % 12);
      out += Number(hour, run >= 2 ? 2 : 1);
    } else if (!date && (c == 'm' || c == 's')) {
      out += Number(c == 'm' ? t.wMinute : t.wSecond, run >= 2 ? 2 : 1);
    } else if (!date && c == 't') {
      std::string marker = t.wHour < 12 ? "午前" : "午後";
      out += run == 1 ? marker.substr(0, 2) : marker;
    } else {
      out.append(p, run);
    }
    p += run;
  }
  return out;
}

// Both functions answer with the characters written, the terminator
// included; for a size of 0, with the size needed; when the text does not
// fit, with 0 and ERROR_INSUFFICIENT_BUFFER, leaving the buffer alone.
int Finish(const std::string &text, LPSTR out, int size) {
  int needed = (int)text.size() + 1;
  if (size < 0 || (size > 0 && !out)) return tmkernel::Fail(ERROR_INVALID_PARAMETER);
  if (size == 0) return needed;
  if (needed > size) return tmkernel::Fail(ERROR_INSUFFICIENT_BUFFER);
  memcpy(out, text.c_str(), needed);
  return needed;
}

}  // namespace

int GetDateFormatA(LCID, DWORD flags, const SYSTEMTIME *date, LPCSTR format, LPSTR out, int size) {
  SYSTEMTIME now;
  if (!date) {
    GetLocalTime(&now);
    date = &now;
  }
  if (date->wYear < 1601 || date->wYear > 30827 || date->wMonth < 1 || date->wMonth > 12 ||
      date->wDay < 1 || date->wDay > DaysInMonth(date->wYear, date->wMonth))
    return tmkernel::Fail(ERROR_INVALID_PARAMETER);
  const char *picture = format ? format : (flags & DATE_LONGDATE) ? kLongDate : kShortDate;
  return Finish(Expand(picture, *date, true), out, size);
}

int GetTimeFormatA(LCID, DWORD, const SYSTEMTIME *time, LPCSTR format, LPSTR out, int size) {
  SYSTEMTIME now;
  if (!time) {
    GetLocalTime(&now);
    time = &now;
  }
  if (time->wHour > 23 || time->wMinute > 59 || time->wSecond > 59 || time->wMilliseconds > 999)
    return tmkernel::Fail(ERROR_INVALID_PARAMETER);
  return Finish(Expand(format ? format : kTime, *time, false), out, size);
}
