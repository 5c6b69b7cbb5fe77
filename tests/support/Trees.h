// Real folder trees for the phase tests, made and read through the ANSI file
// functions (so Shift-JIS names mean the same on both builds), and a fixture
// that stands where a run does: the slot's three folders, the progress
// window, the scanned lists and, when asked, the run log.
#ifndef TWINMIRROR_TESTS_TREES_H
#define TWINMIRROR_TESTS_TREES_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Mounts.h"
#include "TempDir.h"
#include "WidePaths.h"
#include "platform.h"
#include "sync/RunOptions.h"
#include "sync/RunState.h"

namespace trees {

// A last-write time: whole seconds after 2020-01-01 00:00 UTC plus a number
// of 100-nanosecond units.
FILETIME TimeAt(int64_t seconds, int64_t units = 0);
int64_t Units(const FILETIME &time);

// Writes a file with its folders; sets its three times to `time`, then its
// attributes when they are not 0.
void Put(const std::string &path, const std::string &bytes, const FILETIME &time,
         DWORD attributes = 0);
void MakeFolders(const std::string &folder);  // ends in a backslash
std::string Bytes(const std::string &path);
FILETIME WriteTime(const std::string &path);
DWORD Attributes(const std::string &path);
bool Exists(const std::string &path);

// Every file (with its bytes) and folder (with a trailing backslash and no
// bytes) below a root, by relative path as the file system spells it.
using Listing = std::map<std::string, std::string>;
Listing List(const std::string &root);

// The same for trees whose names Shift-JIS cannot spell: a file at an
// absolute path in the \\?\ form, and a listing keyed by UTF-8 relative paths.
void PutWide(const WideString &path, const std::string &bytes, const FILETIME &time);
Listing ListWide(const WideString &root);

// A log with the text of each of its two stamps, which must not be empty,
// replaced by DATE and TIME.
std::string MaskStamps(std::string log);

// Log lines, each given without its end, joined with CR LF after each.
std::string Lines(std::initializer_list<const char *> lines);

constexpr char kRule[] =
    "--------------------------------------------------------------------------------";

}  // namespace trees

// A run's source, destination and difference folder inside a fresh
// temporary folder, and the progress window of a run, which shows every
// step as it comes (no pace), so that a test sees each one; the windows'
// report is the active one meanwhile. Defined in PhaseTest.cpp: the tests
// that use it link the windows.
class PhaseTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts over in fresh folders, for the next row of a table of cases.
  void NextCase();

  // Scans the source, then the destination, into the four lists.
  void Scan(int recurse = 1);
  // Opens the run log at the difference folder's Twinmirror.log.
  void OpenLog();
  // Closes the run log and returns its bytes.
  std::string CloseLog();
  // The report box's whole text, in code page 932 and as it is.
  std::string Report() const;
  WideString WideReport() const;
  void NoDifferenceFolder();
  // What a phase is given besides run_, as the run driver makes it: whether
  // the log is open now, and the links found so far in this case.
  RunState &State();
  // Makes another folder (ending in a backslash) the slot's destination.
  void MoveDestination(const std::string &folder);
  // Puts the case's difference folder on a volume of its own (a tmpfs
  // mounted over it until the test ends), where its saves are copies, not
  // moves, as they are in a run from its first save there on (the state's
  // saveBy). Empty when done, else why it cannot be.
  std::string DifferenceOnItsOwnVolume();

 public:
  // The case's folders, each a Windows path ending in a backslash.
  TempDir dir_;
  std::string source_;
  std::string dest_;
  std::string diff_;
  // What the phases are given: the three folders, subfolders on.
  RunOptions run_{};
  RunState state_;
  int cases_ = 0;

 private:
  std::vector<std::unique_ptr<mounts::Mounts>> volumes_;
};

#ifndef _WIN32
// The same, with the headless layer's records, hooks and faults cleared
// around each case.
class NativePhaseTest : public PhaseTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Presses CANCEL once, at the first message pump at which `when` holds.
  void CancelWhen(std::function<bool()> when);
  // The two paths of every file copy error box so far, in order.
  std::vector<std::pair<std::string, std::string>> CopyErrorBoxes() const;
};
#endif

#endif
