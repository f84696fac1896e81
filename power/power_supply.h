// Where the machine's power comes from now, and how much charge its battery has: what status
// tells, and what a hold on one power source alone or a battery floor goes by.
//
// Glossary: on mains, the machine runs on the cable (AC) and Windows uses each action's mains
// value; on battery, it runs on its battery (DC) and Windows uses the battery value. A machine
// without a battery is always on mains.
#pragma once

#include <cstdint>
#include <optional>

#include "power_platform.h"
#include "result.h"

struct PowerSupply {
  bool onMains = true;
  bool batteryPresent = false;
  // The charge left, from 0 to 100, rounded down; none without a battery, or where the battery
  // gives no capacity to count it against.
  std::optional<std::uint32_t> percent;

  bool operator==(const PowerSupply& other) const {
    return onMains == other.onMains && batteryPresent == other.batteryPresent &&
           percent == other.percent;
  }
};

// What the battery's state says of the power source and the charge.
PowerSupply PowerSupplyOf(const BatteryState& state);

// Whether a run with a battery floor of `floor` percent (0: none) holds now: not while the machine
// runs on battery with `floor` percent or less left. A charge that cannot be counted holds, as
// nothing says that the battery is low.
bool HoldsAboveFloor(const PowerSupply& supply, std::uint32_t floor);

// The power source and the charge now: one call of the power library, or its status.
Result<PowerSupply, std::uint32_t> ReadPowerSupply();
