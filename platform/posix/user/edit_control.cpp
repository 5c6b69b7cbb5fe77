// The multi-line edit control. The text is UTF-16; lines end with "\r\n" (a
// bare "\n" does not break a line). A Unicode control counts positions in
// UTF-16 units, an ANSI one in bytes of the text's CP932 form, as the ANSI
// control of Windows keeps its text in CP932. A line index (the unit where
// each line starts and, in an ANSI control, the byte) keeps EM_GETLINECOUNT
// and EM_LINEINDEX constant-time in the control's count, and inserting at
// the end costs only the length of the inserted text, so a report of
// hundreds of thousands of lines grows in linear time.
#include <algorithm>
#include <vector>

#include "posix/kernel/kernel_internal.h"
#include "posix/testing/testing_user.h"
#include "posix/user/user_internal.h"

namespace tmuser {
namespace {

using tmkernel::AnsiLength;
using tmkernel::AnsiWidth;

// The index of the whole text, read a piece at a time.
void RebuildLines(Window &e) {
  const bool ansi = !e.unicode;
  e.lineStarts.reset();
  e.lineBytes.reset();
  size_t bytes = 0;
  char16_t previous = 0;
  char16_t piece[4096];
  const size_t size = e.text.size();
  for (size_t at = 0; at < size; at += sizeof piece / sizeof *piece) {
    const size_t n = std::min(size - at, sizeof piece / sizeof *piece);
    e.text.Decode(at, n, piece);
    for (size_t k = 0; k < n; ++k) {
      bytes += AnsiWidth(piece[k]);
      if (piece[k] == u'\n' && previous == u'\r') {
        e.lineStarts.push_back(at + k + 1);
        if (ansi) e.lineBytes.push_back(bytes);
      }
      previous = piece[k];
    }
  }
  e.textBytes = bytes;
}

size_t LineOf(const LineTable &starts, size_t offset) { return starts.upper_bound(offset) - 1; }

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
// lie within the inserted text or at its two edges. The lines after the
// insertion move by its length; appending at the end moves none.
void InsertAt(Window &e, size_t at, std::u16string_view units) {
  const bool ansi = !e.unicode;
  const size_t n = units.size();
  const size_t atByte = ansi ? ByteOfUnit(e, at) : 0;
  const size_t addedBytes = AnsiLength(units);
  const bool hasAfter = at < e.text.size();
  const char16_t before = at > 0 ? e.text[at - 1] : 0, after = hasAfter ? e.text[at] : 0;
  e.text.insert(at, units);
  LineTable &starts = e.lineStarts;
  size_t index = starts.upper_bound(at);
  std::vector<size_t> later, laterBytes;
  if (index < starts.size()) {
    const size_t from = starts[index] == at + 1 ? index + 1 : index;  // that break is split
    for (size_t line = from; line < starts.size(); ++line) {
      later.push_back(starts[line] + n);
      if (ansi) laterBytes.push_back(e.lineBytes[line] + addedBytes);
    }
    starts.truncate(index);
    if (ansi) e.lineBytes.truncate(index);
  }
  auto add = [&](size_t start, size_t byte) {
    starts.push_back(start);
    if (ansi) e.lineBytes.push_back(byte);
  };
  size_t byte = atByte;  // of unit at + k + 1 inside the loop
  if (at > 0 && n > 0 && before == u'\r' && units[0] == u'\n')
    add(at + 1, ansi ? byte + AnsiWidth(units[0]) : 0);
  for (size_t k = 0; k < n; ++k) {
    if (ansi) byte += AnsiWidth(units[k]);
    if (units[k] != u'\r') continue;
    const bool last = k + 1 == n;
    if (last ? hasAfter && after == u'\n' : units[k + 1] == u'\n')
      add(at + k + 2, ansi ? byte + AnsiWidth(u'\n') : 0);
  }
  for (size_t line = 0; line < later.size(); ++line) add(later[line], ansi ? laterBytes[line] : 0);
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
