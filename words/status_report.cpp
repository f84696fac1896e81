#include "status_report.h"

#include <cwchar>
#include <vector>

#include "console.h"
#include "hold_report.h"
#include "report.h"
#include "run_report.h"
#include "settings_code.h"
#include "time_text.h"
#include "utf16.h"
#include "what_words.h"

namespace {

// No line of status is longer, so that it reads whole in a console of 100 columns or more.
constexpr std::size_t kLineWidth = 100;
// What ShownSafely shows one character as, at most: \uNNNN.
constexpr std::size_t kLongestEscape = 6;

// One line, ended. Where a text given to buttonlid (a command, a name) makes it longer than
// kLineWidth, it goes on under its label, on lines indented deeper than the line itself, so that
// no part of it starts a line of status and nothing of it is lost: it breaks after a blank where
// one comes late enough, and elsewhere before a backslash that an escape such as \x1b may begin,
// so that each escape shows whole, and never within a character.
std::wstring Line(const std::wstring& text) {
  const std::size_t leading = text.find_first_not_of(L' ');
  const std::size_t label = text.find(L": ");
  const std::size_t indent =
      label != std::wstring::npos && label + 2 <= kLineWidth / 2 ? label + 2 : leading + 4;
  std::wstring lines;
  std::wstring rest = text;
  std::size_t room = kLineWidth;
  while (rest.size() > room) {
    std::size_t take = WholeCharacters(rest, room);
    const std::size_t blank = rest.find_last_of(L' ', room - 1);
    const std::size_t slash = rest.find_last_of(L'\\', take - 1);
    if (blank != std::wstring::npos && blank + 1 >= room / 2) {
      take = blank + 1;
    } else if (slash != std::wstring::npos && slash > 0 && slash + kLongestEscape > take) {
      take = slash;
    }
    lines += rest.substr(0, take) + L"\n";
    rest.erase(0, take);
    lines += std::wstring(indent, L' ');
    room = kLineWidth - indent;
  }
  return lines + rest + L"\n";
}

// `text` shown safely between quotes, in `room` characters at most: where it takes more, its
// start, marked as cut.
std::wstring QuotedToFit(const std::wstring& text, std::size_t room) {
  const std::wstring whole = ShownSafely(text);
  if (whole.size() + 2 <= room) return L"\"" + whole + L"\"";
  constexpr std::size_t kMarks = 5;  // the two quotes and "..."
  std::wstring shown;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t units = WholeCharacters(text, at + 1) == at ? 2 : 1;  // a surrogate pair
    const std::wstring next = ShownSafely(text.substr(at, units));
    if (shown.size() + next.size() + kMarks > room) break;
    shown += next;
    at += units;
  }
  return L"\"" + shown + L"\"...";
}

std::wstring SchemeTitle(const SchemeReport& scheme) { return SchemeTitle(scheme.id, scheme.name); }

// A moment in local time with its offset, or in UTC where the offset is not known.
std::wstring TimeText(std::uint64_t fileTime, std::optional<std::int32_t> offsetMinutes) {
  return offsetMinutes ? LocalTime(fileTime, *offsetMinutes) : IsoTime(fileTime);
}

// "the buttons, the lid on mains and idle": what is held, the two buttons together where both
// are on the same half, and the half of each action of which one half alone is held.
std::wstring HeldList(HeldSlots held) {
  const What what = What::Of(held);
  const auto half = [held](What::Item item) {
    return OnOf(held.Intersect(HoldsOf(What::Of(item))));
  };
  std::vector<std::wstring> parts;
  const bool buttons = what.Has(What::kPowerButton) && what.Has(What::kSleepButton) &&
                       half(What::kPowerButton) == half(What::kSleepButton);
  if (buttons) parts.push_back(L"the buttons" + std::wstring(HalfWords(half(What::kPowerButton))));
  for (const What::Item item : {What::kPowerButton, What::kLid, What::kSleepButton}) {
    if (what.Has(item) && (item == What::kLid || !buttons))
      parts.push_back(ActionsNamed(What::Of(item), Naming::kShort) + HalfWords(half(item)));
  }
  if (what.Has(What::kIdle))
    parts.push_back(L"idle" + std::wstring(HalfWords(OnOf(held.Intersect(HeldSlots::Idle())))));
  std::wstring list;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    list += (i == 0 ? L"" : i + 1 == parts.size() ? L" and " : L", ") + parts[i];
  }
  return list;
}

// What the held schemes took, of the six, and idle where a sleep timeout is held.
HeldSlots TakenInSchemes(const StatusReport& report) {
  HeldSlots slots;
  for (const HeldSchemeReport& held : report.held) {
    slots = slots.With(held.taken.Without(HeldSlots::Idle()));
    if (held.sleepAfter != 0) slots = slots.With(HeldSlots::Idle());
  }
  return slots;
}

