// The benchmark's floor under Wine: the least file work that a mirror of one
// tree into another must do, through the same Win32 calls. Lists SOURCE and
// DEST with FindFirstFileW/FindNextFileW and reads every file's attributes
// with GetFileAttributesExW; with --copy it first copies SOURCE into DEST
// (each folder created, each file's bytes read and written once), then lists
// both. Paths are wide and in the \\?\ form, as the system's engine uses them.
//
//   wine_floor.exe SOURCE DEST [--copy]
//
// Unix paths (/tmp/...) are taken as Z: paths. Prints one line: its own
// seconds (the process start not counted), the files and folders listed,
// and the bytes copied. Exit code 1 when any call fails.
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <string>

namespace {

constexpr DWORD kChunk = 128 * 1024;  // stays in the CPU cache, as the native floor's dd
char Buffer[kChunk];

struct Totals {
  unsigned long long files = 0, folders = 0, bytes = 0;
  bool failed = false;
};

void Fail(Totals &totals, const char *what, const std::wstring &path) {
  if (!totals.failed) {
    fprintf(stderr, "wine_floor: %s failed (error %lu): %ls\n", what, GetLastError(), path.c_str());
  }
  totals.failed = true;
}

// "/tmp/x" and "Z:\tmp\x" both become L"\\?\Z:\tmp\x".
std::wstring LongPath(const char *in) {
  std::wstring path = L"\\\\?\\";
  if (in[0] == '/') path += L"Z:";
  for (const char *p = in; *p; ++p) path += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
  while (path.size() > 7 && path.back() == L'\\') path.pop_back();
  return path;
}

bool IsDots(const wchar_t *name) { return wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0; }

// Every entry below folder, depth first; each file's attributes read once more.
void List(const std::wstring &folder, Totals &totals) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return Fail(totals, "FindFirstFileW", folder);
  do {
    if (IsDots(data.cFileName)) continue;
    const std::wstring path = folder + L"\\" + data.cFileName;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ++totals.folders;
      List(path, totals);
      continue;
    }
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) {
      Fail(totals, "GetFileAttributesExW", path);
    }
    ++totals.files;
  } while (FindNextFileW(search, &data));
  FindClose(search);
}

void CopyBytes(const std::wstring &from, const std::wstring &to, Totals &totals) {
  HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in == INVALID_HANDLE_VALUE) return Fail(totals, "CreateFileW (read)", from);
  HANDLE out = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    CloseHandle(in);
    return Fail(totals, "CreateFileW (write)", to);
  }
  DWORD got = 0;
  while (ReadFile(in, Buffer, kChunk, &got, nullptr) && got > 0) {
    DWORD put = 0;
    if (!WriteFile(out, Buffer, got, &put, nullptr) || put != got) {
      Fail(totals, "WriteFile", to);
      break;
    }
    totals.bytes += got;
  }
  CloseHandle(out);
  CloseHandle(in);
}

// Copies the tree below from into to, which exists.
void CopyTree(const std::wstring &from, const std::wstring &to, Totals &totals) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((from + L"\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return Fail(totals, "FindFirstFileW", from);
  do {
    if (IsDots(data.cFileName)) continue;
    const std::wstring source = from + L"\\" + data.cFileName;
    const std::wstring target = to + L"\\" + data.cFileName;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!CreateDirectoryW(target.c_str(), nullptr)) Fail(totals, "CreateDirectoryW", target);
      CopyTree(source, target, totals);
    } else {
      CopyBytes(source, target, totals);
    }
  } while (FindNextFileW(search, &data));
  FindClose(search);
}

double Seconds() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char **argv) {
  const bool copy = argc == 4 && strcmp(argv[3], "--copy") == 0;
  if (argc != 3 && !copy) {
    fprintf(stderr, "usage: wine_floor.exe SOURCE DEST [--copy]\n");
    return 1;
  }
  const std::wstring source = LongPath(argv[1]);
  const std::wstring dest = LongPath(argv[2]);
  Totals totals;
  const double start = Seconds();
  if (copy) CopyTree(source, dest, totals);
  List(source, totals);
  List(dest, totals);
  const double end = Seconds();
  printf("own_seconds=%.6f files=%llu folders=%llu bytes=%llu\n", end - start, totals.files,
         totals.folders, totals.bytes);
  return totals.failed ? 1 : 0;
}
