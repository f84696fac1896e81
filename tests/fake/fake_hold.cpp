// The hold's machine-wide part: its lock, its record and the processes that run.
#include <algorithm>

#include "fake_platform.h"

std::uint32_t LockHold(std::uint32_t waitMs, bool* notOurs) {
  fake.hold.lastLockWaitMs = waitMs;
  *notOurs = fake.hold.lockNotOurs;
  if (fake.hold.lockStatus != 0) return fake.hold.lockStatus;
  ++fake.hold.lockDepth;
  ++fake.hold.locksTaken;
  return 0;
}

void UnlockHold() { --fake.hold.lockDepth; }

BytesRead LoadHoldBytes(std::vector<unsigned char>* bytes, std::uint32_t* status) {
  ++fake.hold.loads;
  *status = fake.hold.loadStatus;
  if (fake.hold.loadStatus != 0) return BytesRead::kFailed;
  if (!fake.hold.exists) return BytesRead::kNone;
  if (fake.hold.earlier.has_value()) {
    *bytes = *fake.hold.earlier;
    return BytesRead::kRead;
  }
  *bytes = HoldRecordBytes(fake.hold.record);
  // As the registry gives a value of another size.
  if (fake.hold.unreadable) bytes->pop_back();
  return BytesRead::kRead;
}

// What is stored is kept as the record that the tests look at.
std::uint32_t StoreHoldBytes(const std::vector<unsigned char>& bytes) {
  if (fake.hold.storeStatus != 0) return fake.hold.storeStatus;
  const ParsedRecord stored = ParseHoldRecord(bytes);
  fake.hold.exists = true;
  fake.hold.unreadable = stored.kind != RecordKind::kThis;
  fake.hold.earlier.reset();
  fake.hold.record = stored.record;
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

void RecordAFullHold(std::uint32_t liveHolders, std::uint32_t otherSchemes) {
  fake.hold.exists = true;
  fake.hold.record.holderCount = liveHolders;
  for (std::uint32_t i = 0; i < liveHolders; ++i) {
    fake.hold.record.holders[i].process = {1000 + i, 0, 10000 + i};
    fake.hold.running.push_back(fake.hold.record.holders[i].process);
  }
  fake.hold.record.schemeCount = otherSchemes;
  for (std::uint32_t i = 0; i < otherSchemes; ++i) {
    SchemeId other{};
    other.bytes[15] = static_cast<std::uint8_t>(0x80 + i);
    fake.hold.record.schemes[i] = {other, {1, 1, 1, 1, 1, 1}};
  }
}
