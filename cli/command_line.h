// The command-line front end: the table of verbs, and the one entry that runs a verb and returns
// the process exit code.
#pragma once

#include <string_view>

// `arguments[0]` is the program, `arguments[1]` the verb, then what the verb takes: the settings
// code of "restore"; "run" reads its command from this process's command line as typed.
int RunCommand(int argumentCount, const wchar_t* const* arguments);

// "/?", "-?", "-h" and "--help".
bool IsHelpOption(std::wstring_view word);
