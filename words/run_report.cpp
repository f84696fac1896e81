/*
 * Builds the sentences about one run's hold and prints some of them. Most functions here turn
 * values already decided elsewhere into words and return them, while the Report functions print
 * through PrintError. HeldUntil words the end of a hold from a HeldFor, and ReportHeld sets such
 * words into the line saying that the hold stands; CutByPolicyText reuses the same cut-off clause,
 * so both tell a policy's cut alike. Nothing here changes an action or keeps state between calls.
 */
#include "run_report.h"

#include "actions.h"
#include "console.h"
#include "hold_record.h"
#include "hold_report.h"
#include "report.h"
#include "settings_code.h"
#include "what_words.h"

// Each unit is the remainder of the one above it, so 5400 skips days, gives 1 hour, and 5400 %
// 3600 = 1800 gives 30 minutes: "1h30m". Days have no upper bound. 0 gives an empty text, so
// callers test for a time before they ask for its words.
std::wstring DurationText(std::uint32_t seconds) {
  std::wstring text;
  if (seconds >= 86400) text += Format(L"%ud", seconds / 86400);
  if (seconds % 86400 >= 3600) text += Format(L"%uh", seconds % 86400 / 3600);
  if (seconds % 3600 >= 60) text += Format(L"%um", seconds % 3600 / 60);
  if (seconds % 60 != 0) text += Format(L"%us", seconds % 60);
  return text;
}

namespace {

// --until's time as the held line tells it: "07:05", or "07:05 tomorrow".
std::wstring UntilText(const HeldFor& heldFor) {
  return heldFor.until + (heldFor.untilTomorrow ? L" tomorrow" : L"");
}

// Whether the hold ends at --for's time (or the policy's) rather than at --until's, which comes
// later; on the same second, --until's is told, the one that was typed.
bool EndsByTheTime(const HeldFor& heldFor) {
  // 0 means no time at all, and untilSeconds counts only where `until` is set. With both at 7200
  // the strict comparison is false, so --until is told.
  return heldFor.forSeconds != 0 &&
         (heldFor.until.empty() || heldFor.forSeconds < heldFor.untilSeconds);
}

// What the policy's time cuts short of what was asked: ", not 3h as --for asks"; empty where it
// cuts nothing.
std::wstring CutClause(const HeldFor& heldFor) {
  // A policy time that loses to an earlier --until has cut nothing. Past this test, --for is told
  // before --until where both were typed, and a policy that ends a hold with neither typed yields
  // no clause.
  if (!heldFor.forByPolicy || !EndsByTheTime(heldFor)) return L"";
  if (heldFor.forAsked != 0) return L", not " + DurationText(heldFor.forAsked) + L" as --for asks";
  if (!heldFor.until.empty()) return L", not until " + UntilText(heldFor) + L" as --until asks";
  return L"";
}

}  // namespace

// Builds from left to right: what is waited for, then the one time that ends the hold first, then
// the display. Whether `until` is still empty decides how the time joins on: 7200 seconds alone
// gives "for 2h", and after process 1234 it gives "until process 1234 ends, for 2h at most".
std::wstring HeldUntil(const HeldFor& heldFor) {
  std::wstring until = heldFor.command    ? L"until the command ends"
                       : heldFor.pid != 0 ? Format(L"until process %u ends", heldFor.pid)
                                          : L"";
  if (EndsByTheTime(heldFor)) {
    const std::wstring duration = DurationText(heldFor.forSeconds);
    until += until.empty() ? L"for " + duration : L", for " + duration + L" at most";
    if (heldFor.forByPolicy) until += L", as the policy MaxHoldMinutes sets";
    until += CutClause(heldFor);
  } else if (!heldFor.until.empty()) {
    const std::wstring time = UntilText(heldFor);
    until += until.empty() ? L"until " + time : L" or " + time + L" at the latest";
  }
  if (heldFor.display) until += L", with the display kept on";
  return until;
}

// An empty result means that there is nothing to warn of. A clause exists only where EndsByTheTime
// held, so forSeconds is not 0 here and the duration has words.
std::wstring CutByPolicyText(const HeldFor& heldFor) {
  const std::wstring cut = CutClause(heldFor);
  if (cut.empty()) return L"";
  return L"the policy MaxHoldMinutes ends this hold after " + DurationText(heldFor.forSeconds) +
         cut;
}

