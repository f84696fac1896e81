#include "power_policy.h"

#include "policy_platform.h"

namespace {

// The settings of the slots, two slots each: AC, then DC.
constexpr const wchar_t* kSettings[] = {
    L"7648EFA3-DD9C-4E3E-B566-50F929386280",  // the power button
    L"5CA83367-6E45-459F-A27B-476B1D01C936",  // the lid
    L"96996BC0-AD50-47EC-923B-6F41874DD9EB",  // the sleep button
};

}  // namespace

PolicyValues ReadPolicyValues() {
  PolicyValues policy{0, {}};
  for (int slot = 0; slot < 6; ++slot) {
    if (ReadPolicyValue(kSettings[slot / 2], slot % 2 == 1, &policy.values[slot])) {
      policy.slots |= 1u << slot;
    }
  }
  return policy;
}
