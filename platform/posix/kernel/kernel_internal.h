// Inside the kernel services: what the files of the layer's file, search,
// time and code-page services (kernel/) and the seam that tests arm
// (testing/) share with each other. Not part of the Win32 subset; nothing
// outside platform/posix includes it, except the layer's own native tests.
#ifndef TWINMIRROR_POSIX_KERNEL_INTERNAL_H
#define TWINMIRROR_POSIX_KERNEL_INTERNAL_H

#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "posix/kernel/win_kernel.h"
#include "posix/testing/testing_files.h"
#include "posix/win_types.h"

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
// The same into `out`, as far as `room` units hold whole characters;
// returns the units written.
size_t Utf8ToUnits(std::string_view utf8, char16_t *out, size_t room);
// UTF-16 units of a CP932 string, converted as AnsiToUtf8 does.
std::u16string AnsiToUtf16(std::string_view ansi);
// Appends the UTF-8 of UTF-16 units; false (with `out` incomplete) for an
// unpaired surrogate, which UTF-8 cannot hold.
bool AppendUtf16AsUtf8(std::u16string_view units, std::string &out);
// The CP932 code of a character of the BMP, 0 when CP932 has none; and the
// character of a single byte or double-byte code, 0 when undefined.
uint16_t AnsiCodeOf(char16_t unit);
char16_t UnitOfAnsiCode(uint16_t code);
// The CP932 codes of all 65,536 units, as AnsiCodeOf gives them one by one.
const uint16_t *AnsiCodes();
// Decodes one UTF-8 character at s[i], advancing i; returns -1 (and
// advances by one byte) for a byte that does not start a valid sequence.
long NextCodePoint(std::string_view s, size_t &i);
void AppendUtf8(std::string &out, char32_t c);
// Whether a byte begins a double-byte character of CP932.
inline bool IsLead(unsigned char c) { return IsDBCSLeadByte(c) != FALSE; }

// ---- letter case (casefold.cpp) ----

// A UTF-8 name with each UTF-16 unit upper-cased as UpcaseUnit does (bytes
// that are not UTF-8 stay as they are): names that Windows takes for one
// fold alike.
std::string FoldedName(std::string_view utf8Name);

// ---- errors (errors.cpp) ----

// The Win32 error code for an errno value.
DWORD ErrorFromErrno(int error);
// Sets the last error and returns FALSE, so a failing call ends in one line.
BOOL Fail(DWORD error);
HANDLE FailHandle(DWORD error);
// Fail with the last errno.
BOOL FailErrno();
// The error of a folder whose reading broke off part way (readdir setting
// errno): one that would read as "not there" is ERROR_READ_FAULT, since the
// folder was there.
DWORD ReadingError(int error);

// ---- paths (paths.cpp) ----

// What the file system here can hold: a name of 255 bytes of UTF-8, a path
// of 4,095.
constexpr size_t kMaxNameBytes = 255;
constexpr size_t kMaxPathBytes = 4095;
// The most UTF-16 units of a \\?\ path.
constexpr size_t kMaxLongPathUnits = 32767;

// A path as a call was given it, ANSI (code page 932) or wide, held as
// UTF-16: the one form that the mapping reads, so both kinds of call go
// through one implementation.
class WinPath {
 public:
  explicit WinPath(LPCSTR ansi);
  explicit WinPath(LPCWSTR wide);
  WinPath(const WinPath &) = delete;
  WinPath &operator=(const WinPath &) = delete;

  // ERROR_SUCCESS, or the error of a path that names nothing whatever the
  // file system holds: none at all, or an ANSI path of MAX_PATH bytes or more.
  DWORD error() const { return error_; }
  std::u16string_view units() const { return units_; }
  // Whether it has the \\?\ form, which is taken as it is: no "." or ".."
  // folding, no trailing dots or spaces dropped, only '\\' separating.
  bool IsLong() const;
  // Whether the last unit is a separator ("name\\" asks for a folder).
  bool EndsWithSeparator() const;

