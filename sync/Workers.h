// The workers of a run: a pool of threads that copy, compare and save files
// ahead of the run's own thread, which keeps the order. A worker touches no
// window, no report, no log and no list: what it would report it records,
// and the run's thread shows it at the file's place in the order.
#ifndef TWINMIRROR_SYNC_WORKERS_H
#define TWINMIRROR_SYNC_WORKERS_H

#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "sync/RunOptions.h"

// The most threads a run may be given (/threads N).
constexpr int kMostWorkers = 64;

// As many workers as the machine has cores, at most 8, at least 1; or the
// count a program that measures runs chose for the runs that have none.
int DefaultWorkerCount();
// 0 gives back the machine's count.
void ChooseDefaultWorkerCount(int workers);
// The run's own number (RunOptions::threads), or the default when it has none.
int WorkerCountOf(const RunOptions &run);

// Where the file operations of the calling thread report their steps. On
// the run's thread (no sink set) a step is the file bar's (SetFileProgress)
// and a stop is CancelFlag; a worker sets a sink of its job's for the
// length of the job.
class StepSink {
 public:
  virtual ~StepSink() = default;
  // A position from 0 to 10000; non-zero asks the operation to stop.
  virtual int Step(int position) = 0;
  // Whether a stop has been asked, where the run's thread reads CancelFlag.
  virtual bool Stopped() = 0;
};
void SetThreadSteps(StepSink *sink);
// The calling thread's step (a ProgressCallback) and stop.
int ThreadStep(int position);
bool ThreadStopped();

// What a helper thread frees before it ends: its chunk buffers and its
// cache of formats (plain thread-local pointers).
void EndHelperThread();

// Threads that take tasks in the order given, but for one thing: a task of
// a group that another worker is busy with waits while a later task of
// another group can be taken. The file phase groups files by their folder,
// so that the workers make files in different folders, which the file
// system serves in parallel, and not all in one.
class WorkerPool {
 public:
  explicit WorkerPool(int workers);
  // Waits for the tasks under way, drops those not begun, and ends the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool &) = delete;
  WorkerPool &operator=(const WorkerPool &) = delete;

  void Submit(std::function<void()> task, uint32_t group = 0);

 private:
  struct Task {
    uint32_t group;
    std::function<void()> run;
  };
  void Work();
  bool Busy(uint32_t group) const;

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  std::vector<uint32_t> busy_;  // the groups of the tasks under way
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

#endif
