/*
 * Gathers the policies' values through the platform's readers into plain records, reading afresh
 * on each call.
 */
#include "power_policy.h"

#include "button_lid_settings.h"
#include "policy_platform.h"

SlotValues ReadPolicyValues() {
  SlotValues policy;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const Action& action = kActions[slot];
    if (const auto value = ReadPolicyValue(PolicyKeyName(action.setting), action.source)) {
      policy.values[slot] = *value;
      // Marking the slot is what tells a policy value of 0 from no policy at all.
      policy.slots.Add(slot);
    }
  }
  return policy;
}

HoldPolicies ReadHoldPolicies() { return {ReadPolicyValues(), ReadSleepAfterPolicy()}; }

RunPolicies ReadRunPolicies() {
  RunPolicies policies;
  // A cap of 0 minutes would refuse every run; it reads as no cap, as an unset policy does.
  policies.maxHoldMinutes = ReadRunPolicy(L"MaxHoldMinutes");
  if (policies.maxHoldMinutes == 0u) policies.maxHoldMinutes.reset();
  // An unset policy compares unequal to 1, as does a value such as 2, so neither asks for a
  // reason.
  policies.requireReason = ReadRunPolicy(L"RequireReason") == 1u;
  policies.allowedWhat = ReadRunPolicyText(L"AllowedWhat");
  return policies;
}

std::optional<std::uint32_t> ReadSleepAfterPolicy() {
  if (!HasModernStandby()) return std::nullopt;
  return ReadPolicyValue(PolicyKeyName(kSleepAfterText), PowerSource::kDc);
}
