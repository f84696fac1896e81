#include "status_report.h"

#include "console.h"
#include "hold_platform.h"
#include "hold_report.h"
#include "json.h"
#include "local_time.h"
#include "power_policy.h"
#include "report.h"
#include "settings_code.h"
#include "startup_task.h"
#include "version.h"
#include "what_words.h"

namespace {

constexpr int kStatusSchemaVersion = 1;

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

const wchar_t* JsonBool(bool value) { return value ? L"true" : L"false"; }

std::wstring JsonText(const std::wstring& text) {
  return text.empty() ? L"null" : JsonString(text);
}

SchemeReport SchemeOf(const SchemeId& id) { return {id, SchemeName(id)}; }

std::wstring SchemeTitle(const SchemeReport& scheme) { return SchemeTitle(scheme.id, scheme.name); }

bool HoldsSchemes(HoldFound found) {
  return found == HoldFound::kLive || found == HoldFound::kOrphaned;
}

// An object of the six values by their field names; of `slots` only.
std::wstring JsonValues(const ActionValues& values, SlotSet slots = SlotSet::All()) {
  std::wstring json = L"{";
  slots.ForEach([&](int slot) {
    json += Format(L"%ls\"%ls\": %u", json.size() == 1 ? L"" : L", ", kActions[slot].field,
                   values[slot]);
  });
  return json + L"}";
}

// ["lid", "idle"]: the words of what `what` holds, in kWhatWords' order.
std::wstring JsonWhat(What what) {
  std::wstring json = L"[";
  for (const WhatWord& word : kWhatWords) {
    if (what.Has(word.item)) json += (json.size() == 1 ? L"" : L", ") + JsonString(word.word);
  }
  return json + L"]";
}

std::wstring JsonScheme(const SchemeReport& scheme) {
  return L"{\"id\": " + JsonString(SchemeIdText(scheme.id)) + L", \"name\": " +
         (scheme.name.empty() ? L"null" : JsonString(scheme.name)) + L"}";
}

std::wstring JsonHold(const StatusReport& report) {
  if (report.found == HoldFound::kNone) return L"null";
  // A newer record cannot be read by this build either: a script that knows only "unreadable"
  // does not take it for a hold without holders.
  const bool newer = report.found == HoldFound::kNewer;
  std::wstring json =
      Format(L"{\"orphaned\": %ls, \"unreadable\": %ls, \"newer\": %ls, \"holders\": [",
             JsonBool(report.found == HoldFound::kOrphaned),
             JsonBool(report.found == HoldFound::kUnreadable || newer), JsonBool(newer));
  for (const HolderReport& holder : report.holders) {
    json +=
        Format(L"%ls{\"pid\": %u, \"user\": ", json.back() == L'[' ? L"" : L", ",
               holder.processId) +
        JsonText(holder.user) + Format(L", \"session\": %u, \"command\": ", holder.session) +
        JsonString(holder.command) +
        Format(L", \"commandTruncated\": %ls, \"reason\": ", JsonBool(holder.commandCut)) +
        JsonText(holder.reason) + L", \"since\": " + JsonString(IsoTime(holder.since)) +
        L", \"until\": " + (holder.until == 0 ? L"null" : JsonString(IsoTime(holder.until))) +
        L", \"waitsFor\": " + (holder.waitedFor == 0 ? L"null" : Format(L"%u", holder.waitedFor)) +
        L", \"what\": " + JsonWhat(holder.what) +
        Format(L", \"display\": %ls, \"running\": %ls, \"working\": %ls", JsonBool(holder.display),
               JsonBool(holder.life.running), JsonBool(holder.life.working));
    json += Format(L", \"outsideJob\": %ls}", JsonBool(holder.outsideJob));
  }
  json += L"], \"schemes\": [";
  for (const HeldSchemeReport& held : report.held) {
    json += (json.back() == L'[' ? L"" : L", ") + std::wstring(L"{\"scheme\": ") +
            JsonScheme(held.scheme) + L", \"comesBack\": " +
            JsonValues(held.comesBack, held.taken.Slots()) + L", \"batterySleepAfter\": " +
            (held.sleepAfter == 0 ? L"null" : Format(L"%u", held.sleepAfter)) + L"}";
  }
  return json + L"], \"startupTask\": " + (report.startupTask ? L"true" : L"false") + L"}";
}

// What the policy AllowedWhat allows, null where it is not set; one that cannot be read allows
// nothing, as a run finds it.
std::wstring JsonAllowedWhat(const RunPolicies& policies) {
  if (!policies.allowedWhat) return L"null";
  return JsonWhat(ParseWhatList(*policies.allowedWhat).value_or(What()));
}

// The policies set that cannot be read: which, what each is, and what its template writes.
std::wstring JsonUnreadable(const RunPolicies& policies) {
  std::wstring json = L"[";
  for (const UnreadablePolicy& policy : policies.unreadable) {
    json += (json.size() == 1 ? L"" : L", ") + std::wstring(L"{\"policy\": ") +
            JsonString(policy.name) + L", \"found\": " + JsonString(policy.found) +
            L", \"expected\": " + JsonString(policy.expected) + L"}";
  }
  return json + L"]";
}

// Whether the scheme's battery sleep timeout reads never.
bool AtNever(const SchemeId& scheme) {
  std::uint32_t seconds = 1;
  return ReadSleepAfterOnBattery(scheme, &seconds) == 0 && seconds == 0;
}

}  // namespace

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

