// Handles that close themselves: an open file (CreateFileW) and a directory
// search (FindFirstFileW). Closing early, where the order of closes matters,
// is Close(); every other way out closes in the destructor.
#ifndef TWINMIRROR_BASE_HANDLES_H
#define TWINMIRROR_BASE_HANDLES_H

#include "platform.h"

// What closes each kind.
struct FileCloser {
  static bool Close(HANDLE handle) { return CloseHandle(handle) != 0; }
};
struct SearchCloser {
  static bool Close(HANDLE handle) { return FindClose(handle) != 0; }
};

// Closes with its Closer what is not INVALID_HANDLE_VALUE.
template <class Closer>
class ScopedHandleOf {
 public:
  explicit ScopedHandleOf(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~ScopedHandleOf() { Close(); }
  ScopedHandleOf(const ScopedHandleOf &) = delete;
  ScopedHandleOf &operator=(const ScopedHandleOf &) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Closes now; true when there was nothing to close or the close succeeded.
  bool Close() {
    if (!valid()) return true;
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return Closer::Close(handle);
  }

 private:
  HANDLE handle_;
};

using ScopedHandle = ScopedHandleOf<FileCloser>;
using ScopedSearch = ScopedHandleOf<SearchCloser>;

#endif
