// The benchmark's floor under Wine: the least file work that a mirror of one
// tree into another must do, through the same Win32 calls. Lists SOURCE and
// DEST with FindFirstFileW/FindNextFileW and reads every file's attributes
// with GetFileAttributesExW; with --copy it first copies SOURCE into DEST
// (each folder created, each file's bytes read and written once), then lists
// both. Paths are wide and in the \\?\ form, as the system's engine uses them.
//
//   wine_floor.exe SOURCE DEST [--copy [--threads N] [--place]]
//
// With --threads N the copy's files are shared out among N threads (the
// folders are made first, by one). With --place each copy is written under a
// temporary name beside it and then moved onto its name by one thread in
// list order, its times read once more by name, as the system's engine puts
// its copies in place. Without either, the single-threaded floor of the
// benchmark's table.
//
// Unix paths (/tmp/...) are taken as Z: paths. Prints one line: its own
// seconds (the process start not counted), the files and folders listed,
// and the bytes copied. Exit code 1 when any call fails.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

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

void CopyBytes(const std::wstring &from, const std::wstring &to, Totals &totals,
               char *buffer = Buffer) {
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
  while (ReadFile(in, buffer, kChunk, &got, nullptr) && got > 0) {
    DWORD put = 0;
    if (!WriteFile(out, buffer, got, &put, nullptr) || put != got) {
      Fail(totals, "WriteFile", to);
      break;
    }
    totals.bytes += got;
  }
  CloseHandle(out);
  CloseHandle(in);
}

// The tree's folders (made at once) and files (source, target), depth first.
void CollectTree(const std::wstring &from, const std::wstring &to,
                 std::vector<std::pair<std::wstring, std::wstring>> &files, Totals &totals) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((from + L"\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return Fail(totals, "FindFirstFileW", from);
  do {
    if (IsDots(data.cFileName)) continue;
    const std::wstring source = from + L"\\" + data.cFileName;
    const std::wstring target = to + L"\\" + data.cFileName;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!CreateDirectoryW(target.c_str(), nullptr)) Fail(totals, "CreateDirectoryW", target);
      CollectTree(source, target, files, totals);
    } else {
      files.emplace_back(source, target);
    }
  } while (FindNextFileW(search, &data));
  FindClose(search);
}

// Copies the tree below from into to, which exists: its folders first,
// then its files one after another.
void CopyTree(const std::wstring &from, const std::wstring &to, Totals &totals) {
  std::vector<std::pair<std::wstring, std::wstring>> files;
  CollectTree(from, to, files, totals);
  for (const auto &file : files) CopyBytes(file.first, file.second, totals);
}

// The copy by `threads` threads, each copy put in place in list order when
// `place` is set.
void CopyInParallel(const std::wstring &from, const std::wstring &to, int threads, bool place,
                    Totals &totals) {
  std::vector<std::pair<std::wstring, std::wstring>> files;
  CollectTree(from, to, files, totals);
  std::atomic<size_t> next{0};
  std::vector<std::atomic<int>> copied(files.size());
  for (std::atomic<int> &one : copied) one = 0;
  std::vector<Totals> own(static_cast<size_t>(threads));
  auto work = [&](size_t thread) {
    std::vector<char> buffer(kChunk);
    for (size_t i = next++; i < files.size(); i = next++) {
      const std::wstring target =
          place ? files[i].second + L".Twinmirror-partial" : files[i].second;
      CopyBytes(files[i].first, target, own[thread], buffer.data());
      copied[i] = 1;
    }
  };
  std::vector<std::thread> pool;
  for (size_t t = 0; t < own.size(); ++t) pool.emplace_back(work, t);
  if (place) {
    for (size_t i = 0; i < files.size(); ++i) {
      while (!copied[i]) Sleep(0);
      const std::wstring &target = files[i].second;
      if (!MoveFileExW((target + L".Twinmirror-partial").c_str(), target.c_str(), 0))
        Fail(totals, "MoveFileExW", target);
      WIN32_FILE_ATTRIBUTE_DATA attributes;
      if (!GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &attributes))
        Fail(totals, "GetFileAttributesExW", target);
    }
  }
  for (std::thread &thread : pool) thread.join();
  for (const Totals &one : own) {
    totals.bytes += one.bytes;
    totals.failed = totals.failed || one.failed;
  }
}

double Seconds() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char **argv) {
  bool copy = false;
  bool place = false;
  int threads = 0;
  bool usable = argc >= 3;
  for (int i = 3; usable && i < argc; ++i) {
    if (strcmp(argv[i], "--copy") == 0) {
      copy = true;
    } else if (strcmp(argv[i], "--place") == 0) {
      place = true;
    } else if (strcmp(argv[i], "--threads") == 0 && i + 1 < argc && atoi(argv[i + 1]) > 0) {
      threads = atoi(argv[++i]);
    } else {
      usable = false;
    }
  }
  if (!usable || ((threads > 0 || place) && !copy)) {
    fprintf(stderr, "usage: wine_floor.exe SOURCE DEST [--copy [--threads N] [--place]]\n");
    return 1;
  }
  const std::wstring source = LongPath(argv[1]);
  const std::wstring dest = LongPath(argv[2]);
  Totals totals;
  const double start = Seconds();
  if (copy && (threads > 0 || place)) {
    CopyInParallel(source, dest, threads > 0 ? threads : 1, place, totals);
  } else if (copy) {
    CopyTree(source, dest, totals);
  }
  List(source, totals);
  List(dest, totals);
  const double end = Seconds();
  printf("own_seconds=%.6f files=%llu folders=%llu bytes=%llu\n", end - start, totals.files,
         totals.folders, totals.bytes);
  return totals.failed ? 1 : 0;
}
