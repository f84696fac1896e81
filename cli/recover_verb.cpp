// recover: puts back what an orphaned hold holds, in every scheme that its record names, and
// removes the record.
#include "console.h"
#include "hold.h"
#include "hold_report.h"
#include "verbs.h"
#include "write_guard.h"

int Recover(const Arguments&) {
  const WriteGuard guard;
  RecoverResult recovered;
  {
    const WriteGuard::Phase phase(guard);
    recovered = RecoverHold();
  }
  if (recovered.failed) {
    return FailHold(*recovered.failed, recovered.found == HoldFound::kOrphaned
                                           ? L"the record stays; try buttonlid recover again"
                                           : L"nothing was changed");
  }
  switch (recovered.found) {
    case HoldFound::kNone:
      PrintOut(L"nothing to recover: no buttonlid run left the actions held\n");
      break;
    case HoldFound::kLive:
      PrintOut(
          L"a buttonlid run holds the actions and puts them back when it ends; nothing was "
          L"changed\n");
      break;
    case HoldFound::kOrphaned:
      PrintOut(L"the actions that an ended buttonlid run held are back\n");
      break;
    case HoldFound::kUnreadable:
      PrintOut(
          L"the record of the hold could not be read and was removed; nothing was written "
          L"from it\n");
      break;
  }
  return 0;
}
