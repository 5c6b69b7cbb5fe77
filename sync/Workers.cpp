/*
 * Runs queued tasks on a fixed number of threads and routes each thread's progress and stop
 * questions to its own sink, if it has one. Submit and the workers share the queue, the busy
 * groups and the closing flag under one lock. Destroying the pool drops tasks not yet started and
 * waits for the running ones.
 */
#include "sync/Workers.h"

#include <atomic>

#include "report/RunReport.h"
#include "sync/FileOps.h"

namespace {

thread_local StepSink *ThreadSink = nullptr;

std::atomic<int> ChosenDefault{0};

}  // namespace

void ChooseDefaultWorkerCount(int workers) { ChosenDefault = workers; }

int DefaultWorkerCount() {
  // Read once, so that the test and the result use the same value even if another thread changes
  // it.
  if (const int chosen = ChosenDefault; chosen > 0)
    return chosen < kMostWorkers ? chosen : kMostWorkers;
  const unsigned cores = std::thread::hardware_concurrency();
  // The library returns 0 when the number of cores is not known.
  if (cores == 0) return 1;
  return cores < 8 ? static_cast<int>(cores) : 8;
}

int WorkerCountOf(const RunOptions &run) {
  if (run.threads <= 0) return DefaultWorkerCount();
  return run.threads < kMostWorkers ? run.threads : kMostWorkers;
}

void SetThreadSteps(StepSink *sink) { ThreadSink = sink; }

int ThreadStep(int position) {
  return ThreadSink != nullptr ? ThreadSink->Step(position) : SetFileProgress(position);
}

bool ThreadStopped() { return ThreadSink != nullptr ? ThreadSink->Stopped() : CancelFlag != 0; }

WorkerPool::WorkerPool(int workers) {
  threads_.reserve(static_cast<size_t>(workers));
  for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
    tasks_.clear();
  }
  // Every waiting worker must see `closing_`, or join would wait forever.
  wake_.notify_all();
  for (std::thread &thread : threads_) thread.join();
}

void WorkerPool::Submit(std::function<void()> task, uint32_t group) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    tasks_.push_back(Task{group, std::move(task)});
  }
  wake_.notify_one();
}

bool WorkerPool::Busy(uint32_t group) const {
  for (uint32_t busy : busy_)
    if (busy == group) return true;
  return false;
}

void WorkerPool::Work() {
  for (;;) {
    Task task;
    {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [this] { return closing_ || !tasks_.empty(); });
      if (closing_) break;
      // The first task of a group that no worker is busy with; the first of
      // all when every group is busy.
      auto take = tasks_.begin();
      for (auto at = tasks_.begin(); at != tasks_.end(); ++at) {
        if (!Busy(at->group)) {
          take = at;
          break;
        }
      }
      task = std::move(*take);
      tasks_.erase(take);
      // Marked under the same lock that took the task, so the next worker to choose already sees
      // this group as busy.
      busy_.push_back(task.group);
    }
    task.run();
    {
      std::lock_guard<std::mutex> hold(lock_);
      // One entry only: a group stands here once for each worker on it.
      for (auto at = busy_.begin(); at != busy_.end(); ++at) {
        if (*at == task.group) {
          busy_.erase(at);
          break;
        }
      }
    }
  }
  // Called on the worker itself, as its last step.
  EndHelperThread();
}

void EndHelperThread() {
  ReleaseScratchBuffers();
  ForgetThreadFormats();
}
