#include "events.h"

#include <algorithm>
#include <string_view>

#include "ascii_case.h"
#include "console.h"
#include "event_log.h"
#include "hold_platform.h"
#include "power_policy.h"
#include "report.h"
#include "utf16.h"
#include "what_words.h"

namespace {

std::wstring Text(const char16_t* field) { return ShownSafely(FieldText(field)); }

std::wstring SchemeTitle(const SchemeId& scheme) { return SchemeTitle(scheme, SchemeName(scheme)); }

// An event's strings: a first line that says what happened, then its id's fields in their order
// (event_log.h), each empty until it is given. Every value is shown safely, so that no command,
// reason or scheme name can break a line and read as another field; a field given again (each
// scheme that came back, each line made out of a record) holds every value, joined by " | ".
class EventText {
 public:
  EventText(std::uint16_t id, const std::wstring& what) : id_(id), strings_(EventStringCount(id)) {
    strings_[0] = what;
  }
  EventText& Field(const wchar_t* name, const std::wstring& value) {
    std::wstring& field = strings_[At(name)];
    field += (field.empty() ? L"" : L" | ") + ShownSafely(value);
    return *this;
  }
  std::uint16_t id() const { return id_; }
  const std::vector<std::wstring>& strings() const { return strings_; }

 private:
  // The string of field `name`. A name that the id's row lacks gets a string after the rest, so
  // that the event's count of strings no longer matches its row, which the tests see.
  std::size_t At(const wchar_t* name) {
    const EventKind* kind = EventKindOf(id_);
    for (std::size_t at = 1; kind != nullptr && at < EventStringCount(id_); ++at) {
      if (std::wstring_view(kind->fields[at - 1]) == name) return at;
    }
    strings_.emplace_back();
    return strings_.size() - 1;
  }

  std::uint16_t id_;
  std::vector<std::wstring> strings_;
};

// Writes the event, of its id's type, cut to what the event log takes: an event too long is not
// written at all.
void Write(const EventText& event) {
  WriteEvent(EventTypeOf(event.id()), event.id(), FitForEvent(event.strings()));
}

// One string cut to `most` characters, keeping its start and saying how long it was.
std::wstring CutTo(const std::wstring& text, std::size_t most) {
  const std::wstring cut =
      Format(L" ... (cut short: %u characters in all)", static_cast<unsigned>(text.size()));
  return text.substr(0, WholeCharacters(text, most - cut.size())) + cut;
}

// The run's own fields: who it is, and what it holds for.
void RunFields(const Holder& run, EventText& event) {
  event.Field(L"run", RunOf(run));
  const std::wstring command = FieldText(run.command);
  if (run.waitedFor != 0) {
    event.Field(L"waits for", Format(L"process %u", run.waitedFor));
    if (!command.empty()) event.Field(L"process", command);
  } else if (!command.empty()) {
    event.Field(L"command",
                command + ((run.flags & kHolderCommandCut) != 0 ? L" ... (cut short)" : L""));
  }
  const std::wstring reason = FieldText(run.reason);
  if (!reason.empty()) event.Field(L"reason", reason);
}

// Why the run left, its command's exit code, and the reason it was given.
void LeaveFields(const Holder& run, const LeaveCause& cause, EventText& event) {
  const wchar_t* why = L"";
  switch (cause.why) {
    case HoldEnded::kCommandEnded:
      why = L"the command ended, and all that it started";
      break;
    case HoldEnded::kNotStarted:
      why = L"the command could not be started";
      break;
    case HoldEnded::kProcessEnded:
      why = L"the process that it waited for ended";
      break;
    case HoldEnded::kTimeUp:
      why = L"the time given with --for was up";
      break;
    case HoldEnded::kPolicyTimeUp:
      why = L"the time that the policy MaxHoldMinutes allows was up";
      break;
    case HoldEnded::kTimeCame:
      why = L"the time given with --until came";
      break;
    case HoldEnded::kInterrupted:
      why = L"Ctrl+C or Ctrl+Break";
      break;
    case HoldEnded::kConsoleClosed:
      why = L"its console was closed";
      break;
    case HoldEnded::kSessionEnded:
      why = L"the session ended (a logoff or a shutdown)";
      break;
    case HoldEnded::kBatteryFloor:
      why = L"the battery was at its floor or below";
      break;
  }
  event.Field(L"ended", why);
  if (cause.exitCode) event.Field(L"exit code", ExitCodeText(*cause.exitCode));
  const std::wstring reason = FieldText(run.reason);
  if (!reason.empty()) event.Field(L"reason", reason);
}

// Words as the first of a sentence.
std::wstring Sentence(std::wstring words) {
  if (!words.empty()) words[0] = AsciiUpper(words[0]);
  return words + L".";
}

// "20%", the floor of a run that has one; empty where it has none, as a field without a value.
std::wstring FloorText(const Holder& run) {
  return run.batteryFloor == 0 ? L"" : Format(L"%u%%", run.batteryFloor);
}

// "on battery, 15% left": where the power comes from, and the charge where it can be counted.
std::wstring PowerText(const PowerSupply& supply) {
  if (supply.onMains) return L"on mains";
  if (!supply.percent) return L"on battery, the charge not known";
  return Format(L"on battery, %u%% left", *supply.percent);
}

// "on battery with 15% left (its floor 20%)": the power of a first line of event 108.
std::wstring FloorWords(const PowerSupply& supply, const Holder& run) {
  if (supply.onMains || !supply.percent) return PowerText(supply);
  return Format(L"on battery with %u%% left (its floor %u%%)", *supply.percent, run.batteryFloor);
}

// The values of each scheme of `cameBack` that came back, as 101 gives them.
void BackFields(const std::vector<HeldScheme>& cameBack, EventText& event) {
  for (const HeldScheme& held : cameBack) {
    std::wstring values = LabelledValues(held.saved, held.taken.Slots());
    if (held.sleepAfter != 0 && held.taken.HasIdleOnBattery()) {
      values +=
          Format(L"%lssleep after %u s on battery", values.empty() ? L"" : L"; ", held.sleepAfter);
    }
    if (values.empty()) continue;
    event.Field(L"scheme", SchemeTitle(held.scheme)).Field(L"back", values);
  }
}

const HeldScheme* Followed(const HoldMember& member) {
  for (const HeldScheme& held : member.schemes) {
    if (member.followed && held.scheme == *member.followed) return &held;
  }
  return nullptr;
}

}  // namespace

