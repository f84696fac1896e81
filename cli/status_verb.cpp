// status: what is held now and by whom, for people or, with --json, for scripts. Changes nothing.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "button_lid_settings.h"
#include "console.h"
#include "hold.h"
#include "hold_platform.h"
#include "hold_record.h"
#include "hold_report.h"
#include "local_time.h"
#include "power_policy.h"
#include "power_supply.h"
#include "report.h"
#include "startup_task.h"
#include "status_json.h"
#include "status_report.h"
#include "verbs.h"

namespace {

struct GatheredStatus {
  PlatformStatus read;    // the active scheme's actions were read, or why not
  HoldStatus holdStatus;  // where it fails, what holds them is not known
  StatusReport report;
};

// The local offset at `fileTime`, none where the zone cannot be read: the time is told in UTC.
std::optional<std::int32_t> OffsetAt(std::uint64_t fileTime) {
  const Result<std::int32_t, std::uint32_t> offset = LocalOffsetMinutes(fileTime);
  if (!offset.ok()) return std::nullopt;
  return offset.value();
}

HolderReport ReportOf(const Holder& holder) {
  HolderReport report;
  report.processId = holder.process.processId;
  report.since = holder.since;
  report.until = holder.until;
  report.sinceOffset = OffsetAt(holder.since);
  if (holder.until != 0) report.untilOffset = OffsetAt(holder.until);
  report.command = FieldText(holder.command);
  report.commandCut = (holder.flags & kHolderCommandCut) != 0;
  report.user = FieldText(holder.user);
  report.session = holder.session;
  report.reason = FieldText(holder.reason);
  report.display = (holder.flags & kHolderDisplay) != 0;
  report.waitedFor = holder.waitedFor;
  report.life = LifeOf(holder);
  report.outsideJob = (holder.flags & kHolderOutsideJob) != 0;
  report.what = What::Of(holder.what);
  report.on = OnOf(holder.what);
  report.batteryFloor = holder.batteryFloor;
  report.letGo = !HoldsNow(holder);
  return report;
}

SchemeReport SchemeOf(const SchemeId& id) { return {id, SchemeName(id)}; }

bool HoldsSchemes(HoldFound found) {
  return found == HoldFound::kLive || found == HoldFound::kOrphaned;
}

// Whether the scheme's battery sleep timeout reads never.
bool AtNever(const SchemeId& scheme) {
  const Result<std::uint32_t, std::uint32_t> seconds = ReadSleepAfterOnBattery(scheme);
  return seconds.ok() && seconds.value() == 0;
}

// Changes nothing; takes the hold's lock for as long as it reads the hold.
GatheredStatus GatherStatus() {
  GatheredStatus gathered;
  StatusReport& report = gathered.report;
  // All of it is read under one take of the hold's lock, so that it is of one moment: no run
  // joins or leaves meanwhile.
  const HoldLock lock;
  const Result<SchemeId, std::uint32_t> active = ActiveSchemeId();
  gathered.read = active.ok() ? PlatformStatus() : Fail(active.error());
  if (active.ok()) {
    report.active = SchemeOf(active.value());
    const Result<ActionValues, std::uint32_t> actions = ReadSchemeSettings(active.value());
    if (actions.ok()) {
      report.actions = actions.value();
    } else {
      gathered.read = Fail(actions.error());
    }
  }
  report.policies = ReadPolicyValues();
  report.sleepAfterPolicy = ReadSleepAfterPolicy();
  report.runPolicies = ReadRunPolicies();
  gathered.holdStatus = lock.status();
  if (!gathered.holdStatus.ok()) return gathered;
  const LookResult look = LookAtHold();
  gathered.holdStatus = look.status;
  const StoredBytes damaged = LoadDamagedBytes();
  if (damaged.ok() && damaged.value()) report.damagedBytes = damaged.value()->size();
  report.found = look.found;
  if (HoldsSchemes(look.found)) {
    const HoldRecord& record = look.record;
    for (std::uint32_t i = 0; i < record.holderCount; ++i) {
      report.holders.push_back(ReportOf(record.holders[i]));
    }
    for (std::uint32_t i = 0; i < record.schemeCount; ++i) {
      const HeldScheme& held = record.schemes[i];
      HeldSchemeReport scheme;
      scheme.scheme = SchemeOf(held.scheme);
      scheme.comesBack = WhatComesBack(held);
      scheme.taken = held.taken;
      scheme.sleepAfter = scheme.taken.HasIdleOnBattery() ? SleepAfterComesBack(held) : 0;
      scheme.sleepAfterAtNever = held.sleepAfter != 0 && AtNever(held.scheme);
      report.held.push_back(scheme);
    }
  }
  report.startupTask = StartupTaskExists();
  report.modernStandby = HasModernStandby();
  report.power = ReadPowerSupply();
  return gathered;
}

}  // namespace

int Status(const Arguments& arguments) {
  const bool json = arguments.count == 1;  // the front end lets --json alone through
  const GatheredStatus gathered = GatherStatus();
  if (!gathered.read.ok()) return PrintCouldNot(kReadTheActions, gathered.read.error(), L"");
  // Without the lock, what holds the actions is not known: "none" would not be true.
  if (!gathered.holdStatus.ok())
    return PrintHoldFailure(gathered.holdStatus.error(), L"what holds them is not known");
  const std::wstring text = json ? StatusJson(gathered.report) : StatusForPeople(gathered.report);
  PrintOut(L"%ls", text.c_str());
  return 0;
}
