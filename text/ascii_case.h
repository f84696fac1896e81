// Case folding of the ASCII letters alone. What the program compares without case is its own
// words and names (verbs, units, extensions, device names, GUIDs, Windows' folders), and a fold
// beyond ASCII would hang on the C runtime's locale.
#pragma once

constexpr wchar_t AsciiLower(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

constexpr wchar_t AsciiUpper(wchar_t c) {
  return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}
