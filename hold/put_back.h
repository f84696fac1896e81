// The put-back engine: holding a scheme, what comes back into it, what is still held, and
// putting it back: for the files of the hold alone.
#pragma once

#include <cstdint>
#include <vector>

#include "hold.h"
#include "record_turn.h"

HeldScheme* FindScheme(HoldRecord& record, const SchemeId& scheme);

// `values` where `slots` are, 0 elsewhere: what of a scheme's values a run holds.
ActionValues OnlyIn(const ActionValues& values, SlotSet slots);

enum class ValueLimit { kSettingsCode, kAny };

// Holds `what` in one scheme, recording what comes back into each of its settings before any 0 is
// written; what the scheme holds for others stays as they took it. `before` receives what comes
// back into each of the six, also where it then fails to hold them (kTooLarge, kZero).
HoldStatus HoldScheme(const RecordTurn& turn, HoldRecord& record, const SchemeId& scheme,
                      HeldSlots what, ValueLimit limit, ActionValues& before);

// What the holders that the record names hold, together: a slot is held while any of them holds
// it. One that let go at its battery floor holds nothing.
HeldSlots HeldByHolders(const HoldRecord& record);

// Writes back, scheme by scheme, the recorded values of the slots taken but not in `keep` that
// still read 0, then re-applies the active scheme if it wrote. What went back
// is held no more: a scheme that then holds nothing, or that is gone, is dropped from the record;
// what could not be written stays taken, for a later leave or recover. Returns the first failing
// status, having tried every setting.
PlatformStatus PutBack(HoldRecord& record, HeldSlots keep, std::vector<RefusedValue>& refused,
                       std::vector<HeldScheme>& cameBack);

// What holders that ended took and someone has set since (a setting that reads other than 0) is
// no longer held: its value stands, and its recorded value is dropped, so that no later put-back
// writes it over a 0 set by hand after. Such a slot leaves the scheme's taken, and a scheme that
// then takes nothing leaves the record. What `held` (the live
// holders') holds is left as it is, as is a scheme that cannot be read. Returns whether anything
// was dropped; nothing is written to any scheme.
bool DropWhatWasSetSince(HoldRecord& record, HeldSlots held);

// Whether a setting that the hold zeroed still reads 0; a scheme that cannot be read counts,
// unless it is gone.
bool HoldsAnything(const HoldRecord& record);

// Puts back what the holders that `record` names do not hold, and saves it for them; what could
// not be put back stays in it, for a later leave or recover.
HoldStatus PutBackUnheldAndSave(const RecordTurn& turn, HoldRecord& record,
                                std::vector<RefusedValue>& refused,
                                std::vector<HeldScheme>& cameBack);

// Puts back what a record with no live holder holds, and removes it. Schemes that are gone are
// no failure; what could not be put back stays in the record for a later run or recover.
HoldStatus PutBackAndRemove(const RecordTurn& turn, HoldRecord record, TaskDeletion task,
                            std::vector<RefusedValue>& refused, std::vector<HeldScheme>& cameBack);
