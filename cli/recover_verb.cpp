// recover: puts back what an orphaned hold holds, in every scheme that its record names, and
// removes the record.
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "early_end_guard.h"
#include "events.h"
#include "hold.h"
#include "hold_platform.h"
#include "hold_report.h"
#include "report.h"
#include "settings_code.h"
#include "startup_task.h"
#include "verbs.h"

int Recover(const Arguments& arguments) {
  // The start-up task says that it is the one that runs recover, for the event log's trail.
  const bool byTheTask =
      arguments.count == 1 && std::wstring_view(arguments.words[0]) == kStartupTaskOption;
  const EarlyEndGuard guard;
  RecoverResult recovered;
  {
    const EarlyEndGuard::UncutWrites uncut(guard);
    recovered = RecoverHold(byTheTask ? DamagedBytes::kKeep : DamagedBytes::kRemove);
  }
  NoticeRefusedValues(recovered.refused);
  if (!recovered.status.ok()) {
    // Something was put back, and what failed stays in the record.
    const bool orphaned = recovered.found == HoldFound::kOrphaned || !recovered.cameBack.empty();
    const std::wstring failure = HoldFailureText(
        recovered.status.error(),
        orphaned ? L"the record stays; try buttonlid recover again" : L"nothing was changed");
    PrintFailure(failure);
    if (orphaned) TrailFailure(byTheTask ? L"the start-up task" : L"buttonlid recover", failure);
    return -1;
  }
  if (recovered.damagedRemoved) {
    PrintOut(L"the bytes of a damaged record that a run kept (HoldDamaged) were removed\n");
  }
  switch (recovered.found) {
    case HoldFound::kNone:
      PrintOut(L"nothing to recover: no buttonlid run left the actions held\n");
      break;
    case HoldFound::kLive:
      if (recovered.cameBack.empty()) {
        PrintOut(
            L"a buttonlid run holds the actions and puts them back when it ends; nothing was "
            L"changed\n");
        break;
      }
      PrintOut(
          L"what only an ended buttonlid run held is back; a buttonlid run holds the rest and "
          L"puts it back when it ends\n");
      TrailPutBack(byTheTask ? PutBackBy::kTheStartupTask : PutBackBy::kRecover, nullptr,
                   recovered.cameBack);
      break;
    case HoldFound::kOrphaned:
      PrintOut(L"the actions that an ended buttonlid run held are back\n");
      TrailPutBack(!byTheTask                                ? PutBackBy::kRecover
                   : recovered.lastJoined < StartOfWindows() ? PutBackBy::kTheStartupTaskAfterAStart
                                                             : PutBackBy::kTheStartupTask,
                   nullptr, recovered.cameBack);
      break;
    case HoldFound::kUnreadable: {
      PrintOut(
          L"the record of the hold could not be read and was removed; nothing was written "
          L"from it\n");
      const std::vector<std::wstring> lines = WhatItHeld(Salvage(recovered.record));
      for (const std::wstring& line : lines) PrintOut(L"  %ls\n", line.c_str());
      TrailRecordRemoved(
          byTheTask ? L"the start-up task (buttonlid recover)" : L"buttonlid recover", lines);
      break;
    }
    case HoldFound::kNewer:
      // Nothing was put back: the newer buttonlid, or its start-up task, puts back what it holds.
      return PrintFailure(std::wstring(kNewerRecordWords) + L"; nothing was changed");
  }
  return 0;
}
