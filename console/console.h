// Console output of wide-character text, one call per line, and the platform's words for a status.
// On Windows in console_win32.cpp; the unit tests link a stand-in that keeps what was printed.
#pragma once

#include <cstdint>
#include <string>

void PrintOut(const wchar_t* format, ...);
void PrintError(const wchar_t* format, ...);

// The text that a format makes, as printf would print it.
std::wstring Format(const wchar_t* format, ...);

// The platform's words for a status, such as "Access is denied.", with any insert in them ("%1")
// filled with `subject`; empty when it has none.
std::wstring StatusText(std::uint32_t status, const wchar_t* subject);