 private:
  std::u16string storage_;
  std::u16string_view units_;
  DWORD error_ = ERROR_SUCCESS;
};

// Maps a Windows path to the host path it names, resolving each name as
// Windows does: an exact match first, then one that folds alike
// (FoldedName); a last name that does not exist stays as given. Returns
// ERROR_SUCCESS or the error that the file calls give for the path.
struct FileInfo;
DWORD MapPath(const WinPath &windowsPath, std::string &hostPath);
// The same, and on success also what StatPath gives for the mapped path: its
// facts in `info`, and 0 or an errno value in `statError`.
DWORD MapPath(const WinPath &windowsPath, std::string &hostPath, FileInfo *info, int *statError);
DWORD MapPath(LPCSTR windowsPath, std::string &hostPath);
// The host path with every name as spelled, looked up nowhere: what MapPath
// gives when the path exists as spelled, or the error it gives for the path.
DWORD SpelledPath(const WinPath &windowsPath, std::string &hostPath);
// The full path that GetFullPathNameW gives, and where its last name starts
// (npos when it ends in a separator).
DWORD FullPath(std::u16string_view path, std::u16string &full, size_t &filePart);
// The Z: path of a host path (for the current directory).
std::string WindowsPathOf(const std::string &hostPath);
std::u16string WidePathOf(const std::string &hostPath);
// The folder that holds a host path, and a name in a folder.
std::string ParentOf(const std::string &hostPath);
std::string JoinPath(const std::string &folder, const std::string &name);
// The last name of a host path ("" for the root).
std::string_view LastName(std::string_view hostPath);
inline bool IsSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

// Walks the names of a plain path (what follows its drive or root) as
// Windows normalises them: "." goes, ".." takes the name before it off, a
// name followed by a separator loses one trailing dot, and the last name all
// its trailing dots and spaces. Calls add(name) and drop() in turn; returns
// whether the normalised path ends in a separator.
template <class Add, class Drop>
bool WalkPlainNames(std::u16string_view names, Add add, Drop drop) {
  size_t i = 0;
  while (true) {
    size_t begin = i;
    while (i < names.size() && !IsSeparator(names[i])) i++;
    const bool last = i == names.size();
    std::u16string_view name = names.substr(begin, i - begin);
    if (name == u"..") {
      drop();
    } else if (name != u"." && !name.empty()) {
      if (!last && name.back() == u'.') name.remove_suffix(1);
      while (last && !name.empty() && (name.back() == u'.' || name.back() == u' '))
        name.remove_suffix(1);
      if (!name.empty()) add(name);
    }
    if (last) return name.empty();
    i++;
  }
}

// Holds the folder that holds `hostPath` (or the folders of a move's two
// names) for one change: construct it before the FolderChange objects and
// keep it until after their Done, so that the change and the index's update
// of it are one step for the other threads.
class FolderLock {
 public:
  explicit FolderLock(const std::string &hostPath);
  FolderLock(const std::string &one, const std::string &other);
  ~FolderLock();
  FolderLock(const FolderLock &) = delete;
  FolderLock &operator=(const FolderLock &) = delete;

 private:
  std::recursive_mutex *first_;
  std::recursive_mutex *second_ = nullptr;
};

// Keeps the folder index right across one of our own changes to a folder:
// construct it before creating or removing `hostPath`, call Done after the
// change succeeded. The two names of one move: `alongWith` is the other
// name's change, done first, whose look at a shared folder serves both.
class FolderChange {
 public:
  explicit FolderChange(const std::string &hostPath);
  void Done(bool created, const FolderChange *alongWith = nullptr);

