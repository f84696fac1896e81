#include "leave_outcomes.h"

#include <cstdio>

#include "console.h"
#include "hold_report.h"
#include "report.h"
#include "what_words.h"

namespace {

// What came back: what the held schemes took, of them all; where none could be read, what this
// run held.
HeldSlots CameBack(const std::vector<HeldScheme>& cameBack, HeldSlots held) {
  if (cameBack.empty()) return held;
  HeldSlots came;
  for (const HeldScheme& scheme : cameBack) came = came.With(scheme.taken);
  return came;
}

// What each held scheme reads after the put-back, for the line that says they are back: the values
// of the actions that it took, alone for one scheme, each scheme's with its name for more; where
// none could be read, the values from before of what this run held.
std::wstring BackText(const std::vector<HeldScheme>& cameBack, const ActionValues& before,
                      HeldSlots held) {
  if (cameBack.empty()) return ValuesText(before, held.Slots());
  std::vector<const HeldScheme*> schemes;
  for (const HeldScheme& scheme : cameBack) {
    if (!scheme.taken.Slots().Empty()) schemes.push_back(&scheme);
  }
  const auto values = [](const HeldScheme& scheme) {
    return ValuesText(scheme.saved, scheme.taken.Slots());
  };
  if (schemes.size() == 1) return values(*schemes[0]);
  std::wstring text;
  for (const HeldScheme* scheme : schemes) {
    text += (text.empty() ? L"" : L"; ") + values(*scheme) + L" in " +
            SchemeTitle(scheme->scheme, SchemeName(scheme->scheme));
  }
  return text;
}

// The line of a leave beside other runs that put back what none of them holds: what came back,
// and what of this run's another still holds.
std::wstring BackBesideOthersLine(const LeaveWords& leave, const RunOptions& options, Ended ended) {
  const HeldSlots came = CameBack(leave.left.cameBack, leave.held);
  // The slots of this run's that came back into no scheme: another run holds them.
  const HeldSlots still = leave.held.Without(came).Without(HeldSlots::Idle());
  std::wstring text = L"buttonlid: ";
  if (ended == Ended::kAtTheDeadline) text += TimeUpText(options) + L"; ";
  text += BackWordsOf(came, Naming::kShort);
  if (!came.Slots().Empty())
    text += L": " + BackText(leave.left.cameBack, leave.before, leave.held);
  if (!still.Empty()) {
    text += L"; another buttonlid run still holds " + SlotsNamed(still, Naming::kShort) +
            (OneAction(What::Of(still)) ? L"; it comes back when it ends"
                                        : L"; they come back when it ends");
  }
  return text;
}

// The words of each failure.

std::wstring PutBackFailedOfGone(const LeaveWords& leave) {
  return FailureText(kPutTheActionsBack, leave.left.status.error().status,
                     L"the record of the hold had gone while the command ran; they were " +
                         ValuesText(leave.before, leave.held.Slots()) + L": " +
                         WayBack(leave.before, leave.held));
}

std::wstring NotWrittenAgain(const LeaveWords& leave) {
  return HoldFailureText(leave.left.status.error(),
                         L"the record of the hold had gone while the command ran, and could not "
                         L"be written again for the runs that still hold");
}

std::wstring NoLongerReadable(const LeaveWords& leave) {
  return L"could not put the actions back: the record of the hold cannot be read any more; "
         L"buttonlid recover removes it, and " +
         WayBack(leave.before, leave.held);
}

// The record that this run joined went, and a later buttonlid made its own, which this one may
// not change: what this run held is the newer one's to keep or put back, and may be its zeros.
std::wstring RecordOfANewerButtonlid(const LeaveWords& leave) {
  return L"could not put the actions back: " + std::wstring(kNewerRecordWords) +
         L"; once its runs have ended, " + WayBack(leave.before, leave.held);
}

// A record that holds nothing is removed by the next buttonlid.
std::wstring RecordStays(const LeaveWords& leave) {
  return HoldFailureText(leave.left.status.error(), L"the actions are back all the same");
}

std::wstring RecordStaysToRecover(const LeaveWords& leave) {
  return HoldFailureText(leave.left.status.error(),
                         L"the record stays; put them back with: buttonlid recover");
}

// What standard error says besides a failure.

void SayGonePutBack(const LeaveWords&, const RunOptions&, Ended) {
  // Not quiet: the record was taken away from under the run, which someone should hear of.
  PrintError(
      L"buttonlid: the record of the hold had gone while the command ran; this run put back what "
      L"it held\n");
}

void SayGoneWrittenAgain(const LeaveWords& leave, const RunOptions& options, Ended ended) {
  PrintError(
      L"buttonlid: the record of the hold had gone while the command ran; it was written again "
      L"for the runs that still hold, which put the actions back when they end\n");
  // What none of them holds came back with this run's leave.
  if (!options.quiet && !leave.left.cameBack.empty()) {
    PrintError(L"%ls\n", BackBesideOthersLine(leave, options, ended).c_str());
  }
}

void SayBack(const LeaveWords& leave, const RunOptions& options, Ended ended) {
  if (options.quiet) return;
  const HeldSlots came = CameBack(leave.left.cameBack, leave.held);
  const std::wstring values =
      came.Slots().Empty() ? L"" : L": " + BackText(leave.left.cameBack, leave.before, leave.held);
  if (ended == Ended::kAtTheDeadline) {
    PrintError(L"buttonlid: %ls: %ls while the command goes on%ls\n", TimeUpText(options).c_str(),
               BackWordsOf(came, Naming::kShort).c_str(), values.c_str());
  } else {
    PrintError(L"buttonlid: %ls%ls\n", BackWordsOf(came, Naming::kShort).c_str(), values.c_str());
  }
}

void SayBackBesideOthers(const LeaveWords& leave, const RunOptions& options, Ended ended) {
  if (!options.quiet) PrintError(L"%ls\n", BackBesideOthersLine(leave, options, ended).c_str());
}

void SayOthersHold(const LeaveWords&, const RunOptions& options, Ended ended) {
  if (options.quiet) return;
  const std::wstring timeUp = ended == Ended::kAtTheDeadline ? TimeUpText(options) + L"; " : L"";
  const What what = options.what;
  if (what.Slots().Empty()) {
    PrintError(L"buttonlid: %ls%ls\n", timeUp.c_str(), BackWords(what, Naming::kShort).c_str());
    return;
  }
  PrintError(L"buttonlid: %lsanother buttonlid run still holds %ls; %ls back when it ends\n",
             timeUp.c_str(), SlotsNamed(HoldsOf(what, options.on), Naming::kShort).c_str(),
             OneAction(what) ? L"it comes" : L"they come");
}

// The events.

struct LeaveTrail {
  const Holder& run;
  PutBackBy by;
  const std::vector<HeldScheme>& cameBack;
  const std::wstring& failure;
  const LeaveCause& cause;
};

void TrailBack(const LeaveTrail& trail) {
  TrailPutBack(trail.by, &trail.run, trail.cameBack, &trail.cause);
}

// The actions are back, and the record that stays is a failure all the same.
void TrailBackAndFailure(const LeaveTrail& trail) {
  TrailBack(trail);
  TrailRunFailed(trail.run, trail.failure);
}

// What none of the runs that still hold holds came back with this leave.
void TrailBackOrLeft(const LeaveTrail& trail) {
  if (trail.cameBack.empty()) {
    TrailLeft(trail.run, trail.cause);
  } else {
    TrailBack(trail);
  }
}

void TrailLeftBesideOthers(const LeaveTrail& trail) { TrailLeft(trail.run, trail.cause); }

void TrailTheFailure(const LeaveTrail& trail) {
  TrailLeaveFailed(trail.run, trail.failure, trail.cause);
}

// One outcome: its failure's words (none where it is no failure), what standard error says besides
// (nothing where none), its events, and run's exit code: none for the command's own, or run's own
// where the outcome fails the run. A run fails where the actions are neither back nor held by
// another run that puts them back.
struct LeaveRow {
  LeaveOutcome outcome;
  std::wstring (*failure)(const LeaveWords&);
  void (*say)(const LeaveWords&, const RunOptions&, Ended);
  void (*trail)(const LeaveTrail&);
  std::optional<int> exitCode;
};

using O = LeaveOutcome;
constexpr std::nullopt_t kTheCommands = std::nullopt;
constexpr LeaveRow kLeaveRows[] = {
    {O::kNotBegun, RecordStaysToRecover, nullptr, TrailTheFailure, kExitNotAllPutBack},
    {O::kOthersHold, nullptr, SayOthersHold, TrailLeftBesideOthers, kTheCommands},
    {O::kBackOthersHold, nullptr, SayBackBesideOthers, TrailBack, kTheCommands},
    {O::kBack, nullptr, SayBack, TrailBack, kTheCommands},
    {O::kBackRecordStays, RecordStays, SayBack, TrailBackAndFailure, kTheCommands},
    {O::kGonePutBack, nullptr, SayGonePutBack, TrailBack, kTheCommands},
    {O::kGoneWrittenAgain, nullptr, SayGoneWrittenAgain, TrailBackOrLeft, kTheCommands},
    {O::kGoneNotWrittenAgain, NotWrittenAgain, nullptr, TrailTheFailure, kExitNotAllPutBack},
    {O::kGonePutBackFailed, PutBackFailedOfGone, nullptr, TrailTheFailure, kExitNotAllPutBack},
    {O::kUnreadable, NoLongerReadable, nullptr, TrailTheFailure, kExitNotAllPutBack},
    {O::kNewerRecord, RecordOfANewerButtonlid, nullptr, TrailTheFailure, kExitNotAllPutBack},
    {O::kFailed, RecordStaysToRecover, nullptr, TrailTheFailure, kExitNotAllPutBack},
};

const LeaveRow& RowOf(LeaveOutcome outcome) {
  for (const LeaveRow& row : kLeaveRows) {
    if (row.outcome == outcome) return row;
  }
  // Every outcome has its row; one without is a failure, never a success in silence.
  return kLeaveRows[0];
}

}  // namespace

