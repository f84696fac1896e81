// block, restore and show: the verbs of the settings code, over the store's one operation.
#include "button_lid_settings.h"
#include "console.h"
#include "early_end_guard.h"
#include "events.h"
#include "hold.h"
#include "hold_report.h"
#include "power_policy.h"
#include "report.h"
#include "settings_code.h"
#include "verbs.h"

namespace {

// The values line and the code line; returns the code.
int PrintSaved(const ActionValues& values) {
  PrintOut(L"%ls\n", ValuesText(values).c_str());
  const std::uint32_t code = SettingsCodeOf(values);
  PrintOut(L"%08X\n", static_cast<unsigned>(code));
  return static_cast<int>(code);
}

// What show adds when it finds a hold, after all else. Its output and exit code stay as they are:
// the line goes to standard error. `zeros`: all six values read are 0, as the hold wrote them;
// otherwise some were set or restored since, and keep their values when it ends.
void NoticeHold(const LookResult& look, bool zeros) {
  if (!look.status.ok()) {
    NoticeHoldNotLooked(look.status.error(),
                        zeros ? L"the values read may be its zeros"
                              : L"if one does, the values read other than 0 were "
                                L"set or restored since it wrote its zeros");
    return;
  }
  switch (look.found) {
    case HoldFound::kNone:
      break;
    case HoldFound::kLive:
      PrintError(zeros ? L"buttonlid: a buttonlid run holds the actions: the values read are its "
                         L"zeros, and the saved ones come back when it ends\n"
                       : L"buttonlid: a buttonlid run holds the actions, but the values read are "
                         L"not all its zeros: those other than 0 were set or restored meanwhile, "
                         L"and keep their values when it ends\n");
      break;
    case HoldFound::kOrphaned:
      PrintError(
          L"buttonlid: a buttonlid run ended without putting the actions back; the next run puts "
          L"them back, or put them back now with: buttonlid recover\n");
      break;
    case HoldFound::kUnreadable:
      NoticeUnreadableRecord();
      break;
    case HoldFound::kNewer:
      PrintError(
          L"buttonlid: %ls, and cannot tell whether the values read are the zeros of its "
          L"hold\n",
          kNewerRecordWords);
      break;
  }
}

// Block's answer to a hold that it finds: a live run's zeros must not become a code, and what an
// orphaned hold holds comes back first, so that the code holds the values from before it. Returns
// false, having said why, when block cannot go on.
bool RecoverBeforeBlock(const EarlyEndGuard& guard) {
  RecoverResult recovered;
  {
    const EarlyEndGuard::UncutWrites uncut(guard);
    recovered = PutBackOrphanedHold();
  }
  NoticeRefusedValues(recovered.refused);
  if (recovered.found == HoldFound::kLive) {
    PrintFailure(
        L"a buttonlid run holds the actions: they read as its zeros, and a code now would bring "
        L"back only those; nothing was changed");
    return false;
  }
  if (recovered.found == HoldFound::kUnreadable) {
    PrintFailure(
        L"the record of the hold cannot be read (another buttonlid's, or damaged), so the actions "
        L"may read as the zeros of a hold, and a code now would bring back only those; buttonlid "
        L"recover tells what can be made out of it and removes it; nothing was changed");
    return false;
  }
  if (recovered.found == HoldFound::kNewer) {
    PrintFailure(
        std::wstring(kNewerRecordWords) +
        L"; the actions may read as the zeros of its hold, and a code now would bring back "
        L"only those; nothing was changed");
    return false;
  }
  if (!recovered.status.ok()) {
    PrintHoldFailure(recovered.status.error(), L"nothing was blocked");
    return false;
  }
  if (recovered.found == HoldFound::kOrphaned) {
    PrintError(
        L"buttonlid: a buttonlid run had ended without putting the actions back; they were put "
        L"back first\n");
  }
  return true;
}

// Block's output ends with the policies that override what it wrote.
int WithPolicyNotices(int exitCode) {
  PrintPolicyNotices(ReadPolicyValues());
  return exitCode;
}

}  // namespace

