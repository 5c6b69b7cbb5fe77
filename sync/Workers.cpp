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
  if (const int chosen = ChosenDefault; chosen > 0)
    return chosen < kMostWorkers ? chosen : kMostWorkers;
  const unsigned cores = std::thread::hardware_concurrency();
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
  wake_.notify_all();
  for (std::thread &thread : threads_) thread.join();
}

void WorkerPool::Submit(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::Work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [this] { return closing_ || !tasks_.empty(); });
      if (closing_) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
  EndHelperThread();
}

void EndHelperThread() {
  ReleaseScratchBuffers();
  ForgetThreadFormats();
}