std::wstring TimeUpText(const RunOptions& options) {
  if (!options.until.empty()) return L"the time given with --until is up";
  return options.forByPolicy ? L"the time that the policy MaxHoldMinutes allows is up"
                             : L"the time given with --for is up";
}

std::wstring LeaveFailureText(LeaveOutcome outcome, const LeaveWords& leave) {
  const LeaveRow& row = RowOf(outcome);
  return row.failure == nullptr ? L"" : row.failure(leave);
}

bool FailsTheRun(LeaveOutcome outcome) { return RowOf(outcome).exitCode.has_value(); }

int RunExitCode(LeaveOutcome outcome, int workExitCode) {
  return RowOf(outcome).exitCode.value_or(workExitCode);
}

void ReportLeft(LeaveOutcome outcome, const LeaveWords& leave, const RunOptions& options,
                Ended ended, const std::wstring& failure) {
  NoticeRefusedValues(leave.left.refused);
  if (!failure.empty()) PrintFailure(failure);
  const LeaveRow& row = RowOf(outcome);
  if (row.say != nullptr) row.say(leave, options, ended);
}

void TrailLeave(LeaveOutcome outcome, const Holder& run, bool adopted,
                const std::vector<HeldScheme>& cameBack, const std::wstring& failure,
                const LeaveCause& cause) {
  RowOf(outcome).trail(
      {run, adopted ? PutBackBy::kAnAdoptingRun : PutBackBy::kTheRun, cameBack, failure, cause});
}