namespace {

// A moment in local time with its offset, or in UTC where the offset is not known.
std::wstring TimeText(std::uint64_t fileTime, std::optional<std::int32_t> offsetMinutes) {
  return offsetMinutes ? LocalTime(fileTime, *offsetMinutes) : IsoTime(fileTime);
}

// One holder: who, since and until when, for what, and why.
std::wstring HolderText(const HolderReport& holder, HoldFound found) {
  std::wstring text =
      Format(L"  run: process %u of %ls in session %u, since %ls", holder.processId,
             holder.user.empty() ? L"an unknown user" : ShownSafely(holder.user).c_str(),
             holder.session, TimeText(holder.since, holder.sinceOffset).c_str());
  if (holder.until != 0) text += L", until " + TimeText(holder.until, holder.untilOffset);
  text += L"\n";
  if (holder.waitedFor != 0) {
    text += Format(L"    waits for: process %u%ls%ls\n", holder.waitedFor,
                   holder.command.empty() ? L"" : L", ", ShownSafely(holder.command).c_str());
  } else if (holder.command.empty()) {
    text += L"    command: none; it holds for a time\n";
  } else {
    text += L"    command: " + ShownSafely(holder.command) +
            (holder.commandCut ? L" ... (cut short)" : L"") + L"\n";
  }
  text += L"    holds: " + WhatList(holder.what) + L"\n";
  if (!holder.reason.empty()) text += L"    reason: " + ShownSafely(holder.reason) + L"\n";
  if (holder.display) text += L"    display: kept on\n";
  if (holder.outsideJob) {
    text +=
        L"    job: none; its command works outside it, so should this run be ended, the hold ends "
        L"while the command may work on\n";
  }
  if (found == HoldFound::kOrphaned) {
    text += L"    state: ended without putting the actions back\n";
  } else if (!holder.life.running && holder.life.working) {
    text +=
        L"    state: its run was ended, and its command still works: the hold lasts until it "
        L"ends\n";
  }
  return text;
}

// How a held scheme's battery sleep timeout stands: where a policy sets the timeout, Windows
// follows it, whatever the hold wrote into the scheme.
std::wstring SleepAfterState(const StatusReport& report, const HeldSchemeReport& held) {
  if (report.sleepAfterPolicy) {
    return L"a policy sets it to " + SleepAfterText(*report.sleepAfterPolicy) +
           L", which Windows follows rather than the scheme";
  }
  return held.sleepAfterAtNever ? L"held at never" : L"set meanwhile: it keeps that";
}

}  // namespace