void ReportCommandsExitCode(std::uint32_t commandCode, int runCode) {
  PrintError(
      L"buttonlid: the command's exit code was %ls; run exits %d, as what it held could "
      L"not all be put back\n",
      ExitCodeText(commandCode).c_str(), runCode);
}

std::wstring AwakeReason(const std::wstring& reason, HeldSlots held, const std::wstring& program,
                         std::uint32_t pid, const std::wstring& waitedPath) {
  const std::wstring shown = ShownSafely(reason);
  std::wstring text = shown.empty() ? L"" : shown + L" - ";
  const On on = OnOf(held);
  // The trailing blank belongs to the half, so that the text joins to "while" or "for" with one
  // blank whether or not a half is named.
  const std::wstring half = on == On::kBoth    ? L""
                            : on == On::kMains ? L"on mains "
                                               : L"on battery ";
  // With no action slots held, only keeping the machine awake is left to tell. SlotsNamed gets
  // `held` itself, so `half` is not added in that branch.
  text += held.Slots().Empty() ? L"buttonlid keeps the machine awake " + half
          : What::Of(held).Actions() == What::All().Actions()
              ? L"buttonlid holds the power button, lid and sleep button " + half
              : L"buttonlid holds " + SlotsNamed(held, Naming::kFull) + L" ";
  // A command's program wins over a pid; with neither, the hold is told as lasting for a time.
  if (!program.empty()) return text + L"while this runs: " + program;
  if (pid != 0) {
    return text + Format(L"while process %u runs", pid) +
           (waitedPath.empty() ? L"" : L": " + waitedPath);
  }
  return text + L"for a time";
}

// Call it only for a join that failed, as it reads the error without testing for one.
std::wstring JoinFailedText(const JoinResult& joined, HeldSlots what) {
  const HoldError& error = joined.status.error();
  switch (error.failure) {
    case HoldFailure::kTooManyHolders:
      return L"too many runs hold the actions at once; nothing was changed";
    case HoldFailure::kTooManySchemes:
      return L"too many power schemes are held at once; nothing was changed";
    case HoldFailure::kTooLarge:
      return TooLargeText(joined.before);
    case HoldFailure::kZero:
      // Does not claim that nothing was changed, since some writes may have been made: it passes
      // on both the status of the failed 0 and that of the put-back. `alone` is tested before
      // `partly`, and neither means that other runs hold it all.
      return ZeroFailedText(error.status, joined.putBackStatus, joined.before,
                            joined.alone    ? ZeroedBy::kThisAlone
                            : joined.partly ? ZeroedBy::kOthersPartly
                                            : ZeroedBy::kOthersToo,
                            what, joined.shared);
    case HoldFailure::kLockNotOurs:
      return L"the lock that runs share is taken by something that is not buttonlid's; nothing "
             L"was changed";
    case HoldFailure::kNewerRecord:
      return std::wstring(kNewerRecordWords) +
             L", and does not join its hold; run the newer buttonlid; nothing was changed";
    case HoldFailure::kUnreadable:
      return L"the record of the hold cannot be read (another buttonlid's, or damaged), so what "
             L"an orphaned hold holds is not known; buttonlid recover removes it; nothing was "
             L"changed";
    // These share the general wording below. They are listed rather than left to a default, so
    // that a compiler can warn when a new HoldFailure has no case.
    case HoldFailure::kLock:
    case HoldFailure::kRecordRead:
    case HoldFailure::kRecordWrite:
    case HoldFailure::kRead:
    case HoldFailure::kPutBack:
      break;
  }
  return HoldFailureText(error, L"nothing was changed");
}

// The indent is added only in printing; the returned lines carry neither it nor the headline.
std::vector<std::wstring> ReportSetAside(const HoldRecord& found) {
  PrintError(
      L"buttonlid: the record of the hold could not be read and was removed; nothing was written "
      L"from it; its bytes are kept as HoldDamaged until buttonlid recover removes them\n");
  std::vector<std::wstring> lines = WhatItHeld(Salvage(found));
  for (const std::wstring& line : lines) PrintError(L"  %ls\n", line.c_str());
  return lines;
}

// Silent on success: only a task that is not registered gets a line.
void ReportStartupTask(const TaskResult& task) {
  if (task.outcome == TaskOutcome::kRegistered) return;
  PrintError(L"buttonlid: no start-up task (%ls): a power loss leaves them held\n",
             WhyNoStartupTask(task).c_str());
}