// What the runs hold: what each live holder that has not let go asks for; of runs that ended,
// what the schemes still hold, since what a process held by itself (the machine kept awake) ended
// with it.
HeldSlots HeldNow(const StatusReport& report) {
  if (report.found != HoldFound::kLive) return TakenInSchemes(report);
  HeldSlots slots;
  for (const HolderReport& holder : report.holders) {
    if (!holder.letGo) slots = slots.With(HoldsOf(holder.what, holder.on));
  }
  return slots;
}

// The first line, whether anything is held, and by how many runs; a record that cannot be read,
// or a newer buttonlid's, leaves it not known.
std::wstring HeldLines(const StatusReport& report) {
  const std::size_t runs = report.holders.size();
  const std::wstring what = HeldList(HeldNow(report));
  // Runs that let go at their battery floor hold nothing, and are not counted as holding.
  std::size_t letGo = 0;
  for (const HolderReport& holder : report.holders) letGo += holder.letGo ? 1 : 0;
  const std::wstring letGoWords =
      letGo == 0 ? L""
                 : Format(L"%u run%ls let go at the battery floor", static_cast<unsigned>(letGo),
                          letGo == 1 ? L"" : L"s");
  switch (report.found) {
    case HoldFound::kNone:
      return Line(L"held: nothing");
    case HoldFound::kLive: {
      // What a let go could not put back stays taken, and is tried again each second.
      const HeldSlots notBack = TakenInSchemes(report).Without(HeldNow(report));
      const std::wstring notBackWords =
          letGo == 0 || notBack.Empty() ? L"" : HeldList(notBack) + L", not put back yet; ";
      if (letGo == runs)
        return Line(L"held: " + (notBackWords.empty() ? L"nothing now; " : notBackWords) +
                    letGoWords);
      return Line(Format(L"held: %ls, by %u run%ls", what.c_str(),
                         static_cast<unsigned>(runs - letGo), runs - letGo == 1 ? L"" : L"s") +
                  (letGo == 0 ? L"" : L"; " + notBackWords + letGoWords));
    }
    case HoldFound::kOrphaned:
      return Line(L"held: " + (what.empty() ? L"what was left" : what) +
                  (runs == 1 ? L", by a run that ended" : L", by runs that ended") +
                  L", until put back by buttonlid recover");
    case HoldFound::kUnreadable:
      return Line(
                 L"held: not known: the record of the hold cannot be read (another buttonlid's, "
                 L"or damaged)") +
             Line(L"  buttonlid recover removes the record");
    case HoldFound::kNewer:
      return Line(L"held: not known: " + std::wstring(kNewerRecordWords));
  }
  return L"";
}

// The active scheme, its six actions and their settings code.
std::wstring ActiveSchemeLines(const StatusReport& report) {
  std::wstring text = Line(L"active scheme: " + SchemeTitle(report.active));
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const std::uint32_t value = report.actions[slot];
    text +=
        Line(Format(L"  %ls: %u (%ls)", kActions[slot].words, value, ValueMeaning(value).c_str()));
  }
  return text + Line(Format(L"settings code: %08X",
                            static_cast<unsigned>(SettingsCodeOf(report.actions))));
}

// "power: on battery, 15% left": where the power comes from, and the charge where there is a
// battery.
std::wstring PowerLine(const StatusReport& report) {
  if (!report.power.ok())
    return Line(Format(L"power: not known (status %u)", report.power.error()));
  const PowerSupply& power = report.power.value();
  if (!power.batteryPresent) return Line(L"power: on mains (no battery)");
  const std::wstring source = power.onMains ? L"on mains" : L"on battery";
  if (!power.percent) return Line(L"power: " + source + L", the charge not known");
  return Line(Format(L"power: %ls, %u%% %ls", source.c_str(), *power.percent,
                     power.onMains ? L"charged" : L"left"));
}

// What a holder holds for: the process that it waits for, its command, or a time.
std::wstring HeldForLine(const HolderReport& holder) {
  if (holder.waitedFor != 0) {
    return Line(Format(L"  waits for: process %u%ls%ls", holder.waitedFor,
                       holder.command.empty() ? L"" : L", ", ShownSafely(holder.command).c_str()));
  }
  if (holder.command.empty()) return Line(L"  command: none; it holds for a time");
  return Line(L"  command: " + ShownSafely(holder.command) +
              (holder.commandCut ? L" ... (cut short)" : L""));
}

// Where a holder's run stands, where it is not simply running.
std::wstring StateLine(const HolderReport& holder, HoldFound found) {
  if (found == HoldFound::kOrphaned)
    return Line(L"  state: ended without putting the actions back");
  if (!holder.life.running && holder.life.working) {
    return Line(
        L"  state: its run was ended, and its command still works: the hold lasts until it ends");
  }
  return L"";
}

