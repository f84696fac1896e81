// The hold's machine-wide part: its lock, its record and the processes that run.
#include <algorithm>

#include "fake_platform.h"

std::uint32_t LockHold(std::uint32_t waitMs, bool* notOurs) {
  fake.hold.lastLockWaitMs = waitMs;
  *notOurs = fake.hold.lockNotOurs;
  if (fake.hold.lockStatus != 0) return fake.hold.lockStatus;
  ++fake.hold.lockDepth;
  return 0;
}

void UnlockHold() { --fake.hold.lockDepth; }

RecordRead LoadHoldRecord(HoldRecord* record, std::uint32_t* status) {
  *status = fake.hold.loadStatus;
  if (fake.hold.loadStatus != 0) return RecordRead::kFailed;
  if (!fake.hold.exists) return RecordRead::kNone;
  if (fake.hold.earlier.has_value()) {
    if (MakeOverEarlierRecord(fake.hold.earlier->data(), fake.hold.earlier->size(), record)) {
      return RecordRead::kEarlier;
    }
    *record = HoldRecord{};
    record->magic = 0;
    return RecordRead::kRead;
  }
  *record = fake.hold.record;
  // As the registry gives a value of another type or size.
  if (fake.hold.unreadable) record->magic = 0;
  return RecordRead::kRead;
}

std::uint32_t StoreHoldRecord(const HoldRecord& record) {
  if (fake.hold.storeStatus != 0) return fake.hold.storeStatus;
  fake.hold.exists = true;
  fake.hold.unreadable = false;
  fake.hold.earlier.reset();
  fake.hold.record = record;
  return 0;
}

std::uint32_t RemoveHoldRecord() {
  if (fake.hold.removeStatus != 0) return fake.hold.removeStatus;
  fake.hold.exists = false;
  fake.hold.unreadable = false;
  fake.hold.earlier.reset();
  return 0;
}

std::uint64_t TimeNow() { return fake.hold.now; }

ProcessIdentity ThisProcess() { return fake.hold.thisProcess; }
std::wstring ThisUserName() { return fake.hold.user; }
std::uint32_t ThisSessionId() { return fake.hold.session; }

namespace {

// Whether `processes` names `process`: the same id, started at the same time.
bool Names(const std::vector<ProcessIdentity>& processes, const ProcessIdentity& process) {
  return std::any_of(processes.begin(), processes.end(), [&](const ProcessIdentity& other) {
    return other.processId == process.processId && other.startTime == process.startTime;
  });
}

}  // namespace

bool IsRunning(const ProcessIdentity& process) {
  return Names({fake.hold.thisProcess}, process) || Names(fake.hold.running, process);
}

bool IsWorking(const ProcessIdentity& process) { return Names(fake.hold.working, process); }
