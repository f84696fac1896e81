// Who this process is and runs as, one fake for every seam that asks.
#include "fake_platform.h"
#include "hold_platform.h"
#include "object_security.h"
#include "process_wait.h"

ProcessIdentity ThisProcess() { return fake.self.process; }

std::uint32_t OwnProcessId() { return fake.self.process.processId; }

std::wstring ThisUserName() { return fake.self.userName; }

std::wstring RunningUserSid() { return fake.self.userSid; }

std::uint32_t ThisSessionId() { return fake.self.session; }
