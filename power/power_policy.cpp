#include "power_policy.h"

#include "policy_platform.h"

SlotValues ReadPolicyValues() {
  SlotValues policy;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const Action& action = kActions[slot];
    if (ReadPolicyValue(PolicyKeyName(action.setting), action.source, &policy.values[slot])) {
      policy.slots.Add(slot);
    }
  }
  return policy;
}
