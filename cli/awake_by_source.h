// run's power request by the power source: a run that holds idle on one source alone keeps the
// machine awake while it runs on that source, and lets it sleep when idle on the other; one that
// holds idle on both keeps it awake for the whole hold.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "keep_awake.h"
#include "what.h"

// Whether a run that holds `holds` keeps the machine awake now: it holds idle on the power source
// that the machine runs on, and holds at all (not let go at its battery floor, nor past its
// deadline).
bool KeepsAwakeNow(HeldSlots holds, bool onMains, bool holding);

// Makes the power request in `awake` and ends it as KeepsAwakeNow says, each time it is asked.
class AwakeBySource {
 public:
  AwakeBySource(std::optional<KeepAwake>& awake, HeldSlots holds, std::wstring reason, bool display)
      : awake_(awake), holds_(holds), reason_(std::move(reason)), display_(display) {}

  // Whether the power source decides: idle is held on one source alone, and the supply is to be
  // read each second.
  bool GoesBySource() const { return holds_.HasIdleOnMains() != holds_.HasIdleOnBattery(); }

  // Makes the request where it is wanted and not made, telling a failure; ends it where it is
  // not wanted.
  void Follow(bool onMains, bool holding);

 private:
  std::optional<KeepAwake>& awake_;
  const HeldSlots holds_;
  const std::wstring reason_;
  const bool display_;
};