std::vector<std::wstring> FitForEvent(std::vector<std::wstring> strings) {
  std::vector<std::size_t> lengths;
  std::size_t total = 0;
  for (const std::wstring& string : strings) {
    lengths.push_back(string.size());
    total += string.size();
  }
  if (total <= kMostEventChars) return strings;
  // The shortest first: each keeps its whole length while it is no more than an even share of
  // the room that the ones before it left; the first that is more sets the length of the cut.
  // At most a dozen strings share 31,839 characters: a share is always longer than the words
  // of the cut.
  std::sort(lengths.begin(), lengths.end());
  std::size_t room = kMostEventChars;
  std::size_t most = 0;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    const std::size_t share = room / (lengths.size() - i);
    if (lengths[i] > share) {
      most = share;
      break;
    }
    room -= lengths[i];
  }
  for (std::wstring& string : strings) {
    if (string.size() > most) string = CutTo(string, most);
  }
  return strings;
}

LeaveCause CauseOf(EarlyEnd why) {
  return {why == EarlyEnd::kConsoleClosed ? HoldEnded::kConsoleClosed : HoldEnded::kSessionEnded,
          std::nullopt};
}

std::wstring RunOf(const Holder& run) {
  const std::wstring user = Text(run.user);
  return Format(L"the run of process %u (%ls, session %u)", run.process.processId,
                user.empty() ? L"an unknown user" : user.c_str(), run.session);
}

std::wstring ThisVerb(const wchar_t* verb) {
  const std::wstring user = ThisUserName();
  return Format(L"buttonlid %ls, process %u (%ls, session %u)", verb, ThisProcess().processId,
                user.empty() ? L"an unknown user" : user.c_str(), ThisSessionId());
}

void TrailBlocked(const ActionValues& before, std::uint32_t code) {
  // Nothing puts these back on its own: a script that ends before its restore leaves them so.
  EventText event(
      kEventBlocked,
      L"The power button, the lid and the sleep button do nothing until buttonlid restore puts "
      L"them back.");
  event.Field(L"by", ThisVerb(L"block"))
      .Field(L"before", LabelledValues(before))
      .Field(L"restore with", Format(L"buttonlid restore %08X", static_cast<unsigned>(code)));
  Write(event);
}

