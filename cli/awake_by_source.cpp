/*
 * Creates or resets the caller's KeepAwake as the power source and the hold change.
 */
#include "awake_by_source.h"

#include "report.h"

bool KeepsAwakeNow(HeldSlots holds, bool onMains, bool holding) {
  return holding && (onMains ? holds.HasIdleOnMains() : holds.HasIdleOnBattery());
}

void AwakeBySource::Follow(bool onMains, bool holding) {
  if (!KeepsAwakeNow(holds_, onMains, holding)) {
    awake_.reset();
    return;
  }
  // A failed one stays too, so its failure is told once until a reset.
  if (awake_) return;
  awake_.emplace(reason_, display_);
  if (!awake_->status().ok()) {
    PrintCouldNot(L"keep the machine awake", awake_->status().error(), L"it may sleep when idle");
  }
}
