// The command-line front end: runs one command word and returns the process exit code.
#pragma once

#include <cstddef>
#include <cstdint>

// `arguments[0]` is the program, `arguments[1]` the command word, then what the word takes: the
// settings code of "restore", the command and its arguments of "run".
int RunCommand(int argumentCount, const wchar_t* const* arguments);

// The most characters that a command line can have, with its terminating zero.
constexpr std::size_t kCommandLineCapacity = 32767;

// Writes into `line` one command line from the arguments, quoted so that the command receives
// each as it is here. Returns false, with the line cut short, if it needs more than `capacity`.
bool JoinCommandLine(int count, const wchar_t* const* arguments, wchar_t* line,
                     std::size_t capacity);

// The six slots, one hexadecimal digit each, slot 0 in bits 23 to 20; only the low four bits of a
// slot are kept.
std::uint32_t PackSettingsCode();

// Assigns the six slots from a settings code as "block" prints it: "00" (or "0x", "0X") and six
// hexadecimal digits; anything after them is not read. Returns false, assigning nothing, for a
// text that is not such a code.
bool UnpackSettingsCode(const wchar_t* code);
