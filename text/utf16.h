// UTF-16 text as the platform stores it, and cut without breaking a character.
#pragma once

#include <cstddef>
#include <string>

// The text of little-endian UTF-16 bytes, up to the first zero; an odd last byte is no character.
inline std::wstring Utf16Text(const unsigned char* bytes, std::size_t size) {
  std::wstring text;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const auto c = static_cast<wchar_t>(bytes[i] | bytes[i + 1] << 8);
    if (c == L'\0') break;
    text += c;
  }
  return text;
}

// How many of `text`'s first `most` units to keep so that a character of two, a surrogate pair,
// is kept whole or not at all.
inline std::size_t WholeCharacters(const std::wstring& text, std::size_t most) {
  if (most >= text.size()) return text.size();
  return most > 0 && text[most - 1] >= 0xD800 && text[most - 1] <= 0xDBFF ? most - 1 : most;
}
