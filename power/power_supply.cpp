#include "power_supply.h"

PowerSupply PowerSupplyOf(const BatteryState& state) {
  PowerSupply supply;
  if (!state.batteryPresent) return supply;
  supply.batteryPresent = true;
  supply.onMains = state.acOnLine;
  if (state.maxCapacity == 0) return supply;
  // In 64 bits, as a capacity in mWh times 100 may not fit in 32; a battery may tell more left
  // than it held new, which is full.
  const std::uint64_t percent =
      std::uint64_t{state.remainingCapacity} * 100 / std::uint64_t{state.maxCapacity};
  supply.percent = static_cast<std::uint32_t>(percent > 100 ? 100 : percent);
  return supply;
}

bool HoldsAboveFloor(const PowerSupply& supply, std::uint32_t floor) {
  if (floor == 0 || supply.onMains || !supply.percent) return true;
  return *supply.percent > floor;
}

Result<PowerSupply, std::uint32_t> ReadPowerSupply() {
  const Result<BatteryState, std::uint32_t> state = ReadBatteryState();
  if (!state.ok()) return Fail(state.error());
  return PowerSupplyOf(state.value());
}