void TrailRestored(const ActionValues& values) {
  EventText event(kEventRestored,
                  L"buttonlid restore wrote the power button, the lid and the sleep button.");
  event.Field(L"by", ThisVerb(L"restore")).Field(L"wrote", LabelledValues(values));
  Write(event);
}

void TrailHeld(const HoldMember& member, const std::wstring& until) {
  const HeldScheme* held = Followed(member);
  const What what = What::Of(member.entry.what);
  EventText event(kEventHeld,
                  Sentence(HeldWords(what, until, Naming::kFull, OnOf(member.entry.what))));
  RunFields(member.entry, event);
  event.Field(L"holds", WhatListOn(member.entry.what));
  if (held != nullptr && !what.Slots().Empty()) {
    event.Field(L"scheme", SchemeTitle(held->scheme))
        .Field(L"before", LabelledValues(held->saved, member.entry.what.Slots()));
  }
  event.Field(L"battery floor", FloorText(member.entry));
  Write(event);
  if (held != nullptr && member.entry.what.HasIdleOnBattery() && held->sleepAfter != 0) {
    EventText sleep(
        kEventSleepHeld,
        L"The battery's sleep timeout is held at never, as this machine has Modern Standby.");
    sleep.Field(L"run", RunOf(member.entry))
        .Field(L"scheme", SchemeTitle(held->scheme))
        .Field(L"was", Format(L"%u s", held->sleepAfter));
    Write(sleep);
  }
}

void TrailPutBack(PutBackBy by, const Holder* run, const std::vector<HeldScheme>& cameBack,
                  const LeaveCause* cause) {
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
    case PutBackBy::kRecoverForce:
      who = L"buttonlid recover --force";
      break;
    case PutBackBy::kTheStartupTaskAfterAStart:
      who = L"the start-up task, after a start of Windows";
      break;
    case PutBackBy::kTheStartupTask:
      who = L"the start-up task, after the runs that held them had ended without putting them back";
      break;
  }
  // Where no scheme could be read, what the run held; all of it for recover, which knows not.
  HeldSlots came = cameBack.empty() && run != nullptr ? run->what
                   : cameBack.empty()                 ? HeldSlots::All()
                                                      : HeldSlots();
  for (const HeldScheme& held : cameBack) came = came.With(held.taken);
  EventText event(kEventPutBack, Sentence(BackWordsOf(came, Naming::kFull)));
  event.Field(L"put back by", who);
  BackFields(cameBack, event);
  if (run != nullptr && cause != nullptr) LeaveFields(*run, *cause, event);
  if (run != nullptr) event.Field(L"battery floor", FloorText(*run));
  Write(event);
}

void TrailLeft(const Holder& run, const LeaveCause& cause) {
  const What what = What::Of(run.what);
  const std::wstring names = SlotsNamed(run.what, Naming::kFull);
  EventText event(
      kEventLeft,
      names.empty() ? std::wstring(L"A run that kept the machine awake left the hold; another "
                                   L"buttonlid run still holds.")
                    : L"A run left the hold of " + names + L"; another buttonlid run still holds " +
                          (OneAction(what) ? L"it and puts it" : L"them and puts them") +
                          L" back when it ends.");
  event.Field(L"run", RunOf(run));
  LeaveFields(run, cause, event);
  Write(event);
}

void TrailLetGo(const Holder& run, const PowerSupply& supply,
                const std::vector<HeldScheme>& cameBack) {
  HeldSlots came;
  for (const HeldScheme& held : cameBack) came = came.With(held.taken);
  // What of its own came back into no scheme: another run holds it.
  const HeldSlots still = run.what.Without(came).Without(HeldSlots::Idle());
  std::wstring what;
  if (!What::Of(came).Actions().Empty() || still.Empty()) {
    what = BackWordsOf(came, Naming::kFull);
  }
  if (!still.Empty()) {
    what += (what.empty() ? L"" : L"; ") + std::wstring(L"another buttonlid run still holds ") +
            SlotsNamed(still, Naming::kFull);
  }
  EventText event(kEventFloor, L"A run let go of the hold at its battery floor, " +
                                   FloorWords(supply, run) + L": " + what + L".");
  event.Field(L"run", RunOf(run))
      .Field(L"power", PowerText(supply))
      .Field(L"battery floor", FloorText(run))
      .Field(L"holds", WhatListOn(run.what));
  BackFields(cameBack, event);
  if (!still.Empty()) event.Field(L"still held", SlotsNamed(still, Naming::kFull));
  Write(event);
}

