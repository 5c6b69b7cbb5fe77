#include "Mounts.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <random>

#include "platform.h"

namespace mounts {

namespace {

// How long a command or a mount may take before the test gives up on it.
constexpr int kSeconds = 60;

std::string Quoted(const std::string &path) { return "'" + path + "'"; }

}  // namespace

#ifdef _WIN32
// Wine starts a Unix program but does not hand back its exit code, so the
// command writes its status into a file that appears whole (by a rename).
bool HostShell(const std::string &command) {
  // Windows process ids repeat across Wine prefixes, so a random part too.
  static const unsigned run = std::random_device{}();
  static int serial;
  std::string status = "/tmp/tmshell-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(run) + "-" + std::to_string(++serial);
  std::string script = "(" + command + ") >/dev/null 2>&1; echo $? >" + status + ".part; mv " +
                       status + ".part " + status;
  std::string line = "/bin/sh -c \"" + script + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA("Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return false;
  // For a Unix program Wine hands back no process handle, and the thread
  // handle is then no handle at all: closing it could close another one.
  if (process.hProcess != nullptr) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  std::string windowsStatus = "Z:" + status;
  for (char &c : windowsStatus)
    if (c == '/') c = '\\';
  time_t until = time(nullptr) + kSeconds;
  FILE *file = nullptr;
  while ((file = fopen(windowsStatus.c_str(), "r")) == nullptr) {
    if (time(nullptr) > until) return false;
    Sleep(0);
  }
  int code = -1;
  if (fscanf(file, "%d", &code) != 1) code = -1;
  fclose(file);
  DeleteFileA(windowsStatus.c_str());
  return code == 0;
}
#else
bool HostShell(const std::string &command) {
  return system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}
#endif

std::string Unavailable(std::initializer_list<const char *> tools) {
  if (!HostShell("[ $(id -u) -eq 0 ]")) return "mounting needs root";
  for (const char *tool : tools)
    if (!HostShell(std::string("command -v ") + tool))
      return std::string("the tool ") + tool + " is missing";
  return "";
}

std::string HostPath(const std::string &windowsPath) {
  std::string host = windowsPath.substr(2);
  for (char &c : host)
    if (c == '\\') c = '/';
  if (host.size() > 1 && host.back() == '/') host.pop_back();
  return host;
}

Mounts::~Mounts() {
  for (auto it = unmounts_.rbegin(); it != unmounts_.rend(); ++it) HostShell(*it);
}

bool Mounts::Fat(const std::string &image, const std::string &folder) {
  return HostShell("truncate -s 16M " + Quoted(image) + " && mkfs.fat " + Quoted(image)) &&
         Mounted("fusefat -o rw+ " + Quoted(image) + " " + Quoted(folder), folder, "fusermount -u");
}

bool Mounts::IgnoringChmod(const std::string &folder, const std::string &view) {
  return Mounted("bindfs --chmod-ignore --xattr-none " + Quoted(folder) + " " + Quoted(view), view,
                 "fusermount -u");
}

bool Mounts::Tmpfs(const std::string &size, const std::string &folder) {
  return Mounted("mount -t tmpfs -o size=" + size + " tmpfs " + Quoted(folder), folder, "umount");
}

// A FUSE daemon may still be starting when its command returns: waits until
// the folder is a mount point.
bool Mounts::Mounted(const std::string &command, const std::string &folder, const char *unmount) {
  if (!HostShell(command)) return false;
  unmounts_.push_back(std::string(unmount) + " " + Quoted(folder));
  time_t until = time(nullptr) + kSeconds;
  while (!HostShell("mountpoint -q " + Quoted(folder)))
    if (time(nullptr) > until) return false;
  return true;
}

}  // namespace mounts
