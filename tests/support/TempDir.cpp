#include "TempDir.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string HostBase() {
  const char *base = getenv("TWINMIRROR_TEST_TMP");
  return base && base[0] ? base : "/tmp";
}

// Host path to Windows path: Z: stands for the Unix root on both builds.
std::string ToWindows(const std::string &host) {
  std::string out = "Z:";
  for (char c : host) out += (c == '/') ? '\\' : c;
  return out;
}

}  // namespace

TempDir::TempDir() {
  static unsigned counter;
  std::error_code error;
  for (int attempt = 0; hostPath_.empty(); ++attempt) {
    std::string candidate =
        HostBase() + "/tmtest-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    if (fs::create_directory(candidate, error)) {
      hostPath_ = candidate;
    } else if (attempt == 1000) {
      fprintf(stderr, "TempDir: cannot create a folder under %s\n", HostBase().c_str());
      abort();
    }
  }
  windowsPath_ = ToWindows(hostPath_) + "\\";
}

TempDir::~TempDir() {
  std::error_code error;
  // Read-only files must not keep the folder from being removed.
  for (auto it = fs::recursive_directory_iterator(hostPath_, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;  // an entry the runtime cannot name must not stop the test
    fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, error);
  }
  fs::remove_all(hostPath_, error);
}

CurrentDirectory::CurrentDirectory(const TempDir &dir) {
  std::error_code error;
  previous_ = fs::current_path(error).string();
  fs::current_path(dir.hostPath(), error);
}

CurrentDirectory::~CurrentDirectory() {
  std::error_code error;
  fs::current_path(previous_, error);
}
