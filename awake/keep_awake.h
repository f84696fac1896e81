// Keeps the machine from sleeping when idle, and the display on if asked, for as long as it lives:
// a power request, which `powercfg /requests` lists with its reason, or where the platform cannot
// make one, the execution state of the thread that makes it. Either ends with the process, however
// it ends.
#pragma once

#include <cstdint>
#include <string>

#include "awake_platform.h"

class KeepAwake {
 public:
  KeepAwake(const std::wstring& reason, bool display);
  ~KeepAwake();
  KeepAwake(const KeepAwake&) = delete;
  KeepAwake& operator=(const KeepAwake&) = delete;

  // Ok while it keeps the machine awake one way or the other; otherwise the power request's
  // status.
  PlatformStatus status() const { return status_; }

 private:
  PowerRequest request_;
  bool threadState_ = false;
  PlatformStatus status_;
};
