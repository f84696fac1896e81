// The hold's machine-wide part: its lock, its record's bytes and the processes that run.
#include <algorithm>

#include "fake_platform.h"
#include "what.h"

// Answers the hold's platform calls from fake.hold. A status other than 0 that a test sets makes
// its call fail before the lock or the stored bytes change, while the last wait and the number of
// loads are noted even then. The lock is a count that never waits.
Result<void, LockRefused> LockHold(std::uint32_t waitMs) {
  fake.hold.lastLockWaitMs = waitMs;
  if (fake.hold.lockStatus != 0)
    return Fail(LockRefused{fake.hold.lockStatus, fake.hold.lockNotOurs});
  ++fake.hold.lockDepth;
  ++fake.hold.locksTaken;
  return {};
}

void UnlockHold() { --fake.hold.lockDepth; }

StoredBytes LoadHoldBytes() {
  ++fake.hold.loads;
  if (fake.hold.loadStatus != 0) return Fail(fake.hold.loadStatus);
  return fake.hold.bytes;
}

PlatformStatus StoreHoldBytes(const std::vector<unsigned char>& bytes) {
  if (fake.hold.storeStatus != 0) return Fail(fake.hold.storeStatus);
  fake.hold.bytes = bytes;
  return {};
}

PlatformStatus RemoveHoldRecord() {
  if (fake.hold.removeStatus != 0) return Fail(fake.hold.removeStatus);
  // Removing succeeds as well when no record is stored.
  fake.hold.bytes.reset();
  return {};
}

StoredBytes LoadDamagedBytes() { return fake.hold.damaged; }

PlatformStatus StoreDamagedBytes(const std::vector<unsigned char>& bytes) {
  if (fake.hold.damagedStoreStatus != 0) return Fail(fake.hold.damagedStoreStatus);
  fake.hold.damaged = bytes;
  return {};
}

PlatformStatus RemoveDamagedBytes() {
  fake.hold.damaged.reset();
  return {};
}

std::uint64_t TimeNow() { return fake.hold.now; }

std::uint64_t StartOfWindows() { return fake.hold.startOfWindows; }

HoldRecord FakeHold::Record() const {
  return bytes ? ParseHoldRecord(*bytes).record : HoldRecord{};
}

void FakeHold::SetRecord(const HoldRecord& record) { bytes = HoldRecordBytes(record); }

void FakeHold::ChangeRecord(const std::function<void(HoldRecord&)>& change) {
  // With nothing stored, the change starts from an empty record, and a record stands afterwards.
  HoldRecord record = Record();
  change(record);
  SetRecord(record);
}

// Needs a stored record of at least one byte.
void FakeHold::CutShort() { bytes->pop_back(); }

namespace {

// Whether `processes` names `process`: the same id, started at the same time.
bool Names(const std::vector<ProcessIdentity>& processes, const ProcessIdentity& process) {
  // The start time is compared because the system gives an ended process's id out again.
  return std::any_of(processes.begin(), processes.end(), [&](const ProcessIdentity& other) {
    return other.processId == process.processId && other.startTime == process.startTime;
  });
}

}  // namespace

bool IsRunning(const ProcessIdentity& process) {
  // This process counts as running without being listed in `running`; IsWorking makes no such
  // exception.
  return Names({fake.self.process}, process) || Names(fake.hold.running, process);
}

bool IsWorking(const ProcessIdentity& process) { return Names(fake.hold.working, process); }

void RecordAFullHold(std::uint32_t liveHolders, std::uint32_t otherSchemes) {
  HoldRecord record;
  record.holderCount = liveHolders;
  for (std::uint32_t i = 0; i < liveHolders; ++i) {
    // Holder 2, for example, has the id 1002 and the start 10002, and is listed as running below
    // so that it counts as live.
    record.holders[i].process = {1000 + i, 0, 10000 + i};
    record.holders[i].what = HeldSlots::All();
    fake.hold.running.push_back(record.holders[i].process);
  }
  record.schemeCount = otherSchemes;
  for (std::uint32_t i = 0; i < otherSchemes; ++i) {
    SchemeId other{};
    // The last byte tells these schemes apart, 0x80, 0x81 and so on, and from the fake's own,
    // whose identifiers end in a zero byte. From the 129th on, the cast would wrap round to 0.
    other.bytes[15] = static_cast<std::uint8_t>(0x80 + i);
    record.schemes[i] = {other, {1, 1, 1, 1, 1, 1}, 0, HeldSlots::All()};
  }
  fake.hold.SetRecord(record);
}
