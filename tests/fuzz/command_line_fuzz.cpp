// Runs the front end on arbitrary command lines against the fake platform, with arbitrary values in
// the scheme and a failure of an arbitrary read or write. Whatever the input, no value that a
// settings code cannot carry (above 15) may ever be written into the scheme, unless it is the
// value that the slot held before (a run puts back exactly what was there), and a run leaves
// neither the hold's lock taken, nor a write phase open, nor, unless a write failed, its record.
//
// Input: byte 0 picks the failing read or write (0 for none), bytes 1 to 6 are the scheme's six
// values (255 stands for 0xFFFFFFFF), the rest is the command line after the program's name.
//
// This file is built without coverage: the fuzzer is guided by the product's code alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "button_lid_settings.h"
#include "command_line.h"
#include "command_text.h"
#include "fake_platform.h"

namespace {

// Every read and write that the store makes of the active scheme, by the fake's names.
const char* const kCalls[] = {
    "ReadAC balanced power",  "ReadDC balanced power",  "ReadAC balanced lid",
    "ReadDC balanced lid",    "ReadAC balanced sleep",  "ReadDC balanced sleep",
    "WriteAC balanced power", "WriteDC balanced power", "WriteAC balanced lid",
    "WriteDC balanced lid",   "WriteAC balanced sleep", "WriteDC balanced sleep",
};
constexpr std::size_t kCallCount = sizeof kCalls / sizeof kCalls[0];

constexpr std::size_t kMaxWords = 8;

// The slot of a write as the fake names it, "WriteDC balanced lid 3": the action's pair, then mains
// or battery.
int SlotOfWrite(const std::string& call) {
  const int source = call.compare(0, 7, "WriteDC") == 0 ? 1 : 0;
  if (call.find(" power ") != std::string::npos) return source;
  if (call.find(" lid ") != std::string::npos) return 2 + source;
  return 4 + source;
}

// The machine as each input finds it.
const FakePlatform kFresh;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 7) return -1;
  fake.files.byPath = {{L"C:\\Windows\\system32\\x.exe", kProgram}};  // "run x" finds a program
  // The failure comes at the first such call or at a later one: a zero, or a value put back.
  const std::size_t pick = data[0] % (2 * kCallCount + 1);
  if (pick != 0) {
    fake.power
        .failures[std::string(kCalls[(pick - 1) % kCallCount]) + (pick > kCallCount ? "#2" : "")] =
        5;
  }
  ActionValues& scheme = fake.power.schemes["balanced"];
  for (int i = 0; i < kSlotCount; ++i) scheme[i] = data[1 + i] == 255 ? 0xFFFFFFFFu : data[1 + i];
  const ActionValues before = scheme;

  const wchar_t* const kProgramName = L"buttonlid.exe";
  fake.files.commandLine = kProgramName;
  fake.files.commandLine += L' ';
  const std::size_t lineStart = fake.files.commandLine.size();
  fake.files.commandLine.append(data + 7, data + size);
  std::wstring words[kMaxWords];
  const wchar_t* arguments[kMaxWords + 1] = {kProgramName};
  int count = 1;
  for (const wchar_t* text = SkipBlanks(fake.files.commandLine.c_str() + lineStart);
       *text != L'\0' && count < static_cast<int>(kMaxWords); ++count) {
    text = SkipBlanks(ArgumentWord(text, &words[count]));
    arguments[count] = words[count].c_str();
  }

  // A hold without a command lasts as long as --for or --until says, and is followed once a
  // simulated second: days of it would take the fuzzer's memory and time. The wall clock moves on
  // an hour at each wait, so that a hold until a time ends soon, and Ctrl+C ends any after two
  // simulated minutes.
  const std::uint64_t started = fake.waited.clockMs;
  fake.waited.whileWaiting = [started] {
    fake.hold.now += 36000000000;
    if (fake.waited.clockMs >= started + 120000) fake.guard.ctrlCCame = true;
  };
  RunCommand(count, arguments);

  for (const std::string& call : fake.power.calls) {
    if (call.rfind("Write", 0) != 0) continue;
    const unsigned long value = std::stoul(call.substr(call.rfind(' ') + 1));
    const bool putBack =
        call.find(" balanced ") != std::string::npos && value == before[SlotOfWrite(call)];
    if (value > 15 && !putBack) std::abort();
  }
  if (fake.power.schemesHandedOut != 0 || fake.hold.lockDepth != 0 || fake.guard.phaseDepth != 0)
    std::abort();
  if (fake.hold.Exists() && fake.power.failures.empty()) std::abort();

  // The machine afresh for the next input, here rather than at its start, so that each run frees
  // what it allocated: libFuzzer runs an input again, to look for a leak, when it did not. Copied,
  // it keeps the room that this run's maps, strings and log took, rather than allocating anew.
  ResetFakeTo(kFresh);
  return 0;
}
