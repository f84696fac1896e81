// status: what is held now and by whom, for people or, with --json, for scripts. Changes nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "button_lid_settings.h"
#include "console.h"
#include "hold.h"
#include "hold_platform.h"
#include "hold_record.h"
#include "hold_report.h"
#include "local_time.h"
#include "power_policy.h"
#include "report.h"
#include "startup_task.h"
#include "status_json.h"
#include "status_report.h"
#include "verbs.h"

namespace {

struct GatheredStatus {
  std::uint32_t readStatus = 0;  // 0 when the active scheme's actions were read
  HoldFailed holdFailed;         // what holds them is not known
  StatusReport report;
};

HolderReport ReportOf(const Holder& holder) {
  HolderReport report;
  report.processId = holder.process.processId;
  report.since = holder.since;
  report.until = holder.until;
  report.sinceOffset = LocalOffsetMinutes(holder.since);
  if (holder.until != 0) report.untilOffset = LocalOffsetMinutes(holder.until);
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
  return report;
}

SchemeReport SchemeOf(const SchemeId& id) { return {id, SchemeName(id)}; }

bool HoldsSchemes(HoldFound found) {
  return found == HoldFound::kLive || found == HoldFound::kOrphaned;
}

// Whether the scheme's battery sleep timeout reads never.
bool AtNever(const SchemeId& scheme) {
  std::uint32_t seconds = 1;
  return ReadSleepAfterOnBattery(scheme, &seconds) == 0 && seconds == 0;
}

// Changes nothing; takes the hold's lock for as long as it reads the hold.
GatheredStatus GatherStatus() {
  GatheredStatus gathered;
  StatusReport& report = gathered.report;
  // All of it is read under one take of the hold's lock, so that it is of one moment: no run
  // joins or leaves meanwhile.
  const HoldLock lock;
  gathered.readStatus = GetActiveSchemeId(&report.active.id);
  if (gathered.readStatus == 0) {
    report.active.name = SchemeName(report.active.id);
    gathered.readStatus = ReadSchemeSettings(report.active.id, report.actions);
  }
  report.policies = ReadPolicyValues();
  report.sleepAfterPolicy = ReadSleepAfterPolicy();
  report.runPolicies = ReadRunPolicies();
  gathered.holdFailed = lock.failed();
  if (gathered.holdFailed) return gathered;
  const LookResult look = LookAtHold();
  gathered.holdFailed = look.failed;
  const StoredBytes damaged = LoadDamagedBytes();
  if (damaged.bytes) report.damagedBytes = damaged.bytes->size();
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
      scheme.taken = What::Of(held.taken);
      scheme.sleepAfter = scheme.taken.Has(What::kIdle) ? SleepAfterComesBack(held) : 0;
      scheme.sleepAfterAtNever = held.sleepAfter != 0 && AtNever(held.scheme);
      report.held.push_back(scheme);
    }
  }
  report.startupTask = StartupTaskExists();
  report.modernStandby = HasModernStandby();
  return gathered;
}

}  // namespace

int Status(const Arguments& arguments) {
  const bool json = arguments.count == 1 && std::wstring_view(arguments.words[0]) == L"--json";
  if (arguments.count > 1 || (arguments.count == 1 && !json)) {
    PrintError(L"usage: buttonlid status [--json]\n");
    return -1;
  }
  const GatheredStatus gathered = GatherStatus();
  if (gathered.readStatus != 0) return Fail(kReadTheActions, gathered.readStatus, L"");
  // Without the lock, what holds the actions is not known: "none" would not be true.
  if (gathered.holdFailed) return FailHold(*gathered.holdFailed, L"what holds them is not known");
  const std::wstring text = json ? StatusJson(gathered.report) : StatusForPeople(gathered.report);
  PrintOut(L"%ls", text.c_str());
  return 0;
}
