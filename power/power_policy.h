// What a policy (Group Policy, a management agent) sets for the six actions. Windows follows a
// policy's value rather than the scheme's, so that an action a policy sets is not held by writing
// the scheme.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "actions.h"
#include "ascii_case.h"

// The actions that a policy sets, and to what.
SlotValues ReadPolicyValues();

// The battery's sleep timeout, in seconds (0 for never), that a policy sets ("Specify the system
// sleep timeout (on battery)"), read on a machine with Modern Standby only: there the hold holds
// the scheme's timeout at never, and Windows follows the policy instead. None elsewhere, or where
// no policy sets it.
std::optional<std::uint32_t> ReadSleepAfterPolicy();

// What the policies set over a run's hold: read once, for what the run says on standard error and
// what it writes to the event log alike.
struct HoldPolicies {
  SlotValues actions;                       // as ReadPolicyValues reads them
  std::optional<std::uint32_t> sleepAfter;  // as ReadSleepAfterPolicy reads it
};
HoldPolicies ReadHoldPolicies();

// A policy of buttonlid's own that is set but cannot be read: of a type other than the one that
// its administrative template writes, of a value outside the template's range, or not to be read
// at all. What it asks is then not known, and every run is refused until it is set right.
struct UnreadablePolicy {
  const wchar_t* name;    // "MaxHoldMinutes"
  std::wstring found;     // what it is: "a REG_SZ \"120\"", "0"
  std::wstring expected;  // what the template writes: "a REG_DWORD from 1 to 525600"
};

// What buttonlid's own policies (HKLM\SOFTWARE\Policies\buttonlid) ask of every run: read once
// per run, before the hold is joined, since they decide its deadline and whether it may begin.
struct RunPolicies {
  std::optional<std::uint32_t> maxHoldMinutes;  // MaxHoldMinutes: no run holds longer
  bool requireReason = false;                   // RequireReason 1: a run must give --reason
  // AllowedWhat as set, a text as read, whole: the words, joined by commas, of what a run may
  // hold. Its words are the front end's to read (ParseAllowedWhat).
  std::optional<std::wstring> allowedWhat;
  bool mainsOnly = false;  // MainsOnly 1: every run holds on mains only
  // MinBatteryPercent: on battery with this much charge left or less, no run holds.
  std::optional<std::uint32_t> minBatteryPercent;
  // Those set that cannot be read, in the order above; each is none of the fields above.
  std::vector<UnreadablePolicy> unreadable;
};
RunPolicies ReadRunPolicies();

// The name of a setting's key under the policies: its identifier without braces, in upper case.
inline std::wstring PolicyKeyName(const wchar_t* setting) {
  std::wstring name;
  for (const wchar_t* c = setting; *c != L'\0'; ++c) {
    if (*c == L'{' || *c == L'}') continue;
    name += AsciiUpper(*c);
  }
  return name;
}
