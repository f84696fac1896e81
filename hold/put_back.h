// The put-back engine: holding a scheme, what comes back into it, what is still held, and
// putting it back: for the files of the hold alone.
#pragma once

#include <cstdint>
#include <vector>

#include "hold.h"
#include "record_turn.h"

HeldScheme* FindScheme(HoldRecord& record, const SchemeId& scheme);

enum class ValueLimit { kSettingsCode, kAny };

// Holds one scheme, recording what comes back into each setting before any 0 is written.
// `before` receives what comes back; after kRead, what was read so far.
HoldFailed HoldScheme(const RecordTurn& turn, HoldRecord& record, const SchemeId& scheme,
                      ValueLimit limit, ActionValues& before);

// Writes back, scheme by scheme, the recorded values of the settings that still read 0, then
// re-applies the active scheme. A held scheme that is gone has nothing to put back and is dropped
// from the record. Returns the first failing status, having tried every setting.
std::uint32_t PutBack(HoldRecord& record, std::vector<RefusedValue>& refused,
                      std::vector<HeldScheme>& cameBack);

// Whether a setting that the hold zeroed still reads 0; a scheme that cannot be read counts,
// unless it is gone.
bool HoldsAnything(const HoldRecord& record);

// Puts back what a record with no live holder holds, and removes it. Schemes that are gone are
// no failure; what could not be put back stays in the record for a later run or recover.
HoldFailed PutBackAndRemove(const RecordTurn& turn, HoldRecord record, TaskDeletion task,
                            std::vector<RefusedValue>& refused, std::vector<HeldScheme>& cameBack);
