// recover: puts back what an orphaned hold holds, in every scheme that its record names, and
// removes the record; with --force, also what a run ended from outside holds while its command
// works on.
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "early_end_guard.h"
#include "events.h"
#include "hold.h"
#include "hold_platform.h"
#include "hold_report.h"
#include "recover_report.h"
#include "report.h"
#include "settings_code.h"
#include "startup_task.h"
#include "verbs.h"

namespace {

constexpr const wchar_t* kForceOption = L"--force";

}  // namespace

int Recover(const Arguments& arguments) {
  const std::wstring_view word = arguments.count == 1 ? arguments.words[0] : L"";
  // The start-up task says that it is the one that runs recover, for the event log's trail; it
  // never forces.
  const bool byTheTask = word == kStartupTaskOption;
  const RecoverMode mode = word == kForceOption ? RecoverMode::kForce : RecoverMode::kPlain;
  if (arguments.count > 1 || (arguments.count == 1 && !byTheTask && mode != RecoverMode::kForce)) {
    PrintError(L"usage: buttonlid recover [--force]\n");
    return -1;
  }
  const EarlyEndGuard guard;
  RecoverResult recovered;
  {
    const EarlyEndGuard::UncutWrites uncut(guard);
    recovered = RecoverHold(byTheTask ? DamagedBytes::kKeep : DamagedBytes::kRemove, mode);
  }
  NoticeRefusedValues(recovered.refused);
  if (recovered.forced) {
    for (const Holder& holder : recovered.workingOn) TrailForced(holder);
  }
  const PutBackBy putBackBy = mode == RecoverMode::kForce ? PutBackBy::kRecoverForce
                              : byTheTask                 ? PutBackBy::kTheStartupTask
                                                          : PutBackBy::kRecover;
  if (!recovered.status.ok()) {
    // Something was put back or forced, and what failed stays in the record, held by no run.
    const bool orphaned =
        recovered.found == HoldFound::kOrphaned || !recovered.cameBack.empty() || recovered.forced;
    const std::wstring failure = HoldFailureText(
        recovered.status.error(),
        orphaned ? L"the record stays; try buttonlid recover again" : L"nothing was changed");
    PrintFailure(failure);
    if (orphaned) {
      TrailFailure(byTheTask                     ? L"the start-up task"
                   : mode == RecoverMode::kForce ? L"buttonlid recover --force"
                                                 : L"buttonlid recover",
                   failure);
    }
    return -1;
  }
  if (recovered.damagedRemoved) {
    PrintOut(L"the bytes of a damaged record that a run kept (HoldDamaged) were removed\n");
  }
  switch (recovered.found) {
    case HoldFound::kNone:
      PrintOut(L"nothing to recover: no buttonlid run left the actions held\n");
      break;
    case HoldFound::kLive: {
      for (const Holder& holder : recovered.workingOn) {
        PrintOut(L"%ls\n", WorkingOnWords(holder, mode).c_str());
      }
      const bool cameBack = !recovered.cameBack.empty();
      const std::wstring last = recovered.allLetGo ? AllLetGoWords(cameBack)
                                                   : BesideHoldersWords(mode, recovered.runsHold,
                                                                        cameBack, recovered.forced);
      PrintOut(L"%ls\n", last.c_str());
      if (cameBack) TrailPutBack(putBackBy, nullptr, recovered.cameBack);
      break;
    }
    case HoldFound::kOrphaned:
      PrintOut(L"the actions that an ended buttonlid run held are back\n");
      TrailPutBack(byTheTask && recovered.lastJoined < StartOfWindows()
                       ? PutBackBy::kTheStartupTaskAfterAStart
                       : putBackBy,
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
