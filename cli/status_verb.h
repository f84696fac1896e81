// "buttonlid status": what is held now and by whom, for people or, with --json, for scripts.
#pragma once

#include <cstdint>
#include <string>

// Changes nothing, and takes the hold's lock only to read its record. Returns 0, or -1 when the
// actions could not be read.
int StatusVerb(int count, const wchar_t* const* arguments);

// A JSON string of `text`, in quotes, escaped as JSON requires; anything beyond ASCII as \uXXXX
// (UTF-16 code units), so that the output is the same bytes whatever the console's code page.
std::wstring JsonString(const std::wstring& text);

// A file time (100 ns steps since 1601, UTC) in ISO 8601: "2026-12-21T06:41:00Z".
std::wstring IsoTime(std::uint64_t fileTime);
