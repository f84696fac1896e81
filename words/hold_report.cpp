/*
 * Turns what the hold code reports (errors, salvaged records, refused values, the start-up task's
 * result) into sentences. An error passes through a chain: CouldNot picks the words for the
 * failure, HoldErrorText joins them with the status, HoldFailureText adds the consequence, and
 * PrintHoldFailure prints the whole. The notices print and let the caller go on, while the
 * functions that return text leave the printing to it. Nothing is kept between calls, so they can
 * come in any order.
 */
#include "hold_report.h"

#include "console.h"
#include "report.h"
#include "settings_code.h"
#include "what_words.h"

namespace {

constexpr std::uint32_t kWaitTimeout = 258;  // WAIT_TIMEOUT

struct FailureWords {
  HoldFailure failure;
  const wchar_t* couldNot;
};

// The failures that come with a platform status; the others are refusals of their own.
constexpr FailureWords kFailureWords[] = {
    {HoldFailure::kLock, L"have the lock that runs share"},
    {HoldFailure::kLockNotOurs,
     L"have the lock that runs share, whose name something that is not buttonlid's has taken"},
    {HoldFailure::kRecordRead, L"read the record of the hold"},
    {HoldFailure::kRecordWrite, L"write the record of the hold"},
    {HoldFailure::kRead, kReadTheActions},
    {HoldFailure::kZero, kZeroTheActions},
    {HoldFailure::kPutBack, kPutTheActionsBack},
};

// Returns the words that follow "could not ". A failure without a row in the table gets the
// general words at the end, so a new HoldFailure still makes a whole sentence before it has a row
// of its own.
const wchar_t* CouldNot(HoldFailure failure) {
  for (const FailureWords& words : kFailureWords) {
    if (words.failure == failure) return words.couldNot;
  }
  return L"hold the actions";
}

// Both tests are needed: status 258 from another step is not about the lock, and a lock that
// failed with another status was not waited for in vain. Those two keep the ordinary words.
bool HeldTooLong(const HoldError& error) {
  return error.failure == HoldFailure::kLock && error.status == kWaitTimeout;
}

// Why the exe cannot be trusted to run as SYSTEM, in words that name the file or folder to fix.
std::wstring WhoCanChange(const TaskResult& task) {
  // These point into `task`, which outlives every use of them here; Format takes plain pointers
  // for %ls.
  const Changer& changer = task.changeable.changer;
  const wchar_t* object = task.changeable.object.c_str();
  const wchar_t* sid = changer.sid.c_str();
  switch (changer.why) {
    case Changer::Why::kOwner:
      return Format(L"%ls owns %ls", sid, object);
    case Changer::Why::kGranted:
      // Without a SID there is nobody to name, so the sentence is about the access entry instead
      // of starting with a blank.
      return changer.sid.empty() ? Format(L"an access entry of a kind not read is on %ls", object)
                                 : Format(L"%ls may change %ls", sid, object);
    case Changer::Why::kNoDacl:
      return Format(L"%ls has no access list: anyone may change it", object);
    case Changer::Why::kLink:
      return Format(L"%ls is a link or junction", object);
    case Changer::Why::kUnreadable:
    case Changer::Why::kNobody:
      break;
  }
  return Format(L"the security of %ls cannot be read", object);
}

}  // namespace

std::wstring HoldErrorText(const HoldError& error) {
  if (HeldTooLong(error)) {
    // The platform's words ("The wait operation timed out.") do not say who holds it.
    return Format(
        L"could not have the lock that runs share: another buttonlid held it for all of the %u s "
        L"that this one waited (%ls)",
        static_cast<unsigned>(kLockWaitMs / 1000), StatusNumber(error.status).c_str());
  }
  // With kRecordRead and status 5 this gives "could not read the record of the hold", the system's
  // words for 5, then "(status 5)".
  return CouldNotText(CouldNot(error.failure), error.status);
}

// An empty consequence brings no "; " with it, so the text never ends in a loose separator. The
// advice to try again comes last, and only after a wait for the lock that ran out, since only
// there does waiting longer help.
std::wstring HoldFailureText(const HoldError& error, const std::wstring& consequence) {
  return HoldErrorText(error) + (consequence.empty() ? L"" : L"; ") + consequence +
         (HeldTooLong(error) ? L"; try again once that buttonlid is done" : L"");
}

int PrintHoldFailure(const HoldError& error, const std::wstring& consequence) {
  return PrintFailure(HoldFailureText(error, consequence));
}

