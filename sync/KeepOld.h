// Writing a file into the destination or the difference folder while keeping
// what was there: the two ways a run copies a file, and the one place where a
// saved copy's path is decided: its plain path, or a new version of it.
#ifndef TWINMIRROR_SYNC_KEEPOLD_H
#define TWINMIRROR_SYNC_KEEPOLD_H

#include <mutex>
#include <unordered_set>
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
// relative folder, up to its last backslash) that the last check cleared,
// and every folder along a path that a check found there and no link. The
// files of one folder come one after the other, so most checks are answered
// from the first; the files that a run changes are spread over many folders,
// which share the folders above them. The run driver makes one for each run,
// so nothing learnt in an earlier run is trusted.
struct LinkCheck {
  WideString clearedFolder;
  std::unordered_set<WideString> clearedAlong;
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
// of the path for the run's start time, and (with `note`) the path is noted.
// False when it does not fit or no free name can be found.
bool KeptFilePath(WideString &out, const WideString &differenceRoot, const WCHAR *path,
                  bool logOpen, KeptVersions &kept, bool note = true);

// How a run keeps the destination's old versions in the difference folder:
// moved there (one rename within the volume, no bytes copied), or, when the
// difference folder is on another volume, copied and flushed before the
// version is replaced or deleted. A run starts with moves; the first move
// that meets another volume (ERROR_NOT_SAME_DEVICE, nothing changed) is made
// a copy instead and turns `by` to kCopy for the rest of the run.
enum class SaveBy { kMove, kCopy };

// What lookups found at a kept path (and at the leftover of an earlier save
// there) just before its old version is moved there.
struct KnownKept {
  Presence kept = Presence::kAbsent;
  DWORD keptAttributes = 0;
  bool leftoverKnown = false;
  Presence leftover = Presence::kAbsent;
  DWORD leftoverAttributes = 0;
};

// Saves the destination's file at the relative path into the difference
// folder before it is deleted, at KeptFilePath (with one version, over an
// older saved copy of the same path). kFailed comes after the copy error
// box. `moved` (if given) tells whether the file went there by a move, so
// that nothing is left to delete. `wantedAt` (if given) gets the kept path
// once the save comes to make the folders above it, as far as it can.
// `failedAhead`: the folders above the kept path could not be made ahead
// (or a check before them failed), and the save fails as its own check
// would, with its box.
Outcome SaveToDifference(const WideString &destRoot, const WideString &differenceRoot,
                         const WCHAR *path, bool logOpen, LinkCheck &links, KeptVersions &kept,
                         SaveBy &by, bool *moved = nullptr, WideString *wantedAt = nullptr,
                         bool failedAhead = false);

// A replacement of the destination's file by the source's, in two parts: the
// part that writes only temporary files (a worker may do it ahead of the
// run's order) and the part that makes the change visible (the run's thread,
// in order). Order on the disk: the new version is complete and flushed
// first; then the old version goes into the difference folder (a move, or a
// prepared copy put in place); then the new one is moved over the target.
struct Replacement {
  WideString fromPath;
  WideString toPath;
  WideString keptPath;  // where the old version is kept, when `keep`
  Presence target = Presence::kAbsent;
  DWORD targetAttributes = 0;
  bool keep = false;  // the target's version goes to the difference folder
  Presence keptTarget = Presence::kAbsent;
  DWORD keptAttributes = 0;
  // A save by move: what the first part found at the kept path.
  KnownKept known;
  bool knownKept = false;
  PreparedCopy saved;  // a save by copy: the old version, beside its kept place
  PreparedCopy copy;   // the new version, beside the target
  // The kept path is a new version's, to be noted (NoteReplacement).
  bool noteKept = false;
  // The destination's list has no file of this path: the target was taken
  // for absent without a lookup, and a target there after all is not
  // replaced (the move fails) but done again (PlaceReplacement).
  bool unlisted = false;
  // The new version was written in the run's staging folder.
  bool staged = false;
  // What doing it again needs: the run's roots and what it keeps.
  const WideString *sourceRoot = nullptr;
  const WideString *destRoot = nullptr;
  const WideString *differenceRoot = nullptr;
  bool logOpen = false;
  KeptVersions *kept = nullptr;
};

// The first part. Steps and stops go through the calling thread's sink
// (ThreadStep, ThreadStopped). The link check is made here with `links`, or
// when that is null, `throughLink` is what the run's thread found. The kept
// path is decided here (KeptFilePath), and noted by NoteReplacement. The
// folders that the new version and the kept one need are made here; each
// one made is added to `made` (when given), the outermost first. kFailed
// comes after the copy error box, kCancelled and kFailed leave no temporary
// file, but for a saved copy that stays prepared (KeepSavedCopy). With
// `unlisted` (the destination's list has no file of the path) the target is
// taken for absent without a lookup. `staged`, when given, is where the new
// version is written (a name in the run's staging folder, sync/RunLock.h),
// so that the target's folder is asked for a name that is not there only
// once, by the move into place; otherwise it is written beside the target.
Outcome PrepareReplacement(const WideString &sourceRoot, const WideString &destRoot,
                           const WideString &differenceRoot, const WCHAR *path, bool logOpen,
                           LinkCheck *links, bool throughLink, KeptVersions &kept, SaveBy by,
                           std::vector<WideString> *made, Replacement &r, bool unlisted = false,
                           const WideString &staged = WideString());
// On the run's thread, in the run's order, after the first part: notes the
// path of a new version that it decided on, as KeptFilePath would have.
void NoteReplacement(const Replacement &r, KeptVersions &kept, const WCHAR *path);
// The second part; a failure leaves the destination's version in its place
// (moved back if it had gone) and removes the temporary files. When the move
// into place finds the target's name taken after all (a file the list did
// not have: a folder of that name, a file made since the scan) or the
// staging folder on another volume, nothing is changed and both parts are
// done again, on this thread, with the target looked up and the new version
// written beside it, as before the list was trusted; `r` is then that
// second replacement.
Outcome PlaceReplacement(Replacement &r, SaveBy &by);
// After a first part that failed or was stopped, or a replacement that is
// not to be placed: a saved copy that was prepared is put in place all the
// same (the old version is then kept twice), as a save that came before
// the copy was.
void KeepSavedCopy(Replacement &r);
// Removes the temporary files of a replacement that is not to be placed.
void DiscardReplacement(Replacement &r);

// Both parts at once: copies the source's file at the relative path over the
// destination's, keeping the destination's version in the difference folder
// when `differenceRoot` is set; a stop before the new version is whole
// leaves the destination's file as it is. Roots are absolute, in the long
// form (\\?\...), ending in a backslash. When done, `carried` holds the
// copy's times.
Outcome ReplaceKeepingOld(const WideString &sourceRoot, const WideString &destRoot,
                          const WideString &differenceRoot, const WCHAR *path, bool logOpen,
                          LinkCheck &links, KeptVersions &kept, SaveBy &by, FileTimes *carried);

#endif
