// Inside the kernel services: what the files of the layer's file, search,
// time and code-page services share with each other. Not part of the Win32
// subset; nothing outside platform/posix includes it, except the layer's
// own native tests.
#ifndef TWINMIRROR_POSIX_KERNEL_INTERNAL_H
#define TWINMIRROR_POSIX_KERNEL_INTERNAL_H

#include <stdint.h>
#include <sys/types.h>
#include <time.h>

#include <memory>
#include <string>
#include <string_view>

#include "win_kernel.h"
#include "win_types.h"

namespace tmkernel {

// ---- code page (codepage.cpp) ----

// CP932 bytes to UTF-8, as the ANSI functions convert a name: an undefined
// double-byte code becomes U+30FB, a lead byte at the very end is dropped.
std::string AnsiToUtf8(std::string_view ansi);
// UTF-8 from the file system to CP932: whatever CP932 cannot hold becomes
// '?', one per UTF-16 unit (so two for a character beyond U+FFFF) and one per
// byte that is not UTF-8.
std::string Utf8ToAnsi(std::string_view utf8);
// UTF-16 units of a UTF-8 name (a byte that is not UTF-8 becomes U+FFFD).
std::u16string Utf8ToUtf16(std::string_view utf8);
// UTF-16 units of a CP932 string, converted as AnsiToUtf8 does.
std::u16string AnsiToUtf16(std::string_view ansi);
// Whether a byte begins a double-byte character of CP932.
inline bool IsLead(unsigned char c) { return IsDBCSLeadByte(c) != FALSE; }

// ---- errors (errors.cpp) ----

// The Win32 error code for an errno value.
DWORD ErrorFromErrno(int error);
// Sets the last error and returns FALSE, so a failing call ends in one line.
BOOL Fail(DWORD error);
HANDLE FailHandle(DWORD error);
// Fail with the last errno.
BOOL FailErrno();

// ---- paths (paths.cpp) ----

// Maps a Windows path (CP932) to the host path it names, resolving each
// name as Windows does: an exact match first, then one without regard to
// ASCII case; a last name that does not exist stays as given. Returns
// ERROR_SUCCESS or the error that the ANSI functions give for the path.
DWORD MapPath(LPCSTR windowsPath, std::string &hostPath);
// The same, and on success also what StatPath gives for the mapped path: its
// facts in `info`, and 0 or an errno value in `statError`.
struct FileInfo;
DWORD MapPath(LPCSTR windowsPath, std::string &hostPath, FileInfo *info, int *statError);
// The host path with every name as spelled, looked up nowhere: what MapPath
// gives when the path exists as spelled, or the error it gives for the path.
DWORD SpelledPath(LPCSTR windowsPath, std::string &hostPath);
// Whether the last character of a Windows path is a separator, read by
// characters (the trail byte of ソ is not a backslash).
bool EndsWithSeparator(LPCSTR windowsPath);
// The Z: path of a host path (for the current directory).
std::string WindowsPathOf(const std::string &hostPath);
// The folder that holds a host path, and a name in a folder.
std::string ParentOf(const std::string &hostPath);
std::string JoinPath(const std::string &folder, const std::string &name);
// The last name of a host path ("" for the root).
std::string_view LastName(std::string_view hostPath);

// Keeps the folder index right across one of our own changes to a folder:
// construct it before creating or removing `hostPath`, call Done after the
// change succeeded.
class FolderChange {
 public:
  explicit FolderChange(const std::string &hostPath);
  void Done(bool created);

 private:
  std::string path_;
  bool indexWasCurrent_ = false;
};

// ---- the order of a directory search (name_order.cpp) ----

// A name as a search orders it: by its UTF-16 units with case folded, names
// that fold alike by their units.
struct SearchKey {
  std::u16string folded;
  std::u16string units;
};
SearchKey KeyOf(std::string_view utf8Name);
bool operator<(const SearchKey &a, const SearchKey &b);
// Whether a name matches a search pattern with * and ?, without regard to case.
bool MatchesPattern(const std::u16string &pattern, const std::u16string &name);

// ---- file facts (fileinfo.cpp) ----

struct FileInfo {
  bool isDirectory = false;  // a folder, or a link to one
  bool isLink = false;
  mode_t mode = 0;  // of the file itself, or of a link's target
  uint64_t size = 0;
  FILETIME creation{};
  FILETIME lastAccess{};
  FILETIME lastWrite{};
};

// The facts of the named file: kind, size and times of a link's target
// (those of the link when it leads nowhere). Returns 0 or an errno value.
int StatPath(const std::string &hostPath, FileInfo &info);
// The same for a name in an open folder, which spares resolving its path again.
int StatAt(int folder, const char *name, FileInfo &info);
int StatDescriptor(int fd, FileInfo &info);
// The Win32 attributes of a file with that last name.
DWORD AttributesOf(std::string_view name, const FileInfo &info);
// Windows' read-only attribute, kept in the owner's write bit.
inline bool IsReadOnly(const FileInfo &info) { return !info.isLink && !(info.mode & 0200); }

// ---- times (times.cpp) ----

FILETIME FileTimeFromUnix(int64_t seconds, long nanoseconds);
timespec UnixFromFileTime(const FILETIME &time);
uint64_t FileTimeValue(const FILETIME &time);

// ---- handles (handles.cpp) ----

// What a handle stands for; CloseHandle and FindClose destroy it.
struct KernelObject {
  virtual ~KernelObject() = default;
};

struct OpenFile : KernelObject {
  int fd = -1;
  bool canRead = false;
  bool canWrite = false;
  ~OpenFile() override;
};

HANDLE AddHandle(std::unique_ptr<KernelObject> object);
// The object behind a handle, or null when the handle is not one or not of
// that kind.
KernelObject *LookupHandle(HANDLE handle);
template <class T>
T *Lookup(HANDLE handle) {
  return dynamic_cast<T *>(LookupHandle(handle));
}
bool RemoveHandle(HANDLE handle);
// Destroys the object when it is of that kind; returns whether it was.
template <class T>
bool ReleaseHandle(HANDLE handle) {
  return Lookup<T>(handle) != nullptr && RemoveHandle(handle);
}

// ---- the fault seam (faults.cpp), see testing_files.h ----

// An error to inject into this CreateFileA/ReadFile/WriteFile, or 0.
DWORD OpenFault();
DWORD ReadFault();
DWORD WriteFault();
// How many of `wanted` bytes still fit on the "disk"; takes them.
uint64_t TakeDiskSpace(uint64_t wanted);
// Deletes the file or folder at hostPath if a test asked it to vanish.
// Returns whether it did.
bool VanishIfArmed(const std::string &hostPath);
// A last-write time as the file system will keep it, set through an open file.
FILETIME StoredWriteTime(int fd, const FILETIME &time);
// The folder that a test made the root of a volume, when it holds hostPath
// (or is it), with the file-system name it gave.
bool InjectedVolume(const std::string &hostPath, std::string &root, std::string &fileSystem);

// ---- UTF-16 text to CP932, for the window services (codepage.cpp) ----

// What the ANSI window functions make of UTF-16 text: each unit that CP932
// cannot hold becomes one '?' (so two for a character beyond U+FFFF).
std::string UnitsToAnsi(std::u16string_view units);
// How many CP932 bytes a unit becomes (1 or 2), and a text.
size_t AnsiWidth(char16_t unit);
size_t AnsiLength(std::u16string_view units);

}  // namespace tmkernel

#endif
