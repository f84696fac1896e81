#include "command_line.h"

#include <array>
#include <string_view>

#include "button_lid_settings.h"
#include "child_process.h"
#include "command_path.h"
#include "console.h"
#include "hold.h"
#include "interrupts.h"
#include "version.h"

namespace {

constexpr const wchar_t* kUsage =
    L"usage: buttonlid run COMMAND [ARGUMENTS...]\n"
    L"       buttonlid block\n"
    L"       buttonlid restore CODE\n"
    L"       buttonlid show\n"
    L"       buttonlid help | --version\n"
    L"\n"
    L"  run      sets the power button, lid and sleep button actions to do nothing, runs COMMAND\n"
    L"           and puts the actions back when it ends\n"
    L"  block    sets the six actions to do nothing and prints the settings code to restore\n"
    L"  restore  puts back the actions that a settings code holds\n"
    L"  show     prints the current actions and their settings code, changing nothing\n"
    L"\n"
    L"Exit codes: run, the command's own; block and show, the settings code; restore, help and\n"
    L"--version, 0; -1 for any failure.\n";

int Usage() {
  PrintError(L"%ls", kUsage);
  return -1;
}

bool IsHelpWord(std::wstring_view word) {
  return word == L"help" || word == L"-h" || word == L"--help" || word == L"/?";
}

std::array<std::uint32_t, 6> SlotValues() {
  const ButtonLidSlots& slots = ButtonLidSettings;
  return {slots.powerButtonAc, slots.powerButtonDc, slots.lidAc,
          slots.lidDc,         slots.sleepButtonAc, slots.sleepButtonDc};
}

void PrintValues() {
  const std::array<std::uint32_t, 6> values = SlotValues();
  PrintOut(L"%d, %d, %d, %d, %d, %d\n", static_cast<int>(values[0]), static_cast<int>(values[1]),
           static_cast<int>(values[2]), static_cast<int>(values[3]), static_cast<int>(values[4]),
           static_cast<int>(values[5]));
}

// The values line and the code line; returns the code.
int PrintSaved() {
  PrintValues();
  const std::uint32_t code = PackSettingsCode();
  PrintOut(L"%08X\n", static_cast<unsigned>(code));
  return static_cast<int>(code);
}

// A settings code keeps one hexadecimal digit a slot; a larger value could not be brought back.
bool FitsSettingsCode() {
  for (std::uint32_t value : SlotValues()) {
    if (value > 0xF) return false;
  }
  return true;
}

void SetSlots(const std::uint32_t (&values)[6]) {
  ButtonLidSettings = {values[0], values[1], values[2], values[3], values[4], values[5]};
}

// Writes back the values in the slots: after a block, those that were read.
std::uint32_t PutBack() { return AccessButtonLidSettings(WriteSaved); }

// What block and show add when a run's hold is in force. Their output and exit codes stay as
// they are: the line goes to standard error, after the rest.
class HoldNotice {
 public:
  HoldNotice() : found_(LookAtHold(restore_)) {}
  ~HoldNotice() {
    if (found_ == HoldFound::kLive) {
      PrintError(
          L"buttonlid: a buttonlid run holds the actions: the values read are its zeros, and the "
          L"saved ones come back when it ends\n");
    } else if (found_ == HoldFound::kOrphaned) {
      SetSlots(restore_);
      PrintError(
          L"buttonlid: a buttonlid run ended without putting the actions back; the next run puts "
          L"them back, or restore them with: buttonlid restore %08X\n",
          static_cast<unsigned>(PackSettingsCode()));
    }
  }
  HoldNotice(const HoldNotice&) = delete;
  HoldNotice& operator=(const HoldNotice&) = delete;

