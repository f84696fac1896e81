/*
 * Writes the life of a hold to the event log: taken, joined and left, changed meanwhile, put back
 * or failed. Each Trail function builds its sentences from the record's entries and passes them to
 * WriteEvent with a fixed type and event number. RunOf names a run in the same words throughout,
 * so that the events of one run can be matched by its process number. Nothing is returned, so a
 * caller does not learn here whether an event was written.
 */
#include "trail.h"

#include "console.h"
#include "event_log.h"
#include "power_policy.h"
#include "report.h"

namespace {

// The user, command and reason reach an event only through here, so none of them skips
// ShownSafely.
std::wstring Text(const char16_t* field) { return ShownSafely(FieldText(field)); }

std::wstring SchemeTitle(const SchemeId& scheme) { return SchemeTitle(scheme, SchemeName(scheme)); }

// What the run holds for: its command, the process that it waits for, or a time.
std::wstring HoldsFor(const Holder& run) {
  // A waiting run may have a command as well, which then follows the process number; without a
  // process, an empty command means a hold for a time.
  const std::wstring command = Text(run.command);
  std::wstring text = run.waitedFor != 0 ? Format(L"waits for process %u%ls%ls", run.waitedFor,
                                                  command.empty() ? L"" : L": ", command.c_str())
                      : command.empty()  ? std::wstring(L"holds for a time")
                                         : L"command: " + command;
  const std::wstring reason = Text(run.reason);
  if (!reason.empty()) text += L"; reason: " + reason;
  return text;
}

// Finds the scheme that the member followed among those it holds. The pointer is into
// member.schemes and lasts only as long as the member does; it is null when no scheme was followed
// or the followed one is not held.
const HeldScheme* Followed(const HoldMember& member) {
  for (const HeldScheme& held : member.schemes) {
    if (member.followed && held.scheme == *member.followed) return &held;
  }
  return nullptr;
}

}  // namespace

std::wstring RunOf(const Holder& run) {
  const std::wstring user = Text(run.user);
  return Format(L"the run of process %u (%ls, session %u)", run.process.processId,
                user.empty() ? L"an unknown user" : user.c_str(), run.session);
}

// until is a phrase that completes "do nothing", so it needs neither a leading space nor a full
// stop. Without a followed scheme the event still says who holds, but not what the values were.
void TrailHeld(const HoldMember& member, const std::wstring& until) {
  const HeldScheme* held = Followed(member);
  std::wstring text = L"The power button, the lid and the sleep button do nothing " + until +
                      L", held by " + RunOf(member.entry) + L", which " + HoldsFor(member.entry) +
                      L".";
  if (held != nullptr) {
    text +=
        L" In " + SchemeTitle(held->scheme) + L" they were: " + LabelledValues(held->saved) + L".";
  }
  WriteEvent(EventType::kInformation, kEventHeld, text);
  // A saved timeout of 0 means that the hold did not take one, so the second event is left out.
  if (held != nullptr && held->sleepAfter != 0) {
    WriteEvent(
        EventType::kInformation, kEventSleepHeld,
        Format(L"The battery's sleep timeout of %ls is held at never for %ls, as this "
               L"machine has Modern Standby; it was %u s.",
               SchemeTitle(held->scheme).c_str(), RunOf(member.entry).c_str(), held->sleepAfter));
  }
}

// run may be null only for recover and the start-up task. The two cases of a run dereference it
// without a test, so their caller must pass one.
void TrailPutBack(PutBackBy by, const Holder* run, const std::vector<HeldScheme>& cameBack) {
  std::wstring who;
  switch (by) {
    case PutBackBy::kTheRun:
      who = RunOf(*run);
      break;
    case PutBackBy::kAnAdoptingRun:
      who = RunOf(*run) + L", which had adopted a hold that runs that ended left";
      break;
    case PutBackBy::kRecover:
      who = L"buttonlid recover";
      break;
    case PutBackBy::kTheStartupTask:
      who = L"the start-up task, after a start of Windows";
      break;
  }
  std::wstring text =
      L"The power button, the lid and the sleep button are back, put back by " + who + L".";
  // Adds one sentence for each scheme, the timeout only where one was saved: a sleepAfter of 600
  // adds "; sleep after 600 s on battery". An empty list leaves just the sentence that says who
  // did it.
  for (const HeldScheme& held : cameBack) {
    text += L" In " + SchemeTitle(held.scheme) + L": " + LabelledValues(held.saved);
    if (held.sleepAfter != 0) text += Format(L"; sleep after %u s on battery", held.sleepAfter);
    text += L".";
  }
  WriteEvent(EventType::kInformation, kEventPutBack, text);
}

void TrailLeft(const Holder& run) {
  WriteEvent(EventType::kInformation, kEventLeft,
             L"The hold of the power button, the lid and the sleep button was left by " +
                 RunOf(run) +
                 L"; another buttonlid run still holds them and puts them back when it ends.");
}

void TrailSetMeanwhile(const Holder& run, int slot, std::uint32_t value) {
  WriteEvent(EventType::kWarning, kEventSetMeanwhile,
             Format(L"While %ls held the actions, %ls was set to %u (%ls); it keeps that value.",
                    RunOf(run).c_str(), kActions[slot].words, value, ValueMeaning(value).c_str()));
}

void TrailOutsideJob(const Holder& run, const std::wstring& why) {
  WriteEvent(EventType::kWarning, kEventOutsideJob,
             RunOf(run) + L" holds while it runs only: " + why +
                 L". Should it be ended, the actions come back while its command may work on.");
}

void TrailPolicies() {
  const SlotValues policy = ReadPolicyValues();
  // One event for each action that a policy sets. A policy of 0 is what the hold itself would
  // write, so only other values get the ending that the action still happens.
  policy.slots.ForEach([&](int slot) {
    const std::uint32_t value = policy.values[slot];
    WriteEvent(EventType::kWarning, kEventPolicy,
               Format(L"A policy sets %ls to %u (%ls); Windows follows the policy rather than the "
                      L"scheme%ls.",
                      kActions[slot].words, value, ValueMeaning(value).c_str(),
                      value == 0 ? L"" : L", so that action still happens"));
  });
}

void TrailFailure(const std::wstring& who, const std::wstring& text) {
  WriteEvent(EventType::kError, kEventFailed, who + L": " + text);
}

void TrailRecordRemoved() {
  WriteEvent(EventType::kWarning, kEventRecordGone,
             L"buttonlid recover removed a record of the hold that could not be read (another "
             L"buttonlid's, or damaged); nothing was written from it.");
}
