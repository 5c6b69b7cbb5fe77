// The space of a folder's volume (GetDiskFreeSpaceExW), pinned on both
// builds: the native layer and Wine answer alike for what the system reads.
#include <gtest/gtest.h>

#include <string>

#include "platform.h"
#include "support/PlatformFiles.h"
#include "support/TempDir.h"
#ifndef _WIN32
#include <sys/statvfs.h>
#endif

namespace {

using platformtest::Wide;
using platformtest::WString;

// Any folder of the volume answers, in every spelling; the free space is
// at most the whole and the caller's at most the free space in all. What
// is not a folder fails, with the last error that Wine gives.
TEST(DiskFreeSpace, AnyFolderAnswersItsVolumeAndWhatIsNoFolderFails) {
  TempDir dir;
  ASSERT_TRUE(platformtest::WriteBytes(dir / "f.txt", "abc"));
  ASSERT_TRUE(CreateDirectoryA((dir / "sub").c_str(), nullptr));
  const WString plain = platformtest::Plain(dir);
  struct Case {
    WString path;
    DWORD error;  // ERROR_SUCCESS: it answers
  } cases[] = {
      {plain, ERROR_SUCCESS},
      {plain.substr(0, plain.size() - 1), ERROR_SUCCESS},
      {platformtest::Long(dir), ERROR_SUCCESS},
      {plain + Wide("SUB"), ERROR_SUCCESS},
      {plain + Wide("missing"), ERROR_FILE_NOT_FOUND},
      {plain + Wide("missing\\"), ERROR_FILE_NOT_FOUND},
      {plain + Wide("missing\\deeper\\"), ERROR_PATH_NOT_FOUND},
      {plain + Wide("f.txt"), ERROR_DIRECTORY},
      {plain + Wide("f.txt\\"), ERROR_INVALID_NAME},
      {WString(), ERROR_PATH_NOT_FOUND},
  };
  ULARGE_INTEGER firstTotal{};
  for (const Case &c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    ULARGE_INTEGER caller{}, total{}, free{};
    SetLastError(12345);
    const BOOL ok = GetDiskFreeSpaceExW(c.path.c_str(), &caller, &total, &free);
    if (c.error != ERROR_SUCCESS) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(GetLastError(), 12345u);  // a success leaves it
    EXPECT_GT(total.QuadPart, 0u);
    EXPECT_LE(caller.QuadPart, free.QuadPart);
    EXPECT_LE(free.QuadPart, total.QuadPart);
    if (firstTotal.QuadPart == 0) firstTotal = total;
    EXPECT_EQ(total.QuadPart, firstTotal.QuadPart);
  }
  // Each answer may be left out; no folder asks for the current drive's.
  ULARGE_INTEGER caller{};
  EXPECT_TRUE(GetDiskFreeSpaceExW(plain.c_str(), &caller, nullptr, nullptr));
  EXPECT_TRUE(GetDiskFreeSpaceExW(plain.c_str(), nullptr, nullptr, nullptr));
  ULARGE_INTEGER total{};
  EXPECT_TRUE(GetDiskFreeSpaceExW(nullptr, nullptr, &total, nullptr));
  EXPECT_GT(total.QuadPart, 0u);

#ifndef _WIN32
  // Natively, what statvfs says of the folder's file system.
  struct statvfs fs;
  ASSERT_EQ(statvfs(dir.hostPath().c_str(), &fs), 0);
  ULARGE_INTEGER free{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(plain.c_str(), nullptr, &total, &free));
  EXPECT_EQ(total.QuadPart, (uint64_t)fs.f_blocks * fs.f_frsize);
#endif
}

}  // namespace
