/*
 * Resolves a run's three configured roots to wide paths through one shared conversion.
 */
#include "sync/Roots.h"

#include <vector>

#include "base/LongPaths.h"

WideString LongRoot(const char *root) {
  WideString wide = Widen(root);
  if (wide.empty()) return wide;
  WideString full = wide;
  DWORD units = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (units > 0) {
    std::vector<WCHAR> buffer(units);
    DWORD written = GetFullPathNameW(wide.c_str(), units, buffer.data(), nullptr);
    // The sizing call counts the terminating null, this one does not; on failure the widened text
    // stays.
    if (written > 0 && written < units) full.assign(buffer.data(), written);
  }
  if (full.back() != '\\') full += '\\';
  // Comes last, because Windows does not normalise a path in this form.
  return LongForm(full);
}

void PrepareRoots(RunOptions &run) {
  run.sourceRoot = LongRoot(run.source);
  run.destinationRoot = LongRoot(run.destination);
  run.differenceRoot = LongRoot(run.difference);
}
