// The multi-line edit control. Positions are byte offsets into the CP932
// text; lines end with "\r\n" (a bare "\n" does not break a line). A line
// index (the offset where each line starts) keeps EM_GETLINECOUNT and
// EM_LINEINDEX constant-time, and inserting at the end costs only the length
// of the inserted text, so a report of hundreds of thousands of lines grows
// in linear time.
#include <string.h>

#include <algorithm>

#include "testing_user.h"
#include "win_kernel.h"
#include "user_internal.h"

namespace tmuser {
namespace {

void RebuildLines(Window &e) {
  e.lineStarts.assign(1, 0);
  for (size_t i = 0; i + 1 < e.text.size(); ++i)
    if (e.text[i] == '\r' && e.text[i + 1] == '\n') e.lineStarts.push_back(i + 2);
}

size_t LineOf(const Window &e, size_t offset) {
  auto after = std::upper_bound(e.lineStarts.begin(), e.lineStarts.end(), offset);
  return static_cast<size_t>(after - e.lineStarts.begin()) - 1;
}

// Inserts at an offset and updates the index: the only line break that the
// insertion can break is a "\r\n" around the offset, and the only new ones
// lie within the inserted text or at its two edges.
void InsertAt(Window &e, size_t at, const char *bytes, size_t n) {
  e.text.insert(at, bytes, n);
  auto &starts = e.lineStarts;
  auto first = std::upper_bound(starts.begin(), starts.end(), at);
  if (first != starts.end() && *first == at + 1) first = starts.erase(first);
  size_t index = static_cast<size_t>(first - starts.begin());
  for (size_t i = index; i < starts.size(); ++i) starts[i] += n;
  std::vector<size_t> added;
  for (size_t i = at > 0 ? at - 1 : 0; i < at + n && i + 1 < e.text.size(); ++i)
    if (e.text[i] == '\r' && e.text[i + 1] == '\n') added.push_back(i + 2);
  starts.insert(starts.begin() + static_cast<ptrdiff_t>(index), added.begin(), added.end());
}

// How many bytes of text fit into room without cutting a double-byte character.
size_t FittingBytes(const char *text, size_t length, size_t room) {
  if (length <= room) return length;
  size_t n = 0;
  while (n < room) {
    size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[n])) && n + 1 < length ? 2 : 1;
    if (n + step > room) break;
    n += step;
  }
  return n;
}

void Notify(Window &e, WORD code) {
  SendMessageA(e.parent, WM_COMMAND, MAKEWPARAM(LOWORD(e.id), code),
               reinterpret_cast<LPARAM>(e.handle));
}

// EM_REPLACESEL: text beyond the text limit is cut off (EN_MAXTEXT); an
// insertion that the control's memory cannot hold is refused whole
// (EN_ERRSPACE). A change is reported with EN_UPDATE and EN_CHANGE.
void ReplaceSelection(Window &e, const char *text) {
  HWND handle = e.handle;
  size_t length = strlen(text);
  size_t kept = e.text.size() - (e.selEnd - e.selStart);
  size_t room = e.limit > kept ? e.limit - kept : 0;
  size_t n = FittingBytes(text, length, room);
  if (kept + n > e.memoryCap) {
    Notify(e, EN_ERRSPACE);
    return;
  }
  if (n < length) {
    Notify(e, EN_MAXTEXT);
    if (!Find(handle)) return;
  }
  if (n == 0 && e.selStart == e.selEnd) return;
  size_t at = e.selStart;
  if (e.selEnd > e.selStart) {
    e.text.replace(at, e.selEnd - at, text, n);
    RebuildLines(e);
  } else {
    InsertAt(e, at, text, n);
  }
  e.selStart = e.selEnd = at + n;
  Notify(e, EN_UPDATE);
  if (Find(handle)) Notify(e, EN_CHANGE);
}

void SetSelection(Window &e, LPARAM startValue, LPARAM endValue) {
  size_t length = e.text.size();
  if (startValue == -1) {  // deselects, keeping the caret
    e.selStart = e.selEnd;
    return;
  }
  size_t start = startValue < 0 ? length : std::min(static_cast<size_t>(startValue), length);
  size_t end = endValue < 0 ? length : std::min(static_cast<size_t>(endValue), length);
  e.selStart = std::min(start, end);
  e.selEnd = std::max(start, end);
}

}  // namespace

LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window *e = Find(window);
  if (!e) return 0;
  switch (message) {
    case WM_SETTEXT:  // not limited; the caret goes to the start
      e->text = lParam ? reinterpret_cast<const char *>(lParam) : "";
      RebuildLines(*e);
      e->selStart = e->selEnd = 0;
      return TRUE;
    case EM_GETLINECOUNT:
      return static_cast<LRESULT>(e->lineStarts.size());
    case EM_LINEINDEX: {
      // -1 is the line that holds the caret (the end of the selection).
      size_t line = static_cast<int>(wParam) == -1 ? LineOf(*e, e->selEnd) : wParam;
      return line < e->lineStarts.size() ? static_cast<LRESULT>(e->lineStarts[line]) : -1;
    }
    case EM_LINELENGTH: {
      size_t offset = static_cast<int>(wParam) == -1 ? e->selStart : wParam;
      size_t line = LineOf(*e, std::min(offset, e->text.size()));
      size_t end = line + 1 < e->lineStarts.size() ? e->lineStarts[line + 1] - 2 : e->text.size();
      return static_cast<LRESULT>(end - e->lineStarts[line]);
    }
    case EM_SETSEL:
      SetSelection(*e, static_cast<int>(wParam), static_cast<int>(lParam));
      return 0;
    case EM_GETSEL:
      if (wParam) *reinterpret_cast<DWORD *>(wParam) = static_cast<DWORD>(e->selStart);
      if (lParam) *reinterpret_cast<DWORD *>(lParam) = static_cast<DWORD>(e->selEnd);
      if (e->selStart > 0xFFFF || e->selEnd > 0xFFFF) return -1;
      return MAKELPARAM(e->selStart, e->selEnd);
    case EM_REPLACESEL:
      ReplaceSelection(*e, lParam ? reinterpret_cast<const char *>(lParam) : "");
      return 0;
    case EM_LIMITTEXT:  // 0 lifts the limit of a multi-line control
      e->limit = wParam ? wParam : 0xFFFFFFFFu;
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(e->limit);
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace tmuser

namespace tmtest {

void SetEditMemoryCap(HWND edit, size_t bytes) {
  if (tmuser::Window *e = tmuser::Find(edit)) e->memoryCap = bytes;
}

}  // namespace tmtest
