// Formatted console output of wide-character text, one call per line.
#pragma once

void PrintOut(const wchar_t* format, ...);
void PrintError(const wchar_t* format, ...);
