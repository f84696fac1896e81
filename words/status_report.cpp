#include "status_report.h"

#include "console.h"
#include "hold_report.h"
#include "report.h"
#include "settings_code.h"
#include "time_text.h"
#include "what_words.h"

namespace {

std::wstring SchemeTitle(const SchemeReport& scheme) { return SchemeTitle(scheme.id, scheme.name); }

// A moment in local time with its offset, or in UTC where the offset is not known.
std::wstring TimeText(std::uint64_t fileTime, std::optional<std::int32_t> offsetMinutes) {
  return offsetMinutes ? LocalTime(fileTime, *offsetMinutes) : IsoTime(fileTime);
}

// One holder: who, since and until when, for what, and why.
std::wstring HolderText(const HolderReport& holder, HoldFound found) {
  std::wstring text =
      Format(L"  run: process %u of %ls in session %u, since %ls", holder.processId,
             holder.user.empty() ? L"an unknown user" : ShownSafely(holder.user).c_str(),
             holder.session, TimeText(holder.since, holder.sinceOffset).c_str());
  if (holder.until != 0) text += L", until " + TimeText(holder.until, holder.untilOffset);
  text += L"\n";
  if (holder.waitedFor != 0) {
    text += Format(L"    waits for: process %u%ls%ls\n", holder.waitedFor,
                   holder.command.empty() ? L"" : L", ", ShownSafely(holder.command).c_str());
  } else if (holder.command.empty()) {
    text += L"    command: none; it holds for a time\n";
  } else {
    text += L"    command: " + ShownSafely(holder.command) +
            (holder.commandCut ? L" ... (cut short)" : L"") + L"\n";
  }
  text += L"    holds: " + WhatList(holder.what) + L"\n";
  if (!holder.reason.empty()) text += L"    reason: " + ShownSafely(holder.reason) + L"\n";
  if (holder.display) text += L"    display: kept on\n";
  if (holder.outsideJob) {
    text +=
        L"    job: none; its command works outside it, so should this run be ended, the hold ends "
        L"while the command may work on\n";
  }
  if (found == HoldFound::kOrphaned) {
    text += L"    state: ended without putting the actions back\n";
  } else if (!holder.life.running && holder.life.working) {
    text +=
        L"    state: its run was ended, and its command still works: the hold lasts until it "
        L"ends\n";
  }
  return text;
}

// How a held scheme's battery sleep timeout stands: where a policy sets the timeout, Windows
// follows it, whatever the hold wrote into the scheme.
std::wstring SleepAfterState(const StatusReport& report, const HeldSchemeReport& held) {
  if (report.sleepAfterPolicy) {
    return L"a policy sets it to " + SleepAfterText(*report.sleepAfterPolicy) +
           L", which Windows follows rather than the scheme";
  }
  return held.sleepAfterAtNever ? L"held at never" : L"set meanwhile: it keeps that";
}

}  // namespace

std::wstring StatusForPeople(const StatusReport& report) {
  std::wstring text = L"active scheme: " + SchemeTitle(report.active) + L"\n";
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const std::uint32_t value = report.actions[slot];
    text += Format(L"  %ls: %u (%ls)\n", kActions[slot].words, value, ValueMeaning(value).c_str());
  }
  text += Format(L"settings code: %08X\n", static_cast<unsigned>(SettingsCodeOf(report.actions)));
  switch (report.found) {
    case HoldFound::kNone:
      text += L"hold: none\n";
      break;
    case HoldFound::kLive:
      text += Format(L"hold: held by %u run%ls\n", static_cast<unsigned>(report.holders.size()),
                     report.holders.size() == 1 ? L"" : L"s");
      break;
    case HoldFound::kOrphaned:
      text += L"hold: left by runs that ended; put the actions back with: buttonlid recover\n";
      break;
    case HoldFound::kUnreadable:
      text +=
          L"hold: its record cannot be read (another buttonlid's, or damaged); buttonlid recover "
          L"removes it\n";
      break;
    case HoldFound::kNewer:
      text += L"hold: " + std::wstring(kNewerRecordWords) + L"\n";
      break;
  }
  // recover rather than reg delete: it takes the hold's lock, and the key goes with the last value.
  if (report.damagedBytes) {
    text += Format(
        L"damaged record: its %u bytes are kept as HKLM\\SOFTWARE\\buttonlid HoldDamaged; "
        L"buttonlid recover removes them\n",
        static_cast<unsigned>(*report.damagedBytes));
  }
  for (const HolderReport& holder : report.holders) text += HolderText(holder, report.found);
  for (const HeldSchemeReport& held : report.held) {
    if (!held.taken.Slots().Empty()) {
      text += L"  comes back into " + SchemeTitle(held.scheme) + L": " +
              LabelledValues(held.comesBack, held.taken.Slots()) + L"\n";
    }
    if (held.sleepAfter != 0) {
      text += Format(L"  comes back into %ls: sleep after %u s on battery (%ls)\n",
                     SchemeTitle(held.scheme).c_str(), held.sleepAfter,
                     SleepAfterState(report, held).c_str());
    }
  }
  if (report.found == HoldFound::kNone && report.startupTask) {
    text +=
        L"start-up task: stands without a hold; it deletes itself within a minute, or "
        L"buttonlid recover deletes it now\n";
  }
  if (report.found != HoldFound::kNone) {
    text += report.startupTask
                ? L"start-up task: stands, to put the actions back after a power loss\n"
                : L"start-up task: none; after a power loss the actions stay held until the next "
                  L"buttonlid run or buttonlid recover\n";
  }
  const RunPolicies& own = report.runPolicies;
  if (report.policies.slots.Empty() && !report.sleepAfterPolicy && !own.maxHoldMinutes &&
      !own.requireReason && !own.allowedWhat && own.unreadable.empty()) {
    text += L"policies: none\n";
  }
  for (const UnreadablePolicy& policy : own.unreadable) {
    text += L"policies: " + UnreadablePolicyWords(policy) +
            L": every run is refused until it is set right\n";
  }
  if (own.maxHoldMinutes) {
    text += Format(
        L"policies: MaxHoldMinutes is set to %u: no run holds for longer than %u "
        L"minutes\n",
        *own.maxHoldMinutes, *own.maxHoldMinutes);
  }
  if (own.requireReason) {
    text += L"policies: RequireReason is set: a run must say why with --reason\n";
  }
  if (own.allowedWhat) {
    const Result<What, WhatListError> allowed = ParseAllowedWhat(*own.allowedWhat);
    text += allowed.ok() ? L"policies: AllowedWhat is set to " + WhatList(allowed.value()) +
                               L": a run may hold no more than that\n"
                         : L"policies: " + AllowedWhatUnreadableWords(*own.allowedWhat) +
                               L": every run is refused until it is set right\n";
  }
  report.policies.slots.ForEach([&](int slot) {
    const std::uint32_t value = report.policies.values[slot];
    text +=
        Format(L"policies: %ls is set to %u (%ls), which Windows follows rather than the scheme\n",
               kActions[slot].words, value, ValueMeaning(value).c_str());
  });
  if (report.sleepAfterPolicy) {
    text += L"policies: the sleep timeout on battery is set to " +
            SleepAfterText(*report.sleepAfterPolicy) +
            L", which Windows follows rather than the scheme\n";
  }
  return text;
}
