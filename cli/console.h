// Formatted console output of wide-character text, one call per line.
#pragma once

#include <cstdint>

void PrintOut(const wchar_t* format, ...);
void PrintError(const wchar_t* format, ...);

// The platform's text for a status or error code, as ": Access is denied.", or "" when there is
// none. Good until the next call but one.
const wchar_t* StatusText(std::uint32_t status);