int Block(const Arguments& arguments) {
  // A code after block is most likely a restore mistyped; block still blocks, for the scripts that
  // read its lines and exit code, and says so where they do not look.
  if (arguments.count != 0) {
    PrintError(
        L"buttonlid: block takes no code; to put back the actions that a code holds, run: "
        L"buttonlid restore CODE\n");
  }
  const EarlyEndGuard guard;
  // Kept to the end, so that no run joins between the look at the hold and the zeros: its zeros
  // would become the code.
  const HoldLock lock;
  if (!lock.status().ok()) return PrintHoldFailure(lock.status().error(), L"nothing was changed");
  if (!RecoverBeforeBlock(guard)) return -1;
  PrintOut(L"0\n");
  const std::uint32_t readStatus = AccessButtonLidSettings(ReadCurrent);
  const ActionValues read = ValuesOf(ButtonLidSettings);
  if (readStatus != 0) {
    PrintSaved(read);
    return PrintCouldNot(kReadTheActions, readStatus, L"nothing was changed");
  }
  PrintOut(L"1\n");
  if (!FitsSettingsCode(read)) {
    PrintSaved(read);
    return ReportTooLarge(read);
  }
  std::uint32_t zeroStatus = 0;
  std::uint32_t putBackStatus = 0;
  {
    const EarlyEndGuard::UncutWrites uncut(guard);
    zeroStatus = AccessButtonLidSettings(WriteZero);
    // Nothing stays half-blocked: what was read goes back.
    if (zeroStatus != 0) putBackStatus = AccessButtonLidSettings(WriteSaved);
  }
  if (zeroStatus != 0) {
    PrintSaved(read);
    const std::wstring failure =
        ZeroFailedText(zeroStatus, putBackStatus, read, ZeroedBy::kThisAlone);
    TrailFailure(ThisVerb(L"block"), failure);
    return PrintFailure(failure);
  }
  PrintOut(L"2\n");
  const int code = PrintSaved(read);
  TrailBlocked(read, SettingsCodeOf(read));
  if (code == 0) {
    PrintError(L"buttonlid: the actions already did nothing; the code 00000000 restores nothing\n");
  }
  return WithPolicyNotices(code);
}

int Restore(const Arguments& arguments) {
  const Result<ActionValues, SettingsCodeError> code = ParseSettingsCode(arguments.words[0]);
  if (!code.ok()) {
    return PrintFailure(
        L"a settings code is 00 and six hexadecimal digits, as block prints it (such as "
        L"00331111)");
  }
  ButtonLidSettings = FieldsOf(code.value());
  const EarlyEndGuard guard;
  PrintOut(L"%ls\n", ValuesText(ValuesOf(ButtonLidSettings)).c_str());
  std::uint32_t status = 0;
  LookResult look;
  {
    const EarlyEndGuard::UncutWrites uncut(guard);
    status = AccessButtonLidSettings(WriteSaved);
    // A hold that an ended run left behind may hold nothing any more.
    look = TidyHold();
  }
  if (status != 0) {
    // What was written before the failure stays written.
    const std::wstring failure = FailureText(L"write the button and lid actions", status, L"");
    TrailFailure(ThisVerb(L"restore"), failure);
    return PrintFailure(failure);
  }
  TrailRestored(ValuesOf(ButtonLidSettings));
  if (!look.status.ok()) {
    NoticeHoldNotLooked(look.status.error(),
                        L"if one does, the actions that this restore set to something other than "
                        L"do nothing keep the values it wrote when that run ends");
  } else if (look.found == HoldFound::kLive) {
    PrintError(
        L"buttonlid: a buttonlid run holds the actions; those that this restore set to something "
        L"other than do nothing keep the values it wrote when that run ends\n");
  }
  return 0;
}

int Show(const Arguments&) {
  // Tidying writes: a holder that has ended leaves the record, a record that holds nothing goes.
  const EarlyEndGuard guard;
  LookResult look;
  {
    const EarlyEndGuard::UncutWrites uncut(guard);
    look = TidyHold();
  }
  const std::uint32_t status = AccessButtonLidSettings(ReadCurrent);
  // Without the values, no code either: a script that takes the last line must not get one.
  const ActionValues read = ValuesOf(ButtonLidSettings);
  const int exitCode = status != 0 ? PrintCouldNot(kReadTheActions, status, L"") : PrintSaved(read);
  // Values that could not be read have nothing to compare: a hold's are told as its zeros.
  NoticeHold(look, status != 0 || read == ActionValues{});
  return WithPolicyNotices(exitCode);
}