 private:
  std::uint32_t restore_[6] = {};
  HoldFound found_;
};

int ReadFailed(std::uint32_t status) {
  PrintError(L"buttonlid: could not read the button and lid actions%ls (status %u)\n",
             StatusText(status), status);
  return -1;
}

// Reports a block whose zeros could not all be written, and whether what was written has been put
// back. Returns -1.
int PutBackFailed(std::uint32_t zeroStatus, std::uint32_t putBackStatus, int code) {
  if (putBackStatus == 0) {
    PrintError(
        L"buttonlid: could not set the actions to do nothing%ls (status %u); they were put back\n",
        StatusText(zeroStatus), zeroStatus);
  } else {
    PrintError(
        L"buttonlid: could not set the actions to do nothing%ls (status %u) nor put them back%ls "
        L"(status %u); restore them with: buttonlid restore %08X\n",
        StatusText(zeroStatus), zeroStatus, StatusText(putBackStatus), putBackStatus,
        static_cast<unsigned>(code));
  }
  return -1;
}

// Leaves nothing half-blocked. Returns -1.
int PutBackAfterFailedBlock(std::uint32_t zeroStatus, int code) {
  return PutBackFailed(zeroStatus, PutBack(), code);
}

int Block() {
  const HoldNotice notice;
  PrintOut(L"0\n");
  const std::uint32_t readStatus = AccessButtonLidSettings(ReadCurrent);
  if (readStatus != 0) {
    PrintSaved();
    return ReadFailed(readStatus);
  }
  PrintOut(L"1\n");
  if (!FitsSettingsCode()) {
    PrintSaved();
    PrintError(
        L"buttonlid: an action has a value above 15, which a settings code cannot hold; nothing "
        L"was changed\n");
    return -1;
  }
  {
    const WritePhase phase;
    const std::uint32_t zeroStatus = AccessButtonLidSettings(WriteZero);
    if (zeroStatus != 0) return PutBackAfterFailedBlock(zeroStatus, PrintSaved());
  }
  PrintOut(L"2\n");
  return PrintSaved();
}

int Restore(const wchar_t* code) {
  if (!UnpackSettingsCode(code)) {
    PrintError(
        L"buttonlid: a settings code is 00 and six hexadecimal digits, as block prints it (such "
        L"as 00331111)\n");
    return -1;
  }
  PrintValues();
  std::uint32_t status = 0;
  {
    const WritePhase phase;
    status = PutBack();
  }
  // A hold that an ended run left behind may hold nothing any more.
  std::uint32_t unused[6];
  LookAtHold(unused);
  if (status != 0) {
    PrintError(L"buttonlid: could not write the button and lid actions%ls (status %u)\n",
               StatusText(status), status);
    return -1;
  }
  return 0;
}

HoldMember member;  // this process's part in the hold, for as long as run's command runs

std::uint32_t LeaveTheHold() {
  const WritePhase phase;
  return LeaveHold(member).status;
}

void FollowTheActiveScheme() {
  const WritePhase phase;
  FollowActiveScheme(member);
}

// Says why the command cannot be run, if it cannot; before anything is blocked. `line` is the
// command line joined from `command`.
bool FoundCommand(CommandFound found, const wchar_t* const* command, const wchar_t* line) {
  switch (found) {
    case CommandFound::kFound:
      return true;
    case CommandFound::kBatchFile:
      // cmd would parse the arguments again: "&", "|" or "%" in one would run as a command.
      PrintError(
          L"buttonlid: %ls is a batch file, whose arguments cmd would read again as "
          L"commands; run it through cmd yourself: buttonlid run cmd /c %ls; nothing was "
          L"changed\n",
          command[0], line);
      return false;
    case CommandFound::kInCurrentFolder:
      PrintError(
          L"buttonlid: %ls is not a program in the folders of PATH; the one in the current "
          L"folder runs only when named so: buttonlid run .\\%ls; nothing was changed\n",
          command[0], command[0]);
      return false;
    case CommandFound::kNotFound:
      break;
  }
  PrintError(L"buttonlid: could not find the program %ls; nothing was changed\n", command[0]);
  return false;
}

// Reports a hold that could not be joined. Returns -1.
int JoinFailed(const HoldOutcome& outcome) {
  switch (outcome.failure) {
    case HoldFailure::kLock:
    case HoldFailure::kRecord:
      PrintError(L"buttonlid: could not %ls%ls (status %u); nothing was changed\n",
                 outcome.failure == HoldFailure::kLock ? L"have the lock that runs share"
                                                       : L"write the record of the hold",
                 StatusText(outcome.status), outcome.status);
      break;
    case HoldFailure::kTooMany:
      PrintError(L"buttonlid: too many runs hold the actions at once; nothing was changed\n");
      break;
    case HoldFailure::kRead:
      PrintSaved();
      return ReadFailed(outcome.status);
    case HoldFailure::kTooLarge:
      PrintOut(L"1\n");
      PrintSaved();
      PrintError(
          L"buttonlid: an action has a value above 15, which a settings code cannot hold; nothing "
          L"was changed\n");
      break;
    default:  // a 0 could not be written
      PrintOut(L"1\n");
      return PutBackFailed(outcome.status, outcome.putBackStatus, PrintSaved());
  }
  return -1;
}

int Run(int count, const wchar_t* const* command) {
  if (count == 0) return Usage();
  static wchar_t line[kCommandLineCapacity];
  if (!JoinCommandLine(count, command, line, kCommandLineCapacity)) {
    PrintError(L"buttonlid: the command line is longer than Windows allows; nothing was changed\n");
    return -1;
  }
  // Unquoted, Windows would try the first word alone first: C:\Tools\My.exe for C:\Tools\My Apps.
  static wchar_t path[kCommandLineCapacity];
  const int words = UnquotedPathLength(count, command, path, kCommandLineCapacity);
  if (words > 0) {
    JoinCommandLine(count - words, command + words, line, kCommandLineCapacity);
    PrintError(
        L"buttonlid: \"%ls\" is one path with spaces; put it in quotes: buttonlid run "
        L"\"%ls\"%ls%ls; nothing was changed\n",
        path, path, words < count ? L" " : L"", line);
    return -1;
  }
  static wchar_t program[kCommandLineCapacity];
  if (!FoundCommand(FindCommand(command[0], program, kCommandLineCapacity), command, line)) {
    return -1;
  }
  PrintOut(L"0\n");
  std::uint32_t before[6] = {};
  HoldOutcome joined;
  {
    const WritePhase phase;
    joined = JoinHold(member, before);
  }
  SetSlots(before);
  if (joined.failure != HoldFailure::kNone) return JoinFailed(joined);
  PrintOut(L"1\n");
  PrintOut(L"2\n");
  const int code = PrintSaved();
  const ChildOutcome outcome = RunCommandLine(program, line, LeaveTheHold, FollowTheActiveScheme);
  PrintValues();
  if (!outcome.started) {
    PrintError(L"buttonlid: could not start %ls%ls (error %u)\n", program,
               StatusText(outcome.startError), outcome.startError);
  }
  if (outcome.putBackStatus != 0) {
    PrintError(
        L"buttonlid: could not put the actions back%ls (status %u); restore them with: buttonlid "
        L"restore %08X\n",
        StatusText(outcome.putBackStatus), outcome.putBackStatus, static_cast<unsigned>(code));
  }
  if (!outcome.started || outcome.putBackStatus != 0) return -1;
  return static_cast<int>(outcome.exitCode);
}

int Show() {
  const HoldNotice notice;
  const std::uint32_t status = AccessButtonLidSettings(ReadCurrent);
  const int code = PrintSaved();
  return status != 0 ? ReadFailed(status) : code;
}

// Fills a buffer of fixed size and notes whether everything fitted.
struct LineWriter {
  wchar_t* line;
  std::size_t capacity;
  std::size_t length;
  bool fits;

