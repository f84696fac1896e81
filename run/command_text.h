// The words of a command line, by the rules that a program's start-up code splits it with: the
// same text that run hands on, read only as far as run needs.
#pragma once

#include <string>

const wchar_t* SkipBlanks(const wchar_t* text);

// The program's name at the start of `text`: up to the first space or tab outside quotes, which
// only group and are dropped. Returns where it ends.
const wchar_t* ProgramNameWord(const wchar_t* text, std::wstring* name);

// One argument at the start of `text`: quotes group; backslashes are literal except before a
// quote, where each pair makes one and an odd one makes the quote literal; "" within quotes is a
// literal quote. Returns where it ends.
const wchar_t* ArgumentWord(const wchar_t* text, std::wstring* argument);
