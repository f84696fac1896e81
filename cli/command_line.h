// The command-line front end: runs one verb and returns the process exit code.
#pragma once

#include <cstdint>
#include <string_view>

// `arguments[0]` is the program, `arguments[1]` the verb, then what the verb takes: the settings
// code of "restore"; "run" reads its command from the command line as typed.
int RunCommand(int argumentCount, const wchar_t* const* arguments);

// The settings code of the six slots of ButtonLidSettings.
std::uint32_t PackSettingsCode();

// Assigns the six slots from a settings code as "block" prints it: "00" (or "0x", "0X") and six
// hexadecimal digits; anything after them is not read. Returns false, assigning nothing, for a
// text that is not such a code.
bool UnpackSettingsCode(const wchar_t* code);

// "/?", "-?", "-h" and "--help".
bool IsHelpOption(std::wstring_view word);