void ReportHeld(const ActionValues& before, What what, On on, const std::wstring& until,
                const std::optional<TaskResult>& task) {
  // Empty for a hold of idle alone, which then has no earlier action values to tell.
  const SlotSet slots = HoldsOf(what, on).Slots();
  std::wstring text = HeldWords(what, until, Naming::kShort, on);
  if (!slots.Empty()) {
    text += (OneAction(what) ? L"; it was " : L"; they were ") + ValuesText(before, slots);
  }
  // The code writes all six: given only where the hold holds all six, so that it never writes
  // back an action that this run did not hold, and someone may have set since.
  if (slots == SlotSet::All()) {
    text += Format(L" (settings code %08X)", static_cast<unsigned>(SettingsCodeOf(before)));
  }
  PrintError(L"buttonlid: %ls\n", text.c_str());
  // Printed after the held line; no value means that there is nothing to say of a task.
  if (task) ReportStartupTask(*task);
}

// A taken name is told without its status. Status 0 is Win32's success, so it gets plain words
// rather than the platform's text for it.
std::wstring OutsideJobText(OutsideJob outside, std::uint32_t status) {
  return outside == OutsideJob::kNameTaken
             ? L"the name of its job was taken first by something that is not buttonlid's"
         : status == 0 ? L"could not put the command in its job"
                       : CouldNotText(L"put the command in its job", status);
}

void ReportOutsideJob(const std::wstring& why) {
  PrintError(
      L"buttonlid: %ls; the hold lasts while this run runs, and should it be ended, the actions "
      L"come back while the command may work on\n",
      why.c_str());
}

// `slot` indexes kActions unchecked, so it must be one of the six.
void ReportSetMeanwhile(int slot, std::uint32_t value, bool command) {
  PrintError(L"buttonlid: %ls was set to %u (%ls) while the %ls; it keeps that value\n",
             kActions[slot].words, value, ValueMeaning(value).c_str(),
             command ? L"command runs" : L"hold lasts");
}

// Compares nothing: the caller has already found the charge at or below the floor.
std::wstring AtTheFloorText(std::uint32_t percent, std::uint32_t floor) {
  return Format(L"the battery has %u%% left, at or below this run's floor of %u%%", percent, floor);
}

void ReportBelowFloorAtStart(std::uint32_t percent, std::uint32_t floor, bool command) {
  PrintError(
      L"buttonlid: %ls: this run holds nothing until the machine is on mains or above it; "
      L"%ls\n",
      AtTheFloorText(percent, floor).c_str(),
      command ? L"the command runs" : L"it waits all the same");
}

// Says that the actions are back, so it belongs after the put-back, not before. "Alone" matters:
// an action that another run also holds stays held.
void ReportLetGoAtFloor(std::uint32_t percent, std::uint32_t floor, bool command) {
  PrintError(
      L"buttonlid: %ls: this run holds nothing until the machine is on mains or above it, "
      L"and what it alone held is back; %ls\n",
      AtTheFloorText(percent, floor).c_str(),
      command ? L"the command goes on" : L"it waits all the same");
}

void ReportTakenAgain(const PowerSupply& supply, std::uint32_t floor, bool held) {
  const wchar_t* holds = held ? L"this run holds again" : L"this run holds now";
  // Mains comes first, whatever the charge. The test for an unknown charge must precede the last
  // branch, which dereferences `percent`; only that branch tells the floor.
  if (supply.onMains) {
    PrintError(L"buttonlid: the machine is on mains%ls: %ls\n", held ? L" again" : L"", holds);
  } else if (!supply.percent) {
    PrintError(L"buttonlid: the battery's charge cannot be counted: %ls\n", holds);
  } else {
    PrintError(L"buttonlid: the battery has %u%% left, above this run's floor of %u%%: %ls\n",
               *supply.percent, floor, holds);
  }
}

std::wstring NotWholeText(const std::wstring& why, bool command, const wchar_t* state) {
  std::wstring text = L"the hold cannot be whole (--strict): " + why;
  if (command) text += L"; the command was not started";
  // A null `state` must be skipped, as no string can be made from it. The joint depends on the
  // clause before: "; the command was not started, and STATE" with a command, "; STATE" without.
  if (state != nullptr) text += (command ? L", and " : L"; ") + std::wstring(state);
  return text;
}
