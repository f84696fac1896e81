// What recover says beside a hold that runs still hold: of each run that was ended from outside
// while its command works on, and of what it did.
#pragma once

#include <string>

#include "hold.h"

// One line for a holder whose run was ended from outside and whose command works on: as a plain
// recover leaves it, naming recover --force, or as recover --force forced it.
std::wstring WorkingOnWords(const Holder& holder, RecoverMode mode);

// The last line of recover beside a live hold: whether a run that still runs holds, whether
// anything came back, and whether a holder was forced.
std::wstring BesideHoldersWords(RecoverMode mode, bool runsHold, bool cameBack, bool forced);

// The last line of recover over a live hold whose runs have all let go at their battery floor:
// nothing of theirs is held, and what came back (`cameBack`) was only ended runs'.
std::wstring AllLetGoWords(bool cameBack);
