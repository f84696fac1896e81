#include "status_verb.h"

#include <string_view>

#include "button_lid_settings.h"
#include "console.h"
#include "hold.h"
#include "power_policy.h"
#include "report.h"
#include "startup_task.h"

namespace {

// The six fields of ButtonLidSettings, for the JSON that scripts read.
constexpr const wchar_t* kFieldNames[] = {L"powerButtonAc", L"powerButtonDc", L"lidAc",
                                          L"lidDc",         L"sleepButtonAc", L"sleepButtonDc"};

struct Status {
  std::uint32_t readStatus = 0;  // 0 when the active scheme's actions were read
  SchemeId scheme{};
  std::wstring schemeName;
  ActionValues actions{};
  HoldFound found = HoldFound::kNone;
  HoldRecord record{};
  HoldOutcome lock{};  // whether the record could be read
  bool startupTask = false;
  PolicyValues policies{0, {}};
};

Status Look() {
  Status status;
  status.readStatus = GetActiveSchemeId(&status.scheme);
  if (status.readStatus == 0) {
    status.schemeName = SchemeName(status.scheme);
    status.readStatus = ReadSchemeSettings(status.scheme, status.actions);
  }
  status.found = PeekAtHold(&status.record, &status.lock);
  status.startupTask = status.found != HoldFound::kNone && StartupTaskExists();
  status.policies = ReadPolicyValues();
  return status;
}

std::wstring Command(const Holder& holder) {
  std::wstring command;
  for (const char16_t* c = holder.command; *c != u'\0'; ++c) command += static_cast<wchar_t>(*c);
  return command;
}

// "Balanced (381b4222-...)", or the identifier alone.
std::wstring SchemeTitle(const SchemeId& scheme, const std::wstring& name) {
  return name.empty() ? SchemeIdText(scheme)
                      : Format(L"%ls (%ls)", name.c_str(), SchemeIdText(scheme).c_str());
}

void PrintForPeople(const Status& status) {
  PrintOut(L"active scheme: %ls\n", SchemeTitle(status.scheme, status.schemeName).c_str());
  for (int slot = 0; slot < 6; ++slot) {
    const std::uint32_t value = status.actions[static_cast<std::size_t>(slot)];
    PrintOut(L"  %ls: %u, %ls\n", ActionName(slot), value, ValueMeaning(value).c_str());
  }
  PrintOut(L"settings code: %08X\n", static_cast<unsigned>(SettingsCodeOf(status.actions)));
  const HoldRecord& record = status.record;
  switch (status.found) {
    case HoldFound::kNone:
      PrintOut(L"hold: none\n");
      break;
    case HoldFound::kLive:
      PrintOut(L"hold: in force, by %u run%ls\n", record.holderCount,
               record.holderCount == 1 ? L"" : L"s");
      break;
    case HoldFound::kOrphaned:
      PrintOut(
          L"hold: left by runs that ended without putting the actions back; buttonlid recover "
          L"puts them back\n");
      break;
    case HoldFound::kUnreadable:
      PrintOut(
          L"hold: its record cannot be read (another buttonlid's, or damaged); buttonlid recover "
          L"removes it\n");
      break;
  }
  if (status.found == HoldFound::kLive || status.found == HoldFound::kOrphaned) {
    for (std::uint32_t i = 0; i < record.holderCount; ++i) {
      const Holder& holder = record.holders[i];
      PrintOut(L"  process %u since %ls: %ls\n", holder.process.processId,
               IsoTime(holder.since).c_str(), Command(holder).c_str());
    }
    for (std::uint32_t i = 0; i < record.schemeCount; ++i) {
      const HeldScheme& held = record.schemes[i];
      PrintOut(L"  comes back into %ls: %ls\n",
               SchemeTitle(held.scheme, SchemeName(held.scheme)).c_str(),
               ValuesText(WhatComesBack(held)).c_str());
    }
  }
  if (status.found != HoldFound::kNone) {
    PrintOut(status.startupTask
                 ? L"start-up task: stands, to put the actions back after a power loss\n"
                 : L"start-up task: none; after a power loss the actions stay held until the next "
                   L"buttonlid run or buttonlid recover\n");
  }
  if (status.policies.slots == 0) PrintOut(L"policies: none\n");
  for (int slot = 0; slot < 6; ++slot) {
    if ((status.policies.slots & (1u << slot)) == 0) continue;
    const std::uint32_t value = status.policies.values[static_cast<std::size_t>(slot)];
    PrintOut(L"policy: %ls is set to %u (%ls), which Windows follows rather than the scheme\n",
             ActionName(slot), value, ValueMeaning(value).c_str());
  }
}

// An object of the values by their field names, of the slots in `slots` (one bit each).
std::wstring JsonValues(const ActionValues& values, unsigned slots = 0x3F) {
  std::wstring json = L"{";
  for (int slot = 0; slot < 6; ++slot) {
    if ((slots & (1u << slot)) == 0) continue;
    json += Format(L"%ls\"%ls\": %u", json.size() == 1 ? L"" : L", ", kFieldNames[slot],
                   values[static_cast<std::size_t>(slot)]);
  }
  return json + L"}";
}

std::wstring JsonScheme(const SchemeId& scheme, const std::wstring& name) {
  return L"{\"id\": " + JsonString(SchemeIdText(scheme)) + L", \"name\": " +
         (name.empty() ? L"null" : JsonString(name)) + L"}";
}

std::wstring JsonHold(const Status& status) {
  if (status.found == HoldFound::kNone) return L"null";
  const HoldRecord& record = status.record;
  const bool unreadable = status.found == HoldFound::kUnreadable;
  std::wstring json = Format(L"{\"orphaned\": %ls, \"unreadable\": %ls, \"holders\": [",
                             status.found == HoldFound::kOrphaned ? L"true" : L"false",
                             unreadable ? L"true" : L"false");
  for (std::uint32_t i = 0; !unreadable && i < record.holderCount; ++i) {
    const Holder& holder = record.holders[i];
    json +=
        Format(L"%ls{\"pid\": %u, \"command\": ", i == 0 ? L"" : L", ", holder.process.processId) +
        JsonString(Command(holder)) + L", \"since\": " + JsonString(IsoTime(holder.since)) + L"}";
  }
  json += L"], \"schemes\": [";
  for (std::uint32_t i = 0; !unreadable && i < record.schemeCount; ++i) {
    const HeldScheme& held = record.schemes[i];
    json += (i == 0 ? L"" : L", ") + std::wstring(L"{\"scheme\": ") +
            JsonScheme(held.scheme, SchemeName(held.scheme)) + L", \"comesBack\": " +
            JsonValues(WhatComesBack(held)) + L"}";
  }
  return json + L"], \"startupTask\": " + (status.startupTask ? L"true" : L"false") + L"}";
}

void PrintJson(const Status& status) {
  const std::wstring json =
      L"{\"scheme\": " + JsonScheme(status.scheme, status.schemeName) + L", \"actions\": " +
      JsonValues(status.actions) + L", \"code\": " +
      JsonString(Format(L"%08X", static_cast<unsigned>(SettingsCodeOf(status.actions)))) +
      L", \"hold\": " + JsonHold(status) + L", \"policies\": " +
      JsonValues(status.policies.values, status.policies.slots) + L"}";
  PrintOut(L"%ls\n", json.c_str());
}

}  // namespace