void TrailTakenAgain(const HoldMember& member, const PowerSupply& supply,
                     const std::wstring& until) {
  const Holder& run = member.entry;
  const What what = What::Of(run.what);
  EventText event(kEventFloor, L"A run took the hold again, " + FloorWords(supply, run) + L": " +
                                   HeldWords(what, until, Naming::kFull, OnOf(run.what)) + L".");
  event.Field(L"run", RunOf(run))
      .Field(L"power", PowerText(supply))
      .Field(L"battery floor", FloorText(run))
      .Field(L"holds", WhatListOn(run.what));
  const HeldScheme* held = Followed(member);
  if (held != nullptr && !what.Slots().Empty()) {
    event.Field(L"scheme", SchemeTitle(held->scheme))
        .Field(L"before", LabelledValues(held->saved, run.what.Slots()));
  }
  Write(event);
}

void TrailForced(const Holder& run) {
  EventText event(
      kEventForced,
      L"buttonlid recover --force ended the hold of a run that was ended from outside; its "
      L"command works on without it.");
  event.Field(L"forced by", ThisVerb(L"recover --force"));
  RunFields(run, event);
  event.Field(L"holds", WhatListOn(run.what));
  Write(event);
}

void TrailSetMeanwhile(const Holder& run, int slot, std::uint32_t value) {
  EventText event(kEventSetMeanwhile,
                  Format(L"While a run held the actions, %ls was set to %u (%ls); it keeps that "
                         L"value.",
                         kActions[slot].words, value, ValueMeaning(value).c_str()));
  event.Field(L"run", RunOf(run));
  Write(event);
}

void TrailOutsideJob(const Holder& run, const std::wstring& why) {
  EventText event(kEventOutsideJob,
                  L"A run's command works outside its job: the run holds while it runs only.");
  event.Field(L"run", RunOf(run))
      .Field(L"why", why)
      .Field(L"if it is ended", L"the actions come back while its command may work on");
  Write(event);
}

void TrailPolicies(const HoldPolicies& policies) {
  // The words that standard error got, as a sentence.
  policies.actions.slots.ForEach([&](int slot) {
    Write(EventText(kEventPolicy, Sentence(PolicyWords(slot, policies.actions.values[slot]))));
  });
  if (policies.sleepAfter) {
    Write(EventText(kEventPolicy, Sentence(SleepAfterPolicyWords(*policies.sleepAfter))));
  }
}

void TrailFailure(const std::wstring& who, const std::wstring& text) {
  EventText event(kEventFailed, L"buttonlid failed.");
  event.Field(L"by", who).Field(L"failure", text);
  Write(event);
}

void TrailRunFailed(const Holder& run, const std::wstring& text) {
  TrailFailure(L"buttonlid run, " + RunOf(run), text);
}

void TrailLeaveFailed(const Holder& run, const std::wstring& text, const LeaveCause& cause) {
  EventText event(kEventFailed, L"buttonlid failed.");
  event.Field(L"by", L"buttonlid run, " + RunOf(run));
  LeaveFields(run, cause, event);
  event.Field(L"failure", text);
  Write(event);
}

void TrailRefused(const std::wstring& who, const std::wstring& text) {
  EventText event(kEventRefused, L"buttonlid refused a run; nothing ran.");
  event.Field(L"by", who).Field(L"refusal", text);
  Write(event);
}

void TrailRunRefused(const Holder& run, const std::wstring& text) {
  TrailRefused(L"buttonlid run, " + RunOf(run), text);
}

void TrailRecordRemoved(const wchar_t* removedBy, const std::vector<std::wstring>& madeOut) {
  EventText event(
      kEventRecordGone,
      L"The record of the hold could not be read (another buttonlid's, or damaged) and was "
      L"removed; nothing was written from it.");
  event.Field(L"removed by", removedBy);
  for (const std::wstring& line : madeOut) event.Field(L"made out", line);
  Write(event);
}
