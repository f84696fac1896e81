#include "status_json.h"

#include "button_lid_settings.h"
#include "console.h"
#include "json.h"
#include "settings_code.h"
#include "time_text.h"
#include "version.h"
#include "what.h"
#include "what_words.h"

namespace {

constexpr int kStatusSchemaVersion = 1;

const wchar_t* JsonBool(bool value) { return value ? L"true" : L"false"; }

std::wstring JsonText(const std::wstring& text) {
  return text.empty() ? L"null" : JsonString(text);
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
        L", \"what\": " + JsonWhat(holder.what) + L", \"on\": " + JsonString(OnWordOf(holder.on)) +
        Format(L", \"display\": %ls, \"running\": %ls, \"working\": %ls", JsonBool(holder.display),
               JsonBool(holder.life.running), JsonBool(holder.life.working));
    json += Format(L", \"outsideJob\": %ls, \"batteryFloor\": ", JsonBool(holder.outsideJob)) +
            (holder.batteryFloor == 0 ? L"null" : Format(L"%u", holder.batteryFloor)) +
            Format(L", \"letGo\": %ls}", JsonBool(holder.letGo));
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

// "powerSource" and "batteryPercent"; both null where the platform could not tell them.
std::wstring JsonPower(const StatusReport& report) {
  if (!report.power.ok()) return L"\"powerSource\": null, \"batteryPercent\": null";
  const PowerSupply& power = report.power.value();
  return std::wstring(L"\"powerSource\": ") + (power.onMains ? L"\"mains\"" : L"\"battery\"") +
         L", \"batteryPercent\": " + (power.percent ? Format(L"%u", *power.percent) : L"null");
}

// What the policy AllowedWhat allows, null where it is not set; one that cannot be read allows
// nothing, as a run finds it.
std::wstring JsonAllowedWhat(const RunPolicies& policies) {
  if (!policies.allowedWhat) return L"null";
  const Result<What, WhatListError> allowed = ParseAllowedWhat(*policies.allowedWhat);
  return JsonWhat(allowed.ok() ? allowed.value() : What());
}

// The text of AllowedWhat as read, whole, for a script to show where it cannot be read; null
// where no text was read: the policy is not set, or is of another type (unreadable says so).
std::wstring JsonAllowedWhatRead(const RunPolicies& policies) {
  return policies.allowedWhat ? JsonString(*policies.allowedWhat) : L"null";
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

}  // namespace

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
         L", " + JsonPower(report) + L", \"policies\": " + policies +
         L"], \"runPolicies\": {\"maxHoldMinutes\": " +
         (report.runPolicies.maxHoldMinutes ? Format(L"%u", *report.runPolicies.maxHoldMinutes)
                                            : L"null") +
         L", \"requireReason\": " + JsonBool(report.runPolicies.requireReason) +
         L", \"allowedWhat\": " + JsonAllowedWhat(report.runPolicies) + L", \"allowedWhatRead\": " +
         JsonAllowedWhatRead(report.runPolicies) + L", \"mainsOnly\": " +
         JsonBool(report.runPolicies.mainsOnly) + L", \"minBatteryPercent\": " +
         (report.runPolicies.minBatteryPercent
              ? Format(L"%u", *report.runPolicies.minBatteryPercent)
              : L"null") +
         L", \"unreadable\": " + JsonUnreadable(report.runPolicies) + L"}}\n";
}
