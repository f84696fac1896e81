#include "command_line.h"

#include "console.h"
#include "run_platform.h"
#include "verbs.h"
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

int Help(const Arguments&) {
  PrintOut(L"%ls", kUsage);
  return 0;
}

int Version(const Arguments&) {
  PrintOut(L"buttonlid %ls\n", kButtonlidVersion);
  return 0;
}

struct Verb {
  const wchar_t* word;
  bool echoed;  // the word is printed first, as the scripts that read block's lines expect
  int (*withArguments)(const Arguments& arguments);
  int (*withLineAsTyped)(const wchar_t* commandLine);  // instead, for run
};

constexpr Verb kVerbs[] = {
    {L"block", true, Block, nullptr},    {L"restore", true, Restore, nullptr},
    {L"show", true, Show, nullptr},      {L"run", false, nullptr, Run},
    {L"status", false, Status, nullptr}, {L"recover", false, Recover, nullptr},
    {L"help", false, Help, nullptr},     {L"--version", false, Version, nullptr},
};

}  // namespace

int Usage() {
  PrintError(L"%ls", kUsage);
  return -1;
}

int RunCommand(int argumentCount, const wchar_t* const* arguments) {
  if (argumentCount < 2) return Usage();
  const std::wstring_view word = arguments[1];
  if (IsHelpOption(word)) return Help({argumentCount - 2, arguments + 2});
  for (const Verb& verb : kVerbs) {
    if (word != verb.word) continue;
    if (verb.echoed) PrintOut(L"%ls\n", arguments[1]);
    if (verb.withLineAsTyped != nullptr) return verb.withLineAsTyped(ProcessCommandLine());
    return verb.withArguments({argumentCount - 2, arguments + 2});
  }
  PrintOut(L"%ls\n", arguments[1]);
  return Usage();
}

bool IsHelpOption(std::wstring_view word) {
  return word == L"/?" || word == L"-?" || word == L"-h" || word == L"--help";
}
