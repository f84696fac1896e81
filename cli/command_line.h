// The command-line front end: the table of verbs, and the one entry that runs a verb and returns
// the process exit code.
#pragma once

#include <string_view>
#include <vector>

// `arguments[0]` is the program, `arguments[1]` the verb, then what the verb takes: the settings
// code of "restore"; "run" reads its command from this process's command line as typed.
int RunCommand(int argumentCount, const wchar_t* const* arguments);

// "/?", "-?", "-h" and "--help".
bool IsHelpOption(std::wstring_view word);

// The word of `words` that `typed` was meant to be, or null: one that is the same but for case and
// one letter added, dropped or changed, or two side by side swapped; or else the one word that
// `typed` begins, but for case (a beginning that two of them share names neither). For verbs and
// options alike.
const wchar_t* MeantWord(std::wstring_view typed, const std::vector<const wchar_t*>& words);
