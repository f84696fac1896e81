#include "keep_awake.h"

#include "awake_platform.h"

KeepAwake::KeepAwake(const std::wstring& reason, bool display) {
  request_ = MakePowerRequest(reason.c_str(), display, &status_);
  if (request_ == nullptr) {
    threadState_ = KeepThreadAwake(display);
    if (threadState_) status_ = 0;
  }
}

KeepAwake::~KeepAwake() {
  if (request_ != nullptr) EndPowerRequest(request_);
  if (threadState_) LetThreadSleep();
}
