// Keeping the machine awake.
#include "awake_platform.h"
#include "fake_platform.h"

// Each call here leaves its line in fake.awake.log in call order, so a test can pair what was
// begun with what was ended. A refused request leaves its line and its reason too.
Result<PowerRequest, std::uint32_t> MakePowerRequest(const wchar_t* reason, bool display) {
  fake.awake.log.push_back(display ? "request system display" : "request system");
  fake.awake.reason = reason;
  if (fake.awake.requestStatus != 0) return Fail(fake.awake.requestStatus);
  return PowerRequest(&fake.awake);
}

void EndPowerRequest(void*) { fake.awake.log.push_back("end request"); }

bool KeepThreadAwake(bool display) {
  fake.awake.log.push_back(display ? "thread system display" : "thread system");
  return !fake.awake.threadStateFails;
}

void LetThreadSleep() { fake.awake.log.push_back("end thread"); }
