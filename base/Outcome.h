// How a step that a stop can end came out. A step that cannot be stopped
// answers with a bool: done, or failed.
#ifndef TWINMIRROR_BASE_OUTCOME_H
#define TWINMIRROR_BASE_OUTCOME_H

enum class Outcome {
  kDone,       // went through
  kFailed,     // failed, and said so (a box or a report line)
  kCancelled,  // a stop (CANCEL, or what stands for it) ended it on the way
};

#endif