// Uses HoldErrorText rather than HoldFailureText, so the advice to try again is left out: the verb
// carries on, and `soWhat` says what that means for its own result.
void NoticeHoldNotLooked(const HoldError& error, const wchar_t* soWhat) {
  PrintError(L"buttonlid: %ls, so whether a buttonlid run holds the actions is not known; %ls\n",
             HoldErrorText(error).c_str(), soWhat);
}

void NoticeUnreadableRecord() {
  PrintError(
      L"buttonlid: the record of the hold cannot be read (another buttonlid's, or damaged): "
      L"nothing in it can be trusted; the next run removes it and keeps its bytes as HoldDamaged, "
      L"and buttonlid recover removes it\n");
}

// What could be made out of a record that was removed, one line each, so that it can be put back
// by hand.
std::vector<std::wstring> WhatItHeld(const Salvaged& made) {
  std::vector<std::wstring> lines;
  // Makes sure that the result has at least one line. Both loops below then have nothing to go
  // through.
  if (made.commands.empty() && made.schemes.empty()) {
    lines.push_back(L"nothing in it could be made out");
  }
  for (const std::u16string& command : made.commands) {
    // The command comes out of a damaged or foreign record, so it is escaped: a line break in it
    // shows as \x0a and cannot split the one line that each finding gets.
    lines.push_back(L"it named a run of: " + ShownSafely(FieldText(command.c_str())));
  }
  for (const HeldScheme& held : made.schemes) {
    // A code restores all six: given only where the record says that all six were taken, so that
    // following it never sets an action that the hold did not hold.
    const What taken = What::Of(held.taken).Actions();
    const std::wstring scheme = SchemeIdText(held.scheme);
    // Only the values of the actions taken are listed, so a value that the record holds for an
    // action that was not taken is never offered as one to put back.
    const std::wstring values = ValuesText(held.saved, taken.Slots());
    if (taken.Slots().Empty()) {
      lines.push_back(L"it held scheme " + scheme + L", and none of its actions");
    } else if (taken.Slots() != SlotSet::All()) {
      lines.push_back(Format(L"it held %ls in scheme %ls, whose values were %ls",
                             ActionsNamed(taken, Naming::kFull).c_str(), scheme.c_str(),
                             values.c_str()));
    } else if (FitsSettingsCode(held.saved)) {
      // A settings code has no room for a value above 15, so the fit is tested before the code is
      // made. With a 16 among the six, the last branch gives the values alone and no command.
      lines.push_back(Format(
          L"it held scheme %ls, whose actions were %ls: buttonlid restore %08X puts them "
          L"back while that scheme is active",
          scheme.c_str(), values.c_str(), static_cast<unsigned>(SettingsCodeOf(held.saved))));
    } else {
      lines.push_back(
          Format(L"it held scheme %ls, whose actions were %ls", scheme.c_str(), values.c_str()));
    }
  }
  return lines;
}

void NoticeRefusedValues(const std::vector<RefusedValue>& refused) {
  for (const RefusedValue& value : refused) {
    // The sleep timeout is told apart first: its value is in seconds, it is left at "never" rather
    // than at "do nothing", and kActions is looked up below only for the other slots.
    if (value.slot == kSleepAfterSlot) {
      PrintError(
          L"buttonlid: the battery's sleep timeout in scheme %ls could not be set back to %u s "
          L"(%ls), which Windows refused; the record no longer holds it, and it stays at "
          L"never until it is set\n",
          SchemeIdText(value.scheme).c_str(), static_cast<unsigned>(value.value),
          StatusNumber(value.status).c_str());
      continue;
    }
    PrintError(
        L"buttonlid: %ls in scheme %ls could not be set back to %u (%ls), which Windows "
        L"refused; the record no longer holds it, and it does nothing until it is set\n",
        kActions[value.slot].words, SchemeIdText(value.scheme).c_str(),
        static_cast<unsigned>(value.value), StatusNumber(value.status).c_str());
  }
}

// Each outcome but kRegistered returns its reason from inside the switch; kRegistered falls out to
// the empty text at the end, which callers can test for.
std::wstring WhyNoStartupTask(const TaskResult& task) {
  switch (task.outcome) {
    case TaskOutcome::kRegistered:
      break;
    case TaskOutcome::kNotProtected:
      return L"not under Program Files";
    case TaskOutcome::kChangeable:
      return WhoCanChange(task);
    case TaskOutcome::kFailed: {
      const std::wstring text = StatusText(task.status, nullptr);
      // The number comes first here, the other way round from CouldNotText: "status 5: " and the
      // system's words, or "status 5" alone where the system has none.
      return StatusNumber(task.status) + (text.empty() ? L"" : L": ") + text;
    }
  }
  return L"";
}
