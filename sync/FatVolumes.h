// What FAT destinations cannot keep: exact last-write times (FAT and FAT32
// keep 2-second steps, exFAT 10-millisecond ones) and, on FAT and FAT32,
// files of 4 GiB or more.
#ifndef TWINMIRROR_SYNC_FATVOLUMES_H
#define TWINMIRROR_SYNC_FATVOLUMES_H

#include <stdint.h>

#include "base/Text.h"
#include "platform.h"

// The smallest file size that FAT and FAT32 cannot hold.
constexpr uint64_t kFatFileLimit = 4294967296ull;

// Whether a copy's last-write time stands for its source's: equal, or on a
// 2-second step and less than 2 seconds off, or on a 10-millisecond step and
// less than 10 milliseconds off. Asks nothing of the volume, so it works
// where the volume's answer is not to be trusted (Wine says "NTFS" for all).
bool SameWriteTime(const FILETIME &source, const FILETIME &copy);
// Whether a copy's last-write time is its source's moved by exactly one hour,
// earlier or later, as SameWriteTime judges it: what a volume that keeps
// local time shows after daylight saving time starts or ends.
bool HourShiftedWriteTime(const FILETIME &source, const FILETIME &copy);

// Whether the volume that holds `root` (absolute, in the \\?\ form) says
// that it is FAT or FAT32.
bool OnFatVolume(const WideString &root);

#endif
