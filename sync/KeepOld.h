// Writing a file into the destination or the difference folder while keeping
// what was there: the two ways a run copies a file, and the one place where a
// saved copy's path is decided: its plain path, or a new version of it.
#ifndef TWINMIRROR_SYNC_KEEPOLD_H
#define TWINMIRROR_SYNC_KEEPOLD_H

#include <mutex>
#include <vector>

#include "base/Outcome.h"
#include "base/Text.h"
#include "platform.h"
#include "sync/FileOps.h"
#include "sync/Versions.h"

// How the difference folder keeps the files a run saves. With one version, a
// saved copy takes the path's plain name, over the copy an earlier run saved.
// With more, each is a new version named with the run's local start time
// (sync/Versions.h), and its path is noted, so that the run can keep at most
// so many versions of it when it ends. Saves may come from several threads.
class KeptVersions {
 public:
  KeptVersions() = default;
  KeptVersions(const KeptVersions &other);
  KeptVersions &operator=(const KeptVersions &other);

  int versions = 1;
  VersionTime start;

  // Notes the relative path of a destination file saved as a version.
  void Note(const WCHAR *path);
  // The paths noted so far, each once, in the order noted; the notes are cleared.
  std::vector<WideString> TakeNoted();

 private:
  mutable std::mutex lock_;
  std::vector<WideString> noted_;
};

// The folders found free of links during one run: the folder (root and
// relative folder, up to its last backslash) that the last check cleared.
// The files of one folder come one after the other, so most checks are
// answered from it. The run driver makes one for each run, so nothing learnt
// in an earlier run is trusted.
struct LinkCheck {
  WideString clearedFolder;
};

// Whether a folder along the relative path (a file's or a folder's), below
// the root, is a link: nothing may be created through one. A folder that
// cannot be looked at counts as one.
bool PassesThroughLink(LinkCheck &links, const WideString &root, const WCHAR *path);

// The path at which the difference folder keeps an entry of the destination:
// the root and the relative path, except that while the run's log is open
// (`logOpen`) a top-level Twinmirror.log is kept as Twinmirror.log.saved
// beside it. False when it does not fit.
bool JoinKeptPath(WideString &out, const WideString &differenceRoot, const WCHAR *path,
                  bool logOpen);

// The path at which the difference folder keeps a file of the destination
// now: JoinKeptPath's with one version; otherwise the first free version name
// of the path for the run's start time, and the path is noted. False when it
// does not fit or no free name can be found.
bool KeptFilePath(WideString &out, const WideString &differenceRoot, const WCHAR *path,
                  bool logOpen, KeptVersions &kept);

// Saves the destination's file at the relative path into the difference
// folder before it is deleted, at KeptFilePath (with one version, over an
// older saved copy of the same path). kFailed comes after the copy error box.
Outcome SaveToDifference(const WideString &destRoot, const WideString &differenceRoot,
                         const WCHAR *path, bool logOpen, LinkCheck &links, KeptVersions &kept);

// Copies the source's file at the relative path over the destination's. When
// the destination has a file there and `differenceRoot` is set, that version
// is saved into the difference folder first, at KeptFilePath; a stop during the save leaves
// the destination's file as it is. Roots are absolute, in the \\?\ form,
// ending in a backslash. When done, `carried` holds the copy's times.
Outcome ReplaceKeepingOld(const WideString &sourceRoot, const WideString &destRoot,
                          const WideString &differenceRoot, const WCHAR *path, bool logOpen,
                          LinkCheck &links, KeptVersions &kept, FileTimes *carried);

#endif