std::wstring StatusForPeople(const StatusReport& report) {
  std::wstring text = L"active scheme: " + SchemeTitle(report.active) + L"\n";
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const std::uint32_t value = report.actions[slot];
    text += Format(L"  %ls: %u (%ls)\n", kActions[slot].words, value, ValueMeaning(value).c_str());
  }
  text += Format(L"settings code: %08X\n", static_cast<unsigned>(SettingsCodeOf(report.actions)));
  switch (report.found) {
    case HoldFound::kNone:
      text += L"hold: none\n";
      break;
    case HoldFound::kLive:
      text += Format(L"hold: held by %u run%ls\n", static_cast<unsigned>(report.holders.size()),
                     report.holders.size() == 1 ? L"" : L"s");
      break;
    case HoldFound::kOrphaned:
      text += L"hold: left by runs that ended; put the actions back with: buttonlid recover\n";
      break;
    case HoldFound::kUnreadable:
      text +=
          L"hold: its record cannot be read (another buttonlid's, or damaged); buttonlid recover "
          L"removes it\n";
      break;
    case HoldFound::kNewer:
      text += L"hold: " + std::wstring(kNewerRecordWords) + L"\n";
      break;
  }
  // recover rather than reg delete: it takes the hold's lock, and the key goes with the last value.
  if (report.damagedBytes) {
    text += Format(
        L"damaged record: its %u bytes are kept as HKLM\\SOFTWARE\\buttonlid HoldDamaged; "
        L"buttonlid recover removes them\n",
        static_cast<unsigned>(*report.damagedBytes));
  }
  for (const HolderReport& holder : report.holders) text += HolderText(holder, report.found);
  for (const HeldSchemeReport& held : report.held) {
    if (!held.taken.Slots().Empty()) {
      text += L"  comes back into " + SchemeTitle(held.scheme) + L": " +
              LabelledValues(held.comesBack, held.taken.Slots()) + L"\n";
    }
    if (held.sleepAfter != 0) {
      text += Format(L"  comes back into %ls: sleep after %u s on battery (%ls)\n",
                     SchemeTitle(held.scheme).c_str(), held.sleepAfter,
                     SleepAfterState(report, held).c_str());
    }
  }
  if (report.found == HoldFound::kNone && report.startupTask) {
    text +=
        L"start-up task: stands without a hold; it deletes itself within a minute, or "
        L"buttonlid recover deletes it now\n";
  }
  if (report.found != HoldFound::kNone) {
    text += report.startupTask
                ? L"start-up task: stands, to put the actions back after a power loss\n"
                : L"start-up task: none; after a power loss the actions stay held until the next "
                  L"buttonlid run or buttonlid recover\n";
  }
  const RunPolicies& own = report.runPolicies;
  if (report.policies.slots.Empty() && !report.sleepAfterPolicy && !own.maxHoldMinutes &&
      !own.requireReason && !own.allowedWhat && own.unreadable.empty()) {
    text += L"policies: none\n";
  }
  for (const UnreadablePolicy& policy : own.unreadable) {
    text += L"policies: " + UnreadablePolicyWords(policy) +
            L": every run is refused until it is set right\n";
  }
  if (own.maxHoldMinutes) {
    text += Format(
        L"policies: MaxHoldMinutes is set to %u: no run holds for longer than %u "
        L"minutes\n",
        *own.maxHoldMinutes, *own.maxHoldMinutes);
  }
  if (own.requireReason) {
    text += L"policies: RequireReason is set: a run must say why with --reason\n";
  }
  if (own.allowedWhat) {
    const std::optional<What> allowed = ParseWhatList(*own.allowedWhat);
    text += allowed ? L"policies: AllowedWhat is set to " + WhatList(*allowed) +
                          L": a run may hold no more than that\n"
                    : std::wstring(
                          L"policies: AllowedWhat is set to something other than lid, "
                          L"power-button, sleep-button or idle joined by commas: every run is "
                          L"refused until it is set right\n");
  }
  report.policies.slots.ForEach([&](int slot) {
    const std::uint32_t value = report.policies.values[slot];
    text +=
        Format(L"policies: %ls is set to %u (%ls), which Windows follows rather than the scheme\n",
               kActions[slot].words, value, ValueMeaning(value).c_str());
  });
  if (report.sleepAfterPolicy) {
    text += L"policies: the sleep timeout on battery is set to " +
            SleepAfterText(*report.sleepAfterPolicy) +
            L", which Windows follows rather than the scheme\n";
  }
  return text;
}

std::wstring StatusJson(const StatusReport& report) {
  std::wstring policies = L"[";
  report.policies.slots.ForEach([&](int slot) {
    policies +=
        Format(L"%ls{\"action\": \"%ls\", \"value\": %u}", policies.size() == 1 ? L"" : L", ",
               kActions[slot].field, report.policies.values[slot]);
  });
  if (report.sleepAfterPolicy) {
    policies += Format(L"%ls{\"action\": \"batterySleepAfter\", \"value\": %u}",
                       policies.size() == 1 ? L"" : L", ", *report.sleepAfterPolicy);
  }
  // schemaVersion is raised on a change that a script written for the one before would misread.
  return Format(L"{\"schemaVersion\": %d, \"version\": ", kStatusSchemaVersion) +
         JsonString(kButtonlidVersion) + L", \"scheme\": " + JsonScheme(report.active) +
         L", \"actions\": " + JsonValues(report.actions) + L", \"code\": " +
         JsonString(Format(L"%08X", static_cast<unsigned>(SettingsCodeOf(report.actions)))) +
         L", \"damagedRecord\": " +
         (report.damagedBytes
              ? Format(L"{\"bytes\": %u}", static_cast<unsigned>(*report.damagedBytes))
              : std::wstring(L"null")) +
         L", \"hold\": " + JsonHold(report) + L", \"startupTask\": " +
         JsonBool(report.startupTask) + L", \"modernStandby\": " + JsonBool(report.modernStandby) +
         L", \"policies\": " + policies + L"], \"runPolicies\": {\"maxHoldMinutes\": " +
         (report.runPolicies.maxHoldMinutes ? Format(L"%u", *report.runPolicies.maxHoldMinutes)
                                            : L"null") +
         L", \"requireReason\": " + JsonBool(report.runPolicies.requireReason) +
         L", \"allowedWhat\": " + JsonAllowedWhat(report.runPolicies) + L", \"unreadable\": " +
         JsonUnreadable(report.runPolicies) + L"}}\n";
}
