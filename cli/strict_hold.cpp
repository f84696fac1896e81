/*
 * Turns what a run found of its hold into a verdict: success, or one text naming each cause that
 * keeps the hold from being whole. The policies are first narrowed to the held slots, so that one
 * over a slot left alone cannot fail the run. Each check then adds its cause without stopping at
 * the first, and an empty list means success.
 */
#include "strict_hold.h"

#include <vector>

#include "console.h"
#include "hold_report.h"
#include "report.h"

HoldPolicies BearingOn(HoldPolicies policies, What what, On on) {
  const HeldSlots held = HoldsOf(what, on);
  SlotValues bearing;
  // The values are copied whole and only the slot set is narrowed, so a value counts only where
  // its slot is in the set.
  bearing.values = policies.actions.values;
  policies.actions.slots.ForEach([&](int slot) {
    if (held.Has(slot)) bearing.slots.Add(slot);
  });
  policies.actions = bearing;
  if (!held.HasIdleOnBattery()) policies.sleepAfter.reset();
  return policies;
}

Result<void, std::wstring> WhyNotWhole(const StrictFound& found) {
  const HoldPolicies bearing = BearingOn(found.policies, found.what, found.on);
  std::vector<std::wstring> causes;
  // A policy of 0 sets what the hold writes: the action does nothing all the same.
  std::wstring set;
  int policies = 0;
  bearing.actions.slots.ForEach([&](int slot) {
    const std::uint32_t value = bearing.actions.values[slot];
    if (value == 0) return;
    set += Format(L"%ls%ls to %u (%ls)", set.empty() ? L"" : L", ", kActions[slot].words, value,
                  ValueMeaning(value).c_str());
    ++policies;
  });
  if (policies != 0) {
    causes.push_back((policies == 1 ? L"a policy sets " : L"policies set ") + set +
                     L", which Windows follows rather than the scheme");
  }
  const bool idle = found.what.Has(What::kIdle);
  // Needs no test of idle: BearingOn has already emptied the timeout unless idle is held on
  // battery.
  if (bearing.sleepAfter && *bearing.sleepAfter != 0) {
    causes.push_back(L"a policy sets the sleep timeout on battery to " +
                     SleepAfterText(*bearing.sleepAfter) +
                     L", which Windows follows rather than the never that the hold sets");
  }
  if (idle && !found.awake.ok()) {
    causes.push_back(CouldNotText(L"keep the machine awake", found.awake.error()));
  }
  // Empty where this run did not make the record, which is no cause.
  if (found.task && found.task->outcome != TaskOutcome::kRegistered) {
    causes.push_back(L"no start-up task (" + WhyNoStartupTask(*found.task) +
                     L") would put the actions back after a power loss");
  }
  if (causes.empty()) return {};
  std::wstring text;
  for (const std::wstring& cause : causes) text += (text.empty() ? L"" : L"; ") + cause;
  return Fail(text);
}
