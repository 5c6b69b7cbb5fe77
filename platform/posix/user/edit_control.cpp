// The multi-line edit control. The text is UTF-16; lines end with "\r\n" (a
// bare "\n" does not break a line). A Unicode control counts positions in
// UTF-16 units, an ANSI one in bytes of the text's CP932 form, as the ANSI
// control of Windows keeps its text in CP932. A line index (the unit and the
// byte where each line starts) keeps EM_GETLINECOUNT and EM_LINEINDEX
// constant-time in both counts, and inserting at the end costs only the
// length of the inserted text, so a report of hundreds of thousands of lines
// grows in linear time.
#include <algorithm>

#include "posix/kernel/kernel_internal.h"
#include "posix/testing/testing_user.h"
#include "posix/user/user_internal.h"

namespace tmuser {
namespace {

using tmkernel::AnsiLength;
using tmkernel::AnsiWidth;

void RebuildLines(Window &e) {
  const size_t zero = 0;
  e.lineStarts.assign(&zero, 1);
  e.lineBytes.assign(&zero, 1);
  size_t bytes = 0;
  const std::u16string text = e.text.str();
  for (size_t i = 0; i < text.size(); ++i) {
    bytes += AnsiWidth(text[i]);
    if (text[i] == u'\n' && i > 0 && text[i - 1] == u'\r') {
      e.lineStarts.push_back(i + 1);
      e.lineBytes.push_back(bytes);
    }
  }
  e.textBytes = bytes;
}

size_t LineOf(const GrowingArray<size_t> &starts, size_t offset) {
  auto after = std::upper_bound(starts.begin(), starts.end(), offset);
  return static_cast<size_t>(after - starts.begin()) - 1;
}

size_t ByteOfUnit(const Window &e, size_t unit) {
  size_t line = LineOf(e.lineStarts, unit);
  size_t start = e.lineStarts[line];
  return e.lineBytes[line] + AnsiLength(e.text.substr(start, unit - start));
}

// A byte inside a double-byte character counts as the character's start.
size_t UnitOfByte(const Window &e, size_t byte) {
  size_t line = LineOf(e.lineBytes, byte);
  const size_t start = e.lineStarts[line];
  const size_t end = line + 1 < e.lineStarts.size() ? e.lineStarts[line + 1] : e.text.size();
  const std::u16string units = e.text.substr(start, end - start);
  size_t unit = 0, at = e.lineBytes[line];
  while (unit < units.size() && at + AnsiWidth(units[unit]) <= byte) at += AnsiWidth(units[unit++]);
  return start + unit;
}

// Between the control's own positions and units of the text.
size_t Length(const Window &e) { return e.unicode ? e.text.size() : e.textBytes; }
size_t ToUnit(const Window &e, size_t position) {
  position = std::min(position, Length(e));
  return e.unicode ? position : UnitOfByte(e, position);
}
size_t FromUnit(const Window &e, size_t unit) { return e.unicode ? unit : ByteOfUnit(e, unit); }
size_t LineStart(const Window &e, size_t line) {
  return e.unicode ? e.lineStarts[line] : e.lineBytes[line];
}

// Inserts at a unit and updates the index: the only line break that the
// insertion can break is a "\r\n" around the offset, and the only new ones
// lie within the inserted text or at its two edges.
void InsertAt(Window &e, size_t at, std::u16string_view units) {
  size_t n = units.size();
  size_t atByte = ByteOfUnit(e, at);
  size_t addedBytes = AnsiLength(units);
  e.text.insert(at, units);
  auto &starts = e.lineStarts;
  auto first = std::upper_bound(starts.begin(), starts.end(), at);
  size_t index = static_cast<size_t>(first - starts.begin());
  if (first != starts.end() && *first == at + 1) {
    starts.erase(index, 1);
    e.lineBytes.erase(index, 1);
  }
  for (size_t i = index; i < starts.size(); ++i) {
    starts[i] += n;
    e.lineBytes[i] += addedBytes;
  }
  std::vector<size_t> added, addedBytesAt;
  size_t i = at > 0 ? at - 1 : 0;
  // The units from i to one past the insertion.
  const size_t low = i;
  const std::u16string near = e.text.substr(low, std::min(at + n + 1, e.text.size()) - low);
  size_t offset = at > 0 ? atByte : (n ? AnsiWidth(near[0]) : 0);  // the byte of unit i + 1
  for (; i < at + n && i + 1 < e.text.size(); ++i) {
    size_t next = offset + AnsiWidth(near[i + 1 - low]);  // the byte of unit i + 2
    if (near[i - low] == u'\r' && near[i + 1 - low] == u'\n') {
      added.push_back(i + 2);
      addedBytesAt.push_back(next);
    }
    offset = next;
  }
  starts.insert(index, added.data(), added.size());
  e.lineBytes.insert(index, addedBytesAt.data(), addedBytesAt.size());
  e.textBytes += addedBytes;
}

// How many units of text fit into room (in the control's count).
size_t FittingUnits(const Window &e, std::u16string_view text, size_t room) {
  if (e.unicode) return std::min(text.size(), room);
  size_t n = 0, bytes = 0;
  while (n < text.size() && bytes + AnsiWidth(text[n]) <= room) bytes += AnsiWidth(text[n++]);
  return n;
}

void Notify(Window &e, WORD code) {
  SendMessageA(e.parent, WM_COMMAND, MAKEWPARAM(LOWORD(e.id), code),
               reinterpret_cast<LPARAM>(e.handle));
}

// EM_REPLACESEL: text beyond the text limit is cut off (EN_MAXTEXT); an
// insertion that the control's memory cannot hold is refused whole
// (EN_ERRSPACE). A change is reported with EN_UPDATE and EN_CHANGE.
void ReplaceSelection(Window &e, std::u16string_view text) {
  HWND handle = e.handle;
  size_t kept = Length(e) - (FromUnit(e, e.selEnd) - FromUnit(e, e.selStart));
  size_t room = e.limit > kept ? e.limit - kept : 0;
  std::u16string_view fitting = text.substr(0, FittingUnits(e, text, room));
  size_t added = e.unicode ? fitting.size() : AnsiLength(fitting);
  if (kept + added > e.memoryCap) {
    Notify(e, EN_ERRSPACE);
    return;
  }
  if (fitting.size() < text.size()) {
    Notify(e, EN_MAXTEXT);
    if (!Find(handle)) return;
  }
  if (fitting.empty() && e.selStart == e.selEnd) return;
  size_t at = e.selStart;
  if (e.selEnd > e.selStart) {
    e.text.replace(at, e.selEnd - at, fitting);
    RebuildLines(e);
  } else {
    InsertAt(e, at, fitting);
  }
  e.selStart = e.selEnd = at + fitting.size();
  Notify(e, EN_UPDATE);
  if (Find(handle)) Notify(e, EN_CHANGE);
}

void SetSelection(Window &e, LPARAM startValue, LPARAM endValue) {
  if (startValue == -1) {  // deselects, keeping the caret
    e.selStart = e.selEnd;
    return;
  }
  size_t length = Length(e);
  size_t start = startValue < 0 ? length : static_cast<size_t>(startValue);
  size_t end = endValue < 0 ? length : static_cast<size_t>(endValue);
  e.selStart = ToUnit(e, std::min(start, end));
  e.selEnd = ToUnit(e, std::max(start, end));
}

std::u16string_view TextArgument(LPARAM lParam) {
  return lParam ? std::u16string_view(reinterpret_cast<const WCHAR *>(lParam)) : u"";
}

}  // namespace

LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window *e = Find(window);
  if (!e) return 0;
  switch (message) {
    case WM_SETTEXT:  // not limited; the caret goes to the start
      e->text = TextArgument(lParam);
      RebuildLines(*e);
      e->selStart = e->selEnd = 0;
      return TRUE;
    case EM_GETLINECOUNT:
      return static_cast<LRESULT>(e->lineStarts.size());
    case EM_LINEINDEX: {
      // -1 is the line that holds the caret (the end of the selection).
      size_t line = static_cast<int>(wParam) == -1 ? LineOf(e->lineStarts, e->selEnd) : wParam;
      return line < e->lineStarts.size() ? static_cast<LRESULT>(LineStart(*e, line)) : -1;
    }
    case EM_LINELENGTH: {
      size_t unit = static_cast<int>(wParam) == -1 ? e->selStart : ToUnit(*e, wParam);
      size_t line = LineOf(e->lineStarts, unit);
      size_t end = line + 1 < e->lineStarts.size() ? LineStart(*e, line + 1) - 2 : Length(*e);
      return static_cast<LRESULT>(end - LineStart(*e, line));
    }
    case EM_SETSEL:
      SetSelection(*e, static_cast<int>(wParam), static_cast<int>(lParam));
      return 0;
    case EM_GETSEL: {
      size_t start = FromUnit(*e, e->selStart), end = FromUnit(*e, e->selEnd);
      if (wParam) *reinterpret_cast<DWORD *>(wParam) = static_cast<DWORD>(start);
      if (lParam) *reinterpret_cast<DWORD *>(lParam) = static_cast<DWORD>(end);
      if (start > 0xFFFF || end > 0xFFFF) return -1;
      return MAKELPARAM(start, end);
    }
    case EM_REPLACESEL:
      ReplaceSelection(*e, TextArgument(lParam));
      return 0;
    case EM_LIMITTEXT:  // 0 lifts the limit of a multi-line control
      e->limit = wParam ? wParam : 0xFFFFFFFFu;
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(e->limit);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace tmuser

namespace tmtest {

void SetEditMemoryCap(HWND edit, size_t characters) {
  if (tmuser::Window *e = tmuser::Find(edit)) e->memoryCap = characters;
}

}  // namespace tmtest
