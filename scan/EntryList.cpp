#include "scan/EntryList.h"

#include <stdlib.h>
#include <string.h>

EntryLink SourceFiles;
EntryLink SourceFolders;
EntryLink DestFiles;
EntryLink DestFolders;
EntryLink Leftovers;
int32_t SourceFileCount;
int32_t SourceFolderCount;
int32_t DestFileCount;
int32_t DestFolderCount;

EntryRecord *NewEntry(EntryLink *tail, const WCHAR *path, size_t length,
                      const WIN32_FIND_DATAW *data) {
  size_t bytes = sizeof(EntryRecord) + (length + 1) * sizeof(WCHAR);
  EntryRecord *record = static_cast<EntryRecord *>(malloc(bytes));
  if (record == nullptr) return nullptr;
  memset(static_cast<void *>(record), 0, bytes);
  memcpy(record->path, path, length * sizeof(WCHAR));
  record->size = (static_cast<uint64_t>(data->nFileSizeHigh) << 32) | data->nFileSizeLow;
  record->attributes = data->dwFileAttributes;
  record->lastWriteTime = data->ftLastWriteTime;
  record->pathLength = static_cast<int32_t>(length);
  // Appends only: the tail's former next is not read, it is always null.
  tail->next = record;
  record->prev = tail;
  return record;
}

void RemoveEntry(EntryRecord *record) {
  if (record->prev == nullptr) return;
  // The anchor stands in for a record, so the head is unlinked like any other.
  record->prev->next = record->next;
  if (record->next != nullptr) record->next->prev = record->prev;
  free(record);
}

void MoveEntry(EntryRecord *record, EntryLink *tail) {
  record->prev->next = record->next;
  if (record->next != nullptr) record->next->prev = record->prev;
  record->next = nullptr;
  record->prev = tail;
  tail->next = record;
}

void FreeEntryList(EntryRecord *first, int32_t start, int32_t total, int (*progress)(int)) {
  int64_t k = 0;
  for (EntryRecord *record = first; record != nullptr;) {
    EntryRecord *next = record->next;
    free(record);
    // A total that does not count these records cannot give a position.
    if (progress != nullptr && total > 0) {
      progress(static_cast<int>((static_cast<int64_t>(start) + k) * 10000 / total));
    }
    ++k;
    record = next;
  }
}

int CountEntries(const EntryRecord *first) {
  int count = 0;
  for (const EntryRecord *record = first; record != nullptr; record = record->next) ++count;
  return count;
}
