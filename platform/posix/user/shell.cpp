// The folder browse dialog, answered by the test's responder; item lists that
// carry a path; and the shell's task allocator.
#include <stdlib.h>
#include <string.h>

#include <map>
#include <set>

#include "posix/kernel/kernel_internal.h"
#include "posix/testing/testing_user.h"
#include "posix/user/user_internal.h"

namespace tmuser {
namespace {

constexpr HRESULT kNoInterface = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057u);

// An item list here is one item, "TMFS" and a path (UTF-16, terminated) or
// "TMVI" for an item that is no file-system folder, then the terminating zero
// count.
constexpr char kFolderTag[4] = {'T', 'M', 'F', 'S'};
constexpr char kVirtualTag[4] = {'T', 'M', 'V', 'I'};

class ShellAllocator final : public IMalloc {
 public:
  HRESULT QueryInterface(const void *, void **object) override {
    if (object) *object = nullptr;
    return kNoInterface;
  }
  ULONG AddRef() override { return ++references_; }
  // The allocator lives as long as the process; its count never drops to 0.
  ULONG Release() override { return references_ > 1 ? --references_ : references_; }
  void *Alloc(size_t size) override {
    void *block = malloc(size ? size : 1);
    if (block) sizes_[block] = size;
    return block;
  }
  void *Realloc(void *block, size_t size) override {
    if (!block) return Alloc(size);
    void *moved = realloc(block, size ? size : 1);
    if (!moved) return nullptr;
    sizes_.erase(block);
    sizes_[moved] = size;
    if (itemLists_.erase(block)) itemLists_.insert(moved);
    return moved;
  }
  void Free(void *block) override {
    if (!block) return;
    sizes_.erase(block);
    itemLists_.erase(block);
    free(block);
  }
  size_t GetSize(void *block) override {
    auto found = sizes_.find(block);
    return found == sizes_.end() ? static_cast<size_t>(-1) : found->second;
  }
  int DidAlloc(void *block) override { return sizes_.count(block) ? 1 : 0; }
  void HeapMinimize() override {}

  LPITEMIDLIST NewItemList(const char tag[4], const std::u16string &path) {
    size_t itemSize = 2 + 4 + (path.size() + 1) * 2;
    unsigned char *list = static_cast<unsigned char *>(Alloc(itemSize + 2));
    list[0] = static_cast<unsigned char>(itemSize & 0xFF);
    list[1] = static_cast<unsigned char>(itemSize >> 8);
    memcpy(list + 2, tag, 4);
    memcpy(list + 6, path.c_str(), (path.size() + 1) * 2);
    list[itemSize] = list[itemSize + 1] = 0;
    itemLists_.insert(list);
    return reinterpret_cast<LPITEMIDLIST>(list);
  }
  int OutstandingItemLists() const { return static_cast<int>(itemLists_.size()); }

 private:
  ULONG references_ = 1;
  std::map<void *, size_t> sizes_;
  std::set<void *> itemLists_;
};

ShellAllocator &Allocator() {
  static ShellAllocator allocator;
  return allocator;
}

struct Browsing {
  std::function<tmtest::BrowseAnswer(const tmtest::BrowseCall &)> responder;
  std::vector<tmtest::BrowseCall> calls;
  std::map<HWND, size_t> open;  // browse window -> its call
};

Browsing &AllBrowsing() {
  static Browsing browsing;
  return browsing;
}

}  // namespace

