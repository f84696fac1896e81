#include "json.h"

#include "console.h"

namespace {

bool IsHighSurrogate(unsigned c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(unsigned c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::wstring JsonString(const std::wstring& text) {
  std::wstring json = L"\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    const unsigned unit = static_cast<unsigned>(c) & 0xFFFF;
    if (c == L'"' || c == L'\\') {
      json += L'\\';
      json += c;
    } else if (c >= 0x20 && c < 0x7F) {
      json += c;
    } else if (IsHighSurrogate(unit) && i + 1 < text.size() &&
               IsLowSurrogate(static_cast<unsigned>(text[i + 1]) & 0xFFFF)) {
      json += Format(L"\\u%04x\\u%04x", unit, static_cast<unsigned>(text[i + 1]) & 0xFFFF);
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      // Half a pair is no character: a parser may refuse the whole document for it.
      json += L"\\ufffd";
    } else {
      json += Format(L"\\u%04x", unit);
    }
  }
  return json + L"\"";
}
