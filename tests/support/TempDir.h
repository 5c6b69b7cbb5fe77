// A fresh, empty folder for one test, removed with everything in it afterwards.
#ifndef TWINMIRROR_TESTS_TEMPDIR_H
#define TWINMIRROR_TESTS_TEMPDIR_H

#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  // The folder as a Windows path ending in a backslash (Z:\tmp\...\), the
  // form the system stores; the same on both builds, since Wine maps Z: to /.
  const std::string &path() const { return windowsPath_; }
  // The folder as a host path without a trailing slash (/tmp/...).
  const std::string &hostPath() const { return hostPath_; }
  // path() followed by a relative Windows path.
  std::string operator/(const std::string &relative) const { return windowsPath_ + relative; }

 private:
  std::string hostPath_;
  std::string windowsPath_;
};

// Makes the test's current directory a folder and restores the old one after.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const TempDir &dir);
  ~CurrentDirectory();
  CurrentDirectory(const CurrentDirectory &) = delete;
  CurrentDirectory &operator=(const CurrentDirectory &) = delete;

 private:
  std::string previous_;
};

#endif
