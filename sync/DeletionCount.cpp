#include "sync/DeletionCount.h"

#include <stdint.h>

#include "scan/EntryList.h"
#include "sync/Paths.h"

int CountFilesToDelete() {
  // Each source file takes the first destination file that matches it and
  // that no earlier source file took, as the source pass does.
  PathIndex index;
  BuildPathIndex(index, DestFiles.next, INT32_MAX);
  int matched = 0;
  for (const EntryRecord *s = SourceFiles.next; s != nullptr; s = s->next) {
    // Its counterpart was taken while the trees were listed: not in the list.
    if (s->flags & kSameInDestination) continue;
    const uint32_t hash = PathHash(s);
    if (EntryRecord *d = FindInIndex(index, s, hash)) {
      ForgetInIndex(index, d, hash);
      ++matched;
    }
  }
  return static_cast<int>(index.slots.size()) - matched;
}
