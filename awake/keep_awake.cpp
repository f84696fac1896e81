#include "keep_awake.h"

#include <utility>

KeepAwake::KeepAwake(const std::wstring& reason, bool display) {
  MadeRequest made = MakePowerRequest(reason.c_str(), display);
  request_ = std::move(made.request);
  status_ = made.status;
  if (!request_) {
    threadState_ = KeepThreadAwake(display);
    if (threadState_) status_ = 0;
  }
}

// The power request, if one was made, ends with `request_`.
KeepAwake::~KeepAwake() {
  if (threadState_) LetThreadSleep();
}
