// Real volumes for tests, mounted with the host's own tools: a FAT image
// through fusefat, a size-limited tmpfs. Works on both builds: the Windows
// build starts the host's shell through Wine, which can run Unix programs.
#ifndef TWINMIRROR_TESTS_MOUNTS_H
#define TWINMIRROR_TESTS_MOUNTS_H

#include <initializer_list>
#include <string>
#include <vector>

namespace mounts {

// Runs a command of the host's /bin/sh, its output discarded; true when it
// exited with 0.
bool HostShell(const std::string &command);

// Why a volume cannot be mounted here (not root, a tool missing), or empty.
std::string Unavailable(std::initializer_list<const char *> tools);

// Z:\a\b\ as the host path /a/b.
std::string HostPath(const std::string &windowsPath);

// Volumes mounted over folders for the life of the object, unmounted in the
// reverse order.
class Mounts {
 public:
  Mounts() = default;
  ~Mounts();
  Mounts(const Mounts &) = delete;
  Mounts &operator=(const Mounts &) = delete;

  // A new FAT image of 16 MiB at `image` mounted over `folder` (host paths).
  bool Fat(const std::string &image, const std::string &folder);
  // `folder` shown again at `view`, with chmod ignored: under Wine every
  // SetFileAttributesA on fusefat fails otherwise.
  bool IgnoringChmod(const std::string &folder, const std::string &view);
  bool Tmpfs(const std::string &size, const std::string &folder);

 private:
  bool Mounted(const std::string &command, const std::string &folder, const char *unmount);
  std::vector<std::string> unmounts_;
};

}  // namespace mounts

#endif