 private:
  std::string path_;
  bool indexWasCurrent_ = false;
  uint64_t generation_ = 0;   // the reading of the folder that was current
  bool lookedAfter_ = false;  // `after_` holds the folder's facts after the change
  struct stat after_ {};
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
  dev_t device = 0;  // of the file itself, or of a link's target
  ino_t inode = 0;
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
  uint64_t shareTicket = 0;  // its place among the opens of the file (sharing.cpp), or 0
  // FILE_FLAG_DELETE_ON_CLOSE: the host path and the file it named, deleted
  // when this handle closes.
  std::string deleteOnClose;
  dev_t device = 0;
  ino_t inode = 0;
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

// ---- share modes (sharing.cpp) ----

// The opens of files with data access (read, write or delete), as Windows
// checks share modes against them; within this process only.
struct FileKey {
  dev_t device;
  ino_t inode;
};
inline FileKey FileKeyOf(const FileInfo &info) { return FileKey{info.device, info.inode}; }
// Joins an open with this access and share mode to the opens of the file,
// unless Windows would refuse it (ERROR_SHARING_VIOLATION); on success
// `ticket` is its place (0 for an open without data access, which joins
// nothing).
DWORD JoinOpens(const FileKey &key, DWORD access, DWORD share, uint64_t &ticket);
void LeaveOpens(uint64_t ticket);
// ERROR_SHARING_VIOLATION when an open of the file does not share deletion
// (so the file can be neither deleted nor renamed), else ERROR_SUCCESS.
DWORD CheckDeletion(const FileKey &key);
bool IsOpen(const FileKey &key);

// ---- the fault seam (testing/faults.cpp), see testing/testing_files.h ----

// An error to inject into this call of that kind, or 0. Every file call
// asks first.
DWORD CallFault(tmtest::FileCall kind);
// Whether this call of that kind is to report success and do nothing.
bool IgnoredCall(tmtest::FileCall kind);
// Records a flush (of the open file), a move or a delete that went through,
// while a test records them.
void NoteFileEvent(tmtest::FileCall kind, const std::string &hostPath, const std::string &to);
void NoteFlush(int fd);
// The same for reading a folder to look a name up (kLookUpFolder), counted
// on its own.
DWORD LookUpFault();
// The same for GetDiskFreeSpaceExW (kFreeSpace), and the free bytes that it
// shows for `bytes` free: fewer when a test limits them.
DWORD FreeSpaceFault();
uint64_t FreeSpaceShown(uint64_t bytes);
// A path whose last name is not in this host folder was resolved.
void NoteMissingName(const std::string &hostFolder);
// How many of `wanted` bytes still fit on the "disk"; takes them.
uint64_t TakeDiskSpace(uint64_t wanted);
// Deletes the file or folder at hostPath if a test asked it to vanish.
// Returns whether it did.
bool VanishIfArmed(const std::string &hostPath);
// A last-write time as the file system will keep it, set through an open file.
FILETIME StoredWriteTime(int fd, const FILETIME &time);
// The file system name that a test gave for the volume at this host folder,
// or empty; and whether one was given for a folder above or at hostPath
// (the deepest such folder in `root`).
std::string InjectedFileSystem(const std::string &hostFolder);
bool InjectedVolumeRoot(const std::string &hostPath, std::string &root);

// ---- the clock that a test holds (testing/clock.cpp) ----

// Whether a test holds the tick clock, and the time it holds.
bool HeldTicks(ULONGLONG &ticks);
// Whether a test holds the local time, and the time it holds.
bool HeldLocalTime(SYSTEMTIME &time);

// ---- UTF-16 text to CP932, for the window services (codepage.cpp) ----

// What the ANSI window functions make of UTF-16 text: each unit that CP932
// cannot hold becomes one '?' (so two for a character beyond U+FFFF).
std::string UnitsToAnsi(std::u16string_view units);
// How many CP932 bytes a unit becomes (1 or 2), and a text.
size_t AnsiWidth(char16_t unit);
size_t AnsiLength(std::u16string_view units);

}  // namespace tmkernel

#endif
