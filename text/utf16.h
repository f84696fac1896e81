// UTF-16 text as the platform stores it, cut without breaking a character, and as UTF-8 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The UTF-8 bytes of UTF-16 text, as a file or a pipe gets them: a pair is one character of four
// bytes, and a surrogate without its other half, which no encoding holds, is U+FFFD. (Where
// wchar_t is wider, as on Linux, a unit above U+FFFF is that character.)
inline std::string Utf8Bytes(const std::wstring& text) {
  std::string bytes;
  const auto put = [&bytes](std::uint32_t c, int count, unsigned lead) {
    bytes += static_cast<char>(lead | c >> 6 * (count - 1));
    for (int i = count - 2; i >= 0; --i) bytes += static_cast<char>(0x80 | ((c >> 6 * i) & 0x3F));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = static_cast<std::uint32_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() &&
        static_cast<std::uint32_t>(text[i + 1]) >= 0xDC00 &&
        static_cast<std::uint32_t>(text[i + 1]) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(text[++i]) - 0xDC00);
    } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      bytes += static_cast<char>(c);
    } else if (c < 0x800) {
      put(c, 2, 0xC0);
    } else if (c < 0x10000) {
      put(c, 3, 0xE0);
    } else {
      put(c, 4, 0xF0);
    }
  }
  return bytes;
}
