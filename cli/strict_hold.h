// run --strict: a hold that cannot be whole fails before the command starts. Whether it can be
// whole is decided here, from what the run found, so that the rule is one table of cases.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "power_policy.h"
#include "startup_task.h"
#include "what.h"

// What a run found of its hold, so far: the policies before the join, the power request, and
// after the join the start-up task.
struct StrictFound {
  What what;                       // what the run holds
  HoldPolicies policies;           // as ReadHoldPolicies reads them
  PlatformStatus awake;            // KeepAwake's status where idle is held
  std::optional<TaskResult> task;  // the start-up task, where this run made the record
  On on = On::kBoth;               // on which power source it holds them
};

// The policies that bear on what a run holds: one over a slot that it leaves alone changes
// nothing that the run does, and the battery's sleep timeout counts only where idle is held on
// battery.
HoldPolicies BearingOn(HoldPolicies policies, What what, On on = On::kBoth);

// Ok where the hold can be whole; otherwise why not, in words that standard error and event 300
// both get. A policy counts where it sets a held action, or with idle held the battery's sleep
// timeout of Modern Standby, to anything but what the hold writes.
Result<void, std::wstring> WhyNotWhole(const StrictFound& found);