  void Put(wchar_t c, std::size_t times = 1) {
    for (; times > 0; --times) {
      if (length + 1 < capacity) {
        line[length++] = c;
      } else {
        fits = false;
      }
    }
  }
};

// The platform's rules for splitting a command line, inverted: backslashes are literal except
// before a quote, so those and the ones before the closing quote are doubled.
void PutQuoted(LineWriter& writer, std::wstring_view argument) {
  const bool plain =
      !argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos;
  if (!plain) writer.Put(L'"');
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    writer.Put(L'\\', !plain && c == L'"' ? 2 * backslashes + 1 : backslashes);
    writer.Put(c);
    backslashes = 0;
  }
  writer.Put(L'\\', plain ? backslashes : 2 * backslashes);
  if (!plain) writer.Put(L'"');
}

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
  if (IsHelpWord(word)) {
    PrintOut(L"%ls", kUsage);
    return 0;
  }
  if (word == L"--version") {
    PrintOut(L"buttonlid %ls\n", kButtonlidVersion);
    return 0;
  }
  PrintOut(L"%ls\n", arguments[1]);
  if (word == L"block" || word == L"restore" || word == L"run") HoldOffInterrupts();
  if (word == L"block") return Block();
  if (word == L"restore" && argumentCount == 3) return Restore(arguments[2]);
  if (word == L"run") return Run(argumentCount - 2, arguments + 2);
  if (word == L"show") return Show();
  return Usage();
}

bool JoinCommandLine(int count, const wchar_t* const* arguments, wchar_t* line,
                     std::size_t capacity) {
  LineWriter writer{line, capacity, 0, true};
  for (int i = 0; i < count; ++i) {
    if (i > 0) writer.Put(L' ');
    PutQuoted(writer, arguments[i]);
  }
  line[writer.length] = L'\0';
  return writer.fits;
}

std::uint32_t PackSettingsCode() {
  std::uint32_t code = 0;
  for (std::uint32_t value : SlotValues()) {
    code = code << 4 | (value & 0xF);
  }
  return code;
}

bool UnpackSettingsCode(const wchar_t* code) {
  // Each test stops at the first character that fails it, so a short text is never read past its
  // terminator.
  if (code[0] != L'0' || (code[1] != L'0' && code[1] != L'x' && code[1] != L'X')) return false;
  std::uint32_t digits[6];
  for (int i = 0; i < 6; ++i) {
    const int value = HexDigitValue(code[2 + i]);
    if (value < 0) return false;
    digits[i] = static_cast<std::uint32_t>(value);
  }
  ButtonLidSettings = {digits[0], digits[1], digits[2], digits[3], digits[4], digits[5]};
  return true;
}
