#include "command_line.h"

#include "button_lid_settings.h"
#include "console.h"
#include "hold.h"
#include "process_life.h"
#include "report.h"
#include "run_verb.h"
#include "status_verb.h"
#include "version.h"

namespace {

constexpr const wchar_t* kUsage =
    L"usage: buttonlid run [--quiet] [--display] [--] COMMAND [ARGUMENTS...]\n"
    L"       buttonlid block\n"
    L"       buttonlid restore CODE\n"
    L"       buttonlid show\n"
    L"       buttonlid status [--json]\n"
    L"       buttonlid recover\n"
    L"       buttonlid help | --version\n"
    L"\n"
    L"  run      sets the power button, lid and sleep button actions to do nothing, keeps the\n"
    L"           machine awake, runs COMMAND and puts the actions back when it ends\n"
    L"           (buttonlid run /? tells more)\n"
    L"  block    sets the six actions to do nothing and prints the settings code to restore\n"
    L"  restore  puts back the actions that a settings code holds\n"
    L"  show     prints the current actions and their settings code, changing nothing\n"
    L"  status   tells what the actions are, what holds them and for whom, changing nothing\n"
    L"  recover  puts back what a run that ended without putting back left held\n"
    L"\n"
    L"Exit codes: run, the command's own; block and show, the settings code; restore, status,\n"
    L"recover, help and --version, 0; -1 for any failure.\n";

int Usage() {
  PrintError(L"%ls", kUsage);
  return -1;
}

// The values line and the code line; returns the code.
int PrintSaved(const ActionValues& values) {
  PrintOut(L"%ls\n", ValuesText(values).c_str());
  const std::uint32_t code = SettingsCodeOf(values);
  PrintOut(L"%08X\n", static_cast<unsigned>(code));
  return static_cast<int>(code);
}

int PrintSaved() { return PrintSaved(ValuesOf(ButtonLidSettings)); }

constexpr const wchar_t* kUnreadableNotice =
    L"buttonlid: the record of the hold cannot be read (another buttonlid's, or damaged): nothing "
    L"in it can be trusted, and run refuses while it is there; buttonlid recover removes it\n";

// What show adds when it finds a hold, after all else. Its output and exit code stay as they are:
// the line goes to standard error.
int WithHoldNotice(HoldFound found, int exitCode) {
  switch (found) {
    case HoldFound::kNone:
      break;
    case HoldFound::kLive:
      PrintError(
          L"buttonlid: a buttonlid run holds the actions: the values read are its zeros, and the "
          L"saved ones come back when it ends\n");
      break;
    case HoldFound::kOrphaned:
      PrintError(
          L"buttonlid: a buttonlid run ended without putting the actions back; the next run puts "
          L"them back, or put them back now with: buttonlid recover\n");
      break;
    case HoldFound::kUnreadable:
      PrintError(L"%ls", kUnreadableNotice);
      break;
  }
  return exitCode;
}

bool FitsSettingsCode(const ActionValues& values) {
  for (std::uint32_t value : values) {
    if (value > 0xF) return false;
  }
  return true;
}

// Block's answer to a hold that it finds: a live run's zeros must not become a code, and what an
// ended run left comes back first, so that the code holds the values from before it. Returns
// false, having said why, when block cannot go on.
bool ClearOfHolds() {
  HoldFound found = HoldFound::kNone;
  HoldOutcome recovered{};
  {
    const ProcessLife::WritePhase phase;
    recovered = RecoverHold(&found, false);
  }
  if (found == HoldFound::kLive) {
    Refuse(
        L"a buttonlid run holds the actions: they read as its zeros, and a code now would bring "
        L"back only those; nothing was changed");
    return false;
  }
  if (recovered.failure != HoldFailure::kNone) {
    Fail(CouldNot(recovered.failure), recovered.status, L"nothing was blocked");
    return false;
  }
  if (found == HoldFound::kOrphaned) {
    PrintError(
        L"buttonlid: a buttonlid run had ended without putting the actions back; they were put "
        L"back first\n");
  }
  if (found == HoldFound::kUnreadable) PrintError(L"%ls", kUnreadableNotice);
  return true;
}

// Block's output ends with the policies that override what it wrote.
int WithPolicyNotices(int exitCode) {
  PrintPolicyNotices();
  return exitCode;
}

int Block(int, const wchar_t* const*) {
  const ProcessLife life;
  // Kept to the end, so that no run joins between the look at the hold and the zeros: its zeros
  // would become the code.
  const HoldLock lock;
  if (lock.outcome().failure != HoldFailure::kNone) {
    return Fail(CouldNot(lock.outcome().failure), lock.outcome().status, L"nothing was changed");
  }
  if (!ClearOfHolds()) return -1;
  PrintOut(L"0\n");
  const std::uint32_t readStatus = AccessButtonLidSettings(ReadCurrent);
  const ActionValues read = ValuesOf(ButtonLidSettings);
  if (readStatus != 0) {
    PrintSaved(read);
    return Fail(CouldNot(HoldFailure::kRead), readStatus, L"nothing was changed");
  }
  PrintOut(L"1\n");
  if (!FitsSettingsCode(read)) {
    PrintSaved(read);
    return ReportTooLarge(read);
  }
  std::uint32_t zeroStatus = 0;
  std::uint32_t putBackStatus = 0;
  {
    const ProcessLife::WritePhase phase;
    zeroStatus = AccessButtonLidSettings(WriteZero);
    // Nothing stays half-blocked: what was read goes back.
    if (zeroStatus != 0) putBackStatus = AccessButtonLidSettings(WriteSaved);
  }
  if (zeroStatus != 0) {
    PrintSaved(read);
    return ReportZeroFailed(zeroStatus, putBackStatus, read);
  }
  PrintOut(L"2\n");
  const int code = PrintSaved(read);
  if (code == 0) {
    PrintError(L"buttonlid: the actions already did nothing; the code 00000000 restores nothing\n");
  }
  return WithPolicyNotices(code);
}

int Restore(int count, const wchar_t* const* arguments) {
  if (count != 1) return Usage();
  if (!UnpackSettingsCode(arguments[0])) {
    return Refuse(
        L"a settings code is 00 and six hexadecimal digits, as block prints it (such as "
        L"00331111)");
  }
  const ProcessLife life;
  PrintOut(L"%ls\n", ValuesText(ValuesOf(ButtonLidSettings)).c_str());
  std::uint32_t status = 0;
  HoldFound found = HoldFound::kNone;
  {
    const ProcessLife::WritePhase phase;
    status = AccessButtonLidSettings(WriteSaved);
    // A hold that an ended run left behind may hold nothing any more.
    found = LookAtHold();
  }
  if (status != 0) return Fail(L"write the button and lid actions", status, L"");
  if (found == HoldFound::kLive) {
    PrintError(
        L"buttonlid: a buttonlid run holds the actions; those that this restore set to something "
        L"other than do nothing keep the values it wrote when that run ends\n");
  }
  return 0;
}

int Show(int, const wchar_t* const*) {
  const HoldFound found = LookAtHold();
  const std::uint32_t status = AccessButtonLidSettings(ReadCurrent);
  const int code = PrintSaved();
  return WithPolicyNotices(
      WithHoldNotice(found, status != 0 ? Fail(CouldNot(HoldFailure::kRead), status, L"") : code));
}

// Puts back what runs that ended without putting back left, in every scheme that their record
// names, and removes the record.
int Recover(int, const wchar_t* const*) {
  const ProcessLife life;
  HoldFound found = HoldFound::kNone;
  HoldOutcome recovered{};
  {
    const ProcessLife::WritePhase phase;
    recovered = RecoverHold(&found, true);
  }
  if (recovered.failure != HoldFailure::kNone) {
    return Fail(CouldNot(recovered.failure), recovered.status,
                found == HoldFound::kOrphaned ? L"the record stays; try buttonlid recover again"
                                              : L"nothing was changed");
  }
  switch (found) {
    case HoldFound::kNone:
      PrintOut(L"nothing to recover: no buttonlid run left the actions held\n");
      break;
    case HoldFound::kLive:
      PrintOut(
          L"a buttonlid run holds the actions and puts them back when it ends; nothing was "
          L"changed\n");
      break;
    case HoldFound::kOrphaned:
      PrintOut(L"the actions that an ended buttonlid run held are back\n");
      break;
    case HoldFound::kUnreadable:
      PrintOut(
          L"the record of the hold could not be read and was removed; nothing was written "
          L"from it\n");
      break;
  }
  return 0;
}

int Run(int, const wchar_t* const*) { return RunVerb(); }

int Help(int, const wchar_t* const*) {
  PrintOut(L"%ls", kUsage);
  return 0;
}

int Version(int, const wchar_t* const*) {
  PrintOut(L"buttonlid %ls\n", kButtonlidVersion);
  return 0;
}

struct Verb {
  const wchar_t* word;
  bool echoed;  // the word is printed first, as the scripts that read block's lines expect
  int (*run)(int count, const wchar_t* const* arguments);
};

constexpr Verb kVerbs[] = {
    {L"block", true, Block}, {L"restore", true, Restore},    {L"show", true, Show},
    {L"run", false, Run},    {L"status", false, StatusVerb}, {L"recover", false, Recover},
    {L"help", false, Help},  {L"-h", false, Help},           {L"--help", false, Help},
    {L"/?", false, Help},    {L"-?", false, Help},           {L"--version", false, Version},
};

int HexDigitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

}  // namespace

int RunCommand(int argumentCount, const wchar_t* const* arguments) {
  if (argumentCount < 2) return Usage();
  const std::wstring_view word = arguments[1];
  for (const Verb& verb : kVerbs) {
    if (word != verb.word) continue;
    if (verb.echoed) PrintOut(L"%ls\n", arguments[1]);
    return verb.run(argumentCount - 2, arguments + 2);
  }
  PrintOut(L"%ls\n", arguments[1]);
  return Usage();
}

std::uint32_t PackSettingsCode() { return SettingsCodeOf(ValuesOf(ButtonLidSettings)); }

bool UnpackSettingsCode(const wchar_t* code) {
  // Each test stops at the first character that fails it, so a short text is never read past its
  // terminator.
  if (code[0] != L'0' || (code[1] != L'0' && code[1] != L'x' && code[1] != L'X')) return false;
  ActionValues digits;
  for (int i = 0; i < 6; ++i) {
    const int value = HexDigitValue(code[2 + i]);
    if (value < 0) return false;
    digits[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(value);
  }
  ButtonLidSettings = SlotsOf(digits);
  return true;
}

bool IsHelpOption(std::wstring_view word) {
  return word == L"/?" || word == L"-?" || word == L"-h" || word == L"--help";
}
