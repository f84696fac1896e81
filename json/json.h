// JSON text, for status --json.
#pragma once

#include <string>

// A JSON string of `text`, in quotes, escaped as JSON requires; anything beyond ASCII as \uXXXX
// (UTF-16 code units), so that the output is the same bytes whatever the console's code page.
std::wstring JsonString(const std::wstring& text);