// "lid on mains, idle on mains": what a holder holds, and the half of the actions and of idle
// where it holds one.
std::wstring HoldsText(const HolderReport& holder) {
  return WhatListOn(HoldsOf(holder.what, holder.on));
}

// "  let go: on battery at 15%, at or below its floor of 20%": why a holder that let go holds
// nothing, as the power reads now; the power may have come back within the second before it takes
// the hold again.
std::wstring LetGoLine(const HolderReport& holder, const StatusReport& report) {
  const bool low = report.power.ok() && !report.power.value().onMains &&
                   report.power.value().percent &&
                   !HoldsAboveFloor(report.power.value(), holder.batteryFloor);
  if (!low) {
    return Line(Format(L"  let go: at its floor of %u%%; it holds again on mains or above it",
                       holder.batteryFloor));
  }
  return Line(Format(L"  let go: on battery at %u%%, at or below its floor of %u%%",
                     *report.power.value().percent, holder.batteryFloor));
}

// One holder: who, since and until when, for what, and why.
std::wstring HolderLines(const HolderReport& holder, const StatusReport& report) {
  const HoldFound found = report.found;
  std::wstring text = Line(Format(
      L"run: process %u of %ls in session %u", holder.processId,
      holder.user.empty() ? L"an unknown user" : ShownSafely(holder.user).c_str(), holder.session));
  std::wstring when = L"  when: since " + TimeText(holder.since, holder.sinceOffset);
  if (holder.until != 0) when += L", until " + TimeText(holder.until, holder.untilOffset);
  text += Line(when) + HeldForLine(holder);
  text +=
      Line(holder.letGo ? L"  holds: nothing now; " + HoldsText(holder) + L" once it holds again"
                        : L"  holds: " + HoldsText(holder));
  if (holder.batteryFloor != 0) {
    text += Line(Format(L"  battery floor: %u%%", holder.batteryFloor));
  }
  if (holder.letGo) text += LetGoLine(holder, report);
  if (!holder.reason.empty()) text += Line(L"  reason: " + ShownSafely(holder.reason));
  if (holder.display) text += Line(L"  display: kept on");
  if (holder.outsideJob) {
    text += Line(
        L"  job: none; its command works outside it: should this run be ended, the hold ends, not "
        L"the command");
  }
  return text + StateLine(holder, found);
}

// How a held scheme's battery sleep timeout stands: where a policy sets the timeout, Windows
// follows it, whatever the hold wrote into the scheme.
std::wstring SleepAfterState(const StatusReport& report, const HeldSchemeReport& held) {
  if (report.sleepAfterPolicy) {
    return L"a policy sets it to " + SleepAfterText(*report.sleepAfterPolicy) +
           L", which Windows follows instead";
  }
  return held.sleepAfterAtNever ? L"held at never" : L"set meanwhile: it keeps that";
}

// What comes back into one held scheme: a line for each action that it holds, with the halves
// of it that it holds, and one for the battery's sleep timeout where it holds that; nothing where
// it holds none of them.
std::wstring ComesBackLines(const StatusReport& report, const HeldSchemeReport& held) {
  std::wstring lines;
  for (int slot = 0; slot < kSlotCount; slot += 2) {
    std::wstring values;
    for (const int half : {slot, slot + 1}) {
      if (!held.taken.Has(half)) continue;
      const std::uint32_t value = held.comesBack[half];
      values += Format(L"%ls%u (%ls) on %ls", values.empty() ? L"" : L", ", value,
                       ValueMeaning(value).c_str(), half == slot ? L"mains" : L"battery");
    }
    if (values.empty()) continue;
    lines +=
        Line(L"  " + ActionsNamed(What::Of(ItemOfSlot(slot)), Naming::kShort) + L": " + values);
  }
  if (held.sleepAfter != 0) {
    lines += Line(Format(L"  the sleep timeout: %u s on battery (%ls)", held.sleepAfter,
                         SleepAfterState(report, held).c_str()));
  }
  return lines.empty() ? L"" : Line(L"comes back into " + SchemeTitle(held.scheme) + L":") + lines;
}

// recover rather than reg delete: it takes the hold's lock, and the key goes with the last value.
std::wstring DamagedRecordLines(const StatusReport& report) {
  if (!report.damagedBytes) return L"";
  return Line(Format(L"damaged record: its %u bytes are kept as HKLM\\SOFTWARE\\buttonlid "
                     L"HoldDamaged",
                     static_cast<unsigned>(*report.damagedBytes))) +
         Line(L"  buttonlid recover removes them");
}

