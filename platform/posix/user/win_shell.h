// Shell services of the Win32 subset: the folder browse dialog (answered by a
// test responder), item lists and the shell's allocator.
#ifndef TWINMIRROR_POSIX_WIN_SHELL_H
#define TWINMIRROR_POSIX_WIN_SHELL_H

#include "posix/win_types.h"

#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_SETSELECTIONA (WM_USER + 102)
#define BFFM_SETSELECTIONW (WM_USER + 103)

struct ITEMIDLIST;
typedef ITEMIDLIST *LPITEMIDLIST;
typedef const ITEMIDLIST *LPCITEMIDLIST;

typedef int(CALLBACK *BFFCALLBACK)(HWND window, UINT message, LPARAM lParam, LPARAM data);

struct BROWSEINFOA {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;
  LPSTR pszDisplayName;
  LPCSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};
typedef BROWSEINFOA *LPBROWSEINFOA;

struct BROWSEINFOW {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;
  LPWSTR pszDisplayName;
  LPCWSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};
typedef BROWSEINFOW *LPBROWSEINFOW;

// The shell's task allocator, as a COM interface: the system calls Free and
// Release only; the other slots keep the interface's documented order.
struct IMalloc {
  virtual HRESULT QueryInterface(const void *iid, void **object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual void *Alloc(size_t size) = 0;
  virtual void *Realloc(void *block, size_t size) = 0;
  virtual void Free(void *block) = 0;
  virtual size_t GetSize(void *block) = 0;
  virtual int DidAlloc(void *block) = 0;
  virtual void HeapMinimize() = 0;

 protected:
  ~IMalloc() = default;
};
typedef IMalloc *LPMALLOC;

LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA request);
BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path);
LPITEMIDLIST SHBrowseForFolderW(LPBROWSEINFOW request);
BOOL SHGetPathFromIDListW(LPCITEMIDLIST list, LPWSTR path);
HRESULT SHGetMalloc(LPMALLOC *allocator);

#endif
