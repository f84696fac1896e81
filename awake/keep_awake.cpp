#include "keep_awake.h"

#include <utility>

KeepAwake::KeepAwake(const std::wstring& reason, bool display) {
  Result<PowerRequest, std::uint32_t> made = MakePowerRequest(reason.c_str(), display);
  if (made.ok()) {
    request_ = std::move(made.value());
    return;
  }
  threadState_ = KeepThreadAwake(display);
  if (!threadState_) status_ = Fail(made.error());
}

// The power request, if one was made, ends with `request_`.
KeepAwake::~KeepAwake() {
  if (threadState_) LetThreadSleep();
}