// BFFM_SETSELECTIONA (CP932) or BFFM_SETSELECTIONW (UTF-16) with wParam
// TRUE names the folder by a path string, whichever call opened the dialog.
LRESULT BrowseProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Browsing &browsing = AllBrowsing();
  auto found = browsing.open.find(window);
  if ((message == BFFM_SETSELECTIONA || message == BFFM_SETSELECTIONW) &&
      found != browsing.open.end()) {
    tmtest::BrowseCall &call = browsing.calls[found->second];
    call.selectionSent = true;
    bool named = wParam && lParam;
    if (message == BFFM_SETSELECTIONA) {
      call.selection = named ? reinterpret_cast<const char *>(lParam) : "";
      call.wideSelection = tmkernel::AnsiToUtf16(call.selection);
    } else {
      call.wideSelection = named ? reinterpret_cast<const WCHAR *>(lParam) : u"";
      call.selection = tmkernel::UnitsToAnsi(call.wideSelection);
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void ForgetShellRecords() {
  AllBrowsing().responder = nullptr;
  AllBrowsing().calls.clear();
  AllBrowsing().open.clear();
}

namespace {

// The path of an item list that names a file-system folder.
bool PathOf(LPCITEMIDLIST list, std::u16string *path) {
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(list);
  size_t itemSize = bytes ? static_cast<size_t>(bytes[0] | (bytes[1] << 8)) : 0;
  if (itemSize < 8 || memcmp(bytes + 2, kFolderTag, 4) != 0) return false;
  path->clear();
  for (size_t at = 6; at + 1 < itemSize; at += 2) {
    char16_t unit;
    memcpy(&unit, bytes + at, 2);
    if (unit == 0) break;
    *path += unit;
  }
  return true;
}

// Opens a headless browse window modal to the owner, tells the callback that
// it is initialised (which may preselect a folder), then lets the responder
// choose. With no responder the dialog is cancelled.
LPITEMIDLIST Browse(const BROWSEINFOW &request, tmtest::BrowseCall record) {
  Browsing &browsing = AllBrowsing();
  Window *w = NewWindow(Kind::Browse, "#32770");
  HWND window = w->handle;
  w->unicode = record.wide;
  w->owner = IsWindow(request.hwndOwner) ? request.hwndOwner : nullptr;
  w->text = u"フォルダーの参照";
  w->visible = true;
  Activate(window);
  size_t index = browsing.calls.size();
  browsing.calls.push_back(record);
  browsing.open[window] = index;
  bool ownerWasEnabled = DisableOwner(w->owner);
  if (request.lpfn) request.lpfn(window, BFFM_INITIALIZED, 0, request.lParam);
  tmtest::BrowseAnswer answer{tmtest::BrowseAnswer::Cancel, ""};
  auto responder = browsing.responder;
  if (responder && index < browsing.calls.size()) {
    tmtest::BrowseCall call = browsing.calls[index];
    answer = responder(call);
  }
  DrainQueue();
  RestoreOwner(request.hwndOwner, ownerWasEnabled);
  browsing.open.erase(window);
  DestroyWindow(window);
  switch (answer.kind) {
    case tmtest::BrowseAnswer::Folder:
      return Allocator().NewItemList(kFolderTag, answer.widePath.empty()
                                                     ? tmkernel::AnsiToUtf16(answer.path)
                                                     : answer.widePath);
    case tmtest::BrowseAnswer::ItemWithoutPath:
      return Allocator().NewItemList(kVirtualTag, u"");
    case tmtest::BrowseAnswer::Cancel:
      break;
  }
  return nullptr;
}

}  // namespace
}  // namespace tmuser

LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA request) {
  if (!request) return nullptr;
  tmtest::BrowseCall record{request->hwndOwner,
                            request->lpszTitle ? request->lpszTitle : "",
                            request->ulFlags,
                            request->lpfn != nullptr,
                            "",
                            false};
  record.wideTitle = tmkernel::AnsiToUtf16(record.title);
  BROWSEINFOW wide{request->hwndOwner, request->pidlRoot, nullptr,         nullptr,
                   request->ulFlags,   request->lpfn,     request->lParam, 0};
  return tmuser::Browse(wide, record);
}

LPITEMIDLIST SHBrowseForFolderW(LPBROWSEINFOW request) {
  if (!request) return nullptr;
  tmtest::BrowseCall record{request->hwndOwner,       "", request->ulFlags,
                            request->lpfn != nullptr, "", false};
  record.wideTitle = request->lpszTitle ? request->lpszTitle : u"";
  record.title = tmkernel::UnitsToAnsi(record.wideTitle);
  record.wide = true;
  return tmuser::Browse(*request, record);
}

// The path in CP932 ('?' for what it cannot hold), cut to MAX_PATH - 1 bytes
// on a whole character.
BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path) {
  if (!path) return FALSE;
  path[0] = 0;
  std::u16string units;
  if (!tmuser::PathOf(list, &units)) return FALSE;
  tmuser::CopyAnsiText(tmkernel::UnitsToAnsi(units), MAX_PATH, reinterpret_cast<LPARAM>(path));
  return TRUE;
}

// The path cut to MAX_PATH - 1 units.
BOOL SHGetPathFromIDListW(LPCITEMIDLIST list, LPWSTR path) {
  if (!path) return FALSE;
  path[0] = 0;
  std::u16string units;
  if (!tmuser::PathOf(list, &units)) return FALSE;
  tmuser::CopyWideText(units, MAX_PATH, reinterpret_cast<LPARAM>(path));
  return TRUE;
}

HRESULT SHGetMalloc(LPMALLOC *allocator) {
  if (!allocator) return tmuser::kInvalidArg;
  tmuser::Allocator().AddRef();
  *allocator = &tmuser::Allocator();
  return S_OK;
}

namespace tmtest {

void SetBrowseResponder(std::function<BrowseAnswer(const BrowseCall &)> responder) {
  tmuser::AllBrowsing().responder = std::move(responder);
}

std::vector<BrowseCall> &BrowseCalls() { return tmuser::AllBrowsing().calls; }

int OutstandingItemLists() { return tmuser::Allocator().OutstandingItemLists(); }

}  // namespace tmtest
