#include "command_path.h"

#include <cwchar>
#include <cwctype>

namespace {

// Appends `text` at `length`; false if it does not fit with the terminating zero.
bool Append(wchar_t* path, std::size_t capacity, std::size_t& length, const wchar_t* text) {
  const std::size_t size = std::wcslen(text);
  if (length + size + 1 > capacity) return false;
  std::wmemcpy(path + length, text, size + 1);
  length += size;
  return true;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/' || c == L':'; }

bool HasSeparator(const wchar_t* name) {
  for (; *name != L'\0'; ++name) {
    if (IsSeparator(*name)) return true;
  }
  return false;
}

// Whether the last part of the name, after its last separator, has a dot.
bool HasExtension(const wchar_t* name) {
  bool dot = false;
  for (; *name != L'\0'; ++name) {
    if (IsSeparator(*name)) dot = false;
    if (*name == L'.') dot = true;
  }
  return dot;
}

bool EndsWith(const wchar_t* text, std::size_t length, const wchar_t* end) {
  const std::size_t size = std::wcslen(end);
  if (length < size) return false;
  for (std::size_t i = 0; i < size; ++i) {
    if (std::towlower(text[length - size + i]) != static_cast<wint_t>(end[i])) return false;
  }
  return true;
}

// Looks for the program at `path`, whose first `length` characters are set: as it is if the name
// has an extension, otherwise with ".com", then ".exe"; leaves the one found in `path`.
bool TryProgram(wchar_t* path, std::size_t capacity, std::size_t length, bool extension) {
  path[length] = L'\0';
  if (extension) return IsFile(path);
  const wchar_t* const suffixes[] = {L".com", L".exe"};
  for (const wchar_t* suffix : suffixes) {
    std::size_t withSuffix = length;
    path[length] = L'\0';
    if (Append(path, capacity, withSuffix, suffix) && IsFile(path)) return true;
  }
  return false;
}

// A folder of PATH that can be searched: absolute ("C:\..." or "\\server\..."); a relative one
// would be the current folder again.
bool IsAbsolute(const wchar_t* folder, std::size_t length) {
  return (length >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) ||
         (length >= 2 && folder[0] == L'\\' && folder[1] == L'\\');
}

bool SearchFolders(const wchar_t* name, bool extension, wchar_t* path, std::size_t capacity) {
  static wchar_t folders[32768];
  if (!GetSearchPath(folders, sizeof folders / sizeof folders[0])) return false;
  for (const wchar_t* folder = folders; *folder != L'\0';) {
    const wchar_t* end = std::wcschr(folder, L';');
    if (end == nullptr) end = folder + std::wcslen(folder);
    const wchar_t* start = folder;
    const wchar_t* stop = end;
    if (stop - start >= 2 && *start == L'"' && stop[-1] == L'"') ++start, --stop;
    const std::size_t length = static_cast<std::size_t>(stop - start);
    if (IsAbsolute(start, length) && length + 1 < capacity) {
      std::wmemcpy(path, start, length);
      std::size_t size = length;
      path[size] = L'\0';
      if ((start[length - 1] == L'\\' || start[length - 1] == L'/' ||
           Append(path, capacity, size, L"\\")) &&
          Append(path, capacity, size, name) && TryProgram(path, capacity, size, extension)) {
        return true;
      }
    }
    folder = *end == L';' ? end + 1 : end;
  }
  return false;
}

}  // namespace

CommandFound FindCommand(const wchar_t* name, wchar_t* path, std::size_t capacity) {
  const bool extension = HasExtension(name);
  std::size_t length = 0;
  const bool separator = HasSeparator(name);
  if (separator
          ? Append(path, capacity, length, name) && TryProgram(path, capacity, length, extension)
          : SearchFolders(name, extension, path, capacity)) {
    const std::size_t size = std::wcslen(path);
    return EndsWith(path, size, L".bat") || EndsWith(path, size, L".cmd") ? CommandFound::kBatchFile
                                                                          : CommandFound::kFound;
  }
  length = 0;
  const bool here = !separator && Append(path, capacity, length, name) &&
                    TryProgram(path, capacity, length, extension);
  path[0] = L'\0';
  return here ? CommandFound::kInCurrentFolder : CommandFound::kNotFound;
}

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
