// Debugger output: there is no debugger to see it, so OutputDebugStringA
// keeps the text for tests to read (tmtest::DebugOutput).
#include <mutex>
#include <string>

#include "posix/kernel/kernel_internal.h"

namespace {

std::mutex debugLock;

}  // namespace

namespace tmtest {

std::string &DebugOutput() {
  static std::string captured;
  return captured;
}

}  // namespace tmtest

void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  std::lock_guard<std::mutex> lock(debugLock);
  tmtest::DebugOutput() += text;
}
