// Keeping the machine awake.
#include "awake_platform.h"
#include "fake_platform.h"

void* MakePowerRequest(const wchar_t* reason, bool display, std::uint32_t* status) {
  fake.awake.log.push_back(display ? "request system display" : "request system");
  fake.awake.reason = reason;
  *status = fake.awake.requestStatus;
  return fake.awake.requestStatus == 0 ? &fake.awake : nullptr;
}

void EndPowerRequest(void*) { fake.awake.log.push_back("end request"); }

bool KeepThreadAwake(bool display) {
  fake.awake.log.push_back(display ? "thread system display" : "thread system");
  return !fake.awake.threadStateFails;
}

void LetThreadSleep() { fake.awake.log.push_back("end thread"); }