std::wstring StartupTaskLine(const StatusReport& report) {
  if (report.found == HoldFound::kNone) {
    return report.startupTask ? Line(
                                    L"start-up task: stands without a hold; it goes within a "
                                    L"minute, or buttonlid recover deletes it now")
                              : L"";
  }
  return report.startupTask
             ? Line(L"start-up task: stands, to put the actions back after a power loss")
             : Line(
                   L"start-up task: none; after a power loss, held until the next buttonlid run "
                   L"or buttonlid recover");
}

// "policy NAME: VALUE (STATE)", STATE saying whether it is in force and what it does then.
std::wstring PolicyLine(const std::wstring& name, const std::wstring& value,
                        const std::wstring& state) {
  return Line(L"policy " + name + L": " + value + L" (" + state + L")");
}

// A policy of buttonlid's own that is set but cannot be read, and what its template writes.
std::wstring UnreadablePolicyLines(const UnreadablePolicy& policy) {
  return PolicyLine(policy.name, ShownSafely(policy.found),
                    L"cannot be read: every run is refused") +
         Line(L"  its administrative template writes " + policy.expected);
}

// AllowedWhat as set, and whether a run can go by it: the administrator's text, of any length,
// cut to fit its line, and what it allows on a line of its own.
std::wstring AllowedWhatLines(const std::wstring& text) {
  const Result<What, WhatListError> allowed = ParseAllowedWhat(text);
  const std::wstring head = L"policy AllowedWhat: ";
  const std::wstring tail =
      allowed.ok() ? L" (in force)" : L" (cannot be read: every run is refused)";
  return Line(head + QuotedToFit(text, kLineWidth - head.size() - tail.size()) + tail) +
         Line(allowed.ok()
                  ? L"  a run may hold no more than " + WhatList(allowed.value())
                  : L"  it is not one or more of lid, power-button, sleep-button and idle, "
                    L"each once, joined by commas");
}

// buttonlid's own policies, in the order that RunPolicies keeps them.
std::wstring OwnPolicyLines(const RunPolicies& own) {
  std::wstring text;
  const auto unreadable = [&own](const wchar_t* name) {
    std::wstring lines;
    for (const UnreadablePolicy& policy : own.unreadable) {
      if (std::wcscmp(policy.name, name) == 0) lines += UnreadablePolicyLines(policy);
    }
    return lines;
  };
  text += unreadable(L"MaxHoldMinutes");
  if (own.maxHoldMinutes) {
    text +=
        PolicyLine(L"MaxHoldMinutes", Format(L"%u", *own.maxHoldMinutes),
                   L"in force: no run holds longer than " + DurationText(*own.maxHoldMinutes * 60));
  }
  text += unreadable(L"RequireReason");
  if (own.requireReason) {
    text += PolicyLine(L"RequireReason", L"1", L"in force: a run must say why with --reason");
  }
  text += unreadable(L"AllowedWhat");
  if (own.allowedWhat) text += AllowedWhatLines(*own.allowedWhat);
  text += unreadable(L"MainsOnly");
  if (own.mainsOnly) {
    text += PolicyLine(L"MainsOnly", L"1", L"in force: every run holds on mains only");
  }
  text += unreadable(L"MinBatteryPercent");
  if (own.minBatteryPercent) {
    text += PolicyLine(L"MinBatteryPercent", Format(L"%u", *own.minBatteryPercent),
                       L"in force: every run lets go on battery at this percent or less");
  }
  return text;
}

// The power policies of Windows, which it follows rather than the scheme.
std::wstring WindowsPolicyLines(const StatusReport& report) {
  std::wstring text;
  report.policies.slots.ForEach([&](int slot) {
    const std::uint32_t value = report.policies.values[slot];
    text += PolicyLine(std::wstring(L"for ") + kActions[slot].words,
                       Format(L"%u (%ls)", value, ValueMeaning(value).c_str()),
                       L"in force over the scheme");
  });
  if (report.sleepAfterPolicy) {
    text += PolicyLine(L"for the sleep timeout on battery",
                       SleepAfterText(*report.sleepAfterPolicy), L"in force over the scheme");
  }
  return text;
}

std::wstring PolicyLines(const StatusReport& report) {
  const std::wstring text = OwnPolicyLines(report.runPolicies) + WindowsPolicyLines(report);
  return text.empty() ? Line(L"policies: none") : text;
}

}  // namespace

std::wstring StatusForPeople(const StatusReport& report) {
  std::wstring text = HeldLines(report) + ActiveSchemeLines(report) + PowerLine(report);
  for (const HolderReport& holder : report.holders) text += HolderLines(holder, report);
  for (const HeldSchemeReport& held : report.held) text += ComesBackLines(report, held);
  return text + DamagedRecordLines(report) + StartupTaskLine(report) + PolicyLines(report);
}