int StatusVerb(int count, const wchar_t* const* arguments) {
  const bool json = count == 1 && std::wstring_view(arguments[0]) == L"--json";
  if (count > 1 || (count == 1 && !json)) {
    PrintError(L"usage: buttonlid status [--json]\n");
    return -1;
  }
  const Status status = Look();
  if (status.readStatus != 0) {
    return Fail(CouldNot(HoldFailure::kRead), status.readStatus, L"");
  }
  // Without the lock, what holds the actions is not known: "none" would not be true.
  if (status.lock.failure != HoldFailure::kNone) {
    return Fail(CouldNot(status.lock.failure), status.lock.status, L"what holds them is not known");
  }
  if (json) {
    PrintJson(status);
  } else {
    PrintForPeople(status);
  }
  return 0;
}

std::wstring JsonString(const std::wstring& text) {
  std::wstring json = L"\"";
  for (wchar_t c : text) {
    if (c == L'"' || c == L'\\') {
      json += L'\\';
      json += c;
    } else if (c >= 0x20 && c < 0x7F) {
      json += c;
    } else {
      json += Format(L"\\u%04x", static_cast<unsigned>(c) & 0xFFFF);
    }
  }
  return json + L"\"";
}

std::wstring IsoTime(std::uint64_t fileTime) {
  // Days since 1601-01-01 to a civil date, by the proleptic Gregorian calendar.
  const std::uint64_t seconds = fileTime / 10000000;
  std::int64_t days = static_cast<std::int64_t>(seconds / 86400);
  const unsigned second = static_cast<unsigned>(seconds % 86400);
  days -= 134774;  // to days since 1970-01-01
  days += 719468;  // to days since 0000-03-01
  const std::int64_t era = days / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthFromMarch = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
  const unsigned month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  const long long year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
  return Format(L"%04lld-%02u-%02uT%02u:%02u:%02uZ", year, month, day, second / 3600,
                second / 60 % 60, second % 60);
}
