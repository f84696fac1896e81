#include "command_path.h"

#include <cwchar>

namespace {

// Appends `text` at `length`; false if it does not fit with the terminating zero.
bool Append(wchar_t* path, std::size_t capacity, std::size_t& length, const wchar_t* text) {
  const std::size_t size = std::wcslen(text);
  if (length + size + 1 > capacity) return false;
  std::wmemcpy(path + length, text, size + 1);
  length += size;
  return true;
}

}  // namespace

int UnquotedPathLength(int count, const wchar_t* const* arguments, wchar_t* path,
                       std::size_t capacity) {
  for (int words = count; words >= 2; --words) {
    std::size_t length = 0;
    bool fits = true;
    for (int i = 0; i < words && fits; ++i) {
      fits = (i == 0 || Append(path, capacity, length, L" ")) &&
             Append(path, capacity, length, arguments[i]);
    }
    if (!fits) continue;
    if (IsFile(path)) return words;
    std::size_t withExe = length;
    if (Append(path, capacity, withExe, L".exe") && IsFile(path)) {
      path[length] = L'\0';
      return words;
    }
  }
  return 0;
}
