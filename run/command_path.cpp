#include "command_path.h"

#include <cstring>

#include "ascii_case.h"
#include "run_platform.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/' || c == L':'; }

bool HasSeparator(const std::wstring& name) {
  for (wchar_t c : name) {
    if (IsSeparator(c)) return true;
  }
  return false;
}

// Whether the last part of the name, after its last separator, has a dot.
bool HasExtension(const std::wstring& name) {
  bool dot = false;
  for (wchar_t c : name) {
    if (IsSeparator(c)) dot = false;
    if (c == L'.') dot = true;
  }
  return dot;
}

bool SameText(const std::wstring& text, const wchar_t* lower) {
  if (text.size() != std::wcslen(lower)) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (AsciiLower(text[i]) != lower[i]) return false;
  }
  return true;
}

bool EndsWith(const std::wstring& text, const wchar_t* lowerEnd) {
  const std::size_t size = std::wcslen(lowerEnd);
  return text.size() >= size && SameText(text.substr(text.size() - size), lowerEnd);
}

// Looks for the program at `path`: as it is if the name has an extension, otherwise with ".com",
// then ".exe"; leaves the one found in `path`.
bool TryProgram(std::wstring& path) {
  if (HasExtension(path)) return IsFile(path);
  for (const wchar_t* suffix : {L".com", L".exe"}) {
    if (IsFile(path + suffix)) {
      path += suffix;
      return true;
    }
  }
  return false;
}

// A folder of PATH that can be searched: absolute ("C:\..." or "\\server\..."); a relative one,
// "C:tools" as well, would be a current folder again.
bool IsAbsolute(const std::wstring& folder) {
  return (folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) ||
         (folder.size() >= 2 && folder[0] == L'\\' && folder[1] == L'\\');
}

bool SearchFolders(const std::wstring& name, std::wstring* path) {
  const std::wstring folders = PathVariable();
  for (std::size_t start = 0; start < folders.size();) {
    std::size_t end = folders.find(L';', start);
    if (end == std::wstring::npos) end = folders.size();
    std::wstring folder = folders.substr(start, end - start);
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') {
      folder = folder.substr(1, folder.size() - 2);
    }
    if (IsAbsolute(folder)) {
      *path = folder;
      if (path->back() != L'\\' && path->back() != L'/') *path += L'\\';
      *path += name;
      if (TryProgram(*path)) return true;
    }
    start = end + 1;
  }
  return false;
}

// The commands that cmd carries out itself; there is no program of their name to start.
bool IsCmdBuiltIn(const std::wstring& name) {
  static const wchar_t* const kBuiltIns[] = {
      L"assoc", L"break",  L"call",     L"cd",    L"chdir",    L"cls",    L"color", L"copy",
      L"date",  L"del",    L"dir",      L"echo",  L"endlocal", L"erase",  L"exit",  L"for",
      L"ftype", L"goto",   L"if",       L"md",    L"mkdir",    L"mklink", L"move",  L"path",
      L"pause", L"popd",   L"prompt",   L"pushd", L"rd",       L"rem",    L"ren",   L"rename",
      L"rmdir", L"set",    L"setlocal", L"shift", L"start",    L"time",   L"title", L"type",
      L"ver",   L"verify", L"vol"};
  for (const wchar_t* builtIn : kBuiltIns) {
    if (SameText(name, builtIn)) return true;
  }
  return false;
}

// What the file found is, by its extension and then by its first bytes.
CommandFound KindOf(const std::wstring& path) {
  if (EndsWith(path, L".bat") || EndsWith(path, L".cmd")) return CommandFound::kBatchFile;
  if (EndsWith(path, L".msi")) return CommandFound::kInstallerPackage;
  if (EndsWith(path, L".ps1")) return CommandFound::kPowerShellScript;
  unsigned char bytes[2];
  const Result<std::size_t, FileUnread> read = ReadFileStart(path, bytes, sizeof bytes);
  // A file that cannot be read is left to the start, which says why.
  if (!read.ok()) {
    return read.error() == FileUnread::kNotARegularFile ? CommandFound::kNotAFile
                                                        : CommandFound::kFound;
  }
  if (read.value() == 2 && bytes[0] == 'M' && bytes[1] == 'Z') return CommandFound::kFound;
  return CommandFound::kNotAProgram;
}

bool StartsWith(const unsigned char* bytes, std::size_t size, const char* start) {
  const std::size_t length = std::strlen(start);
  return size >= length && std::memcmp(bytes, start, length) == 0;
}

}  // namespace

bool IsDeviceName(const std::wstring& name) {
  std::size_t start = name.size();
  while (start > 0 && !IsSeparator(name[start - 1])) --start;
  std::wstring base = name.substr(start, name.find(L'.', start) - start);
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (const wchar_t* device : {L"con", L"prn", L"aux", L"nul", L"conin$", L"conout$"}) {
    if (SameText(base, device)) return true;
  }
  if (base.size() != 4 || base[3] < L'1' || base[3] > L'9') return false;
  return SameText(base.substr(0, 3), L"com") || SameText(base.substr(0, 3), L"lpt");
}

CommandFound FindCommand(const std::wstring& name, std::wstring* path) {
  path->clear();
  if (IsDeviceName(name)) return CommandFound::kDevice;
  const bool separator = HasSeparator(name);
  *path = name;
  if (separator ? TryProgram(*path) : SearchFolders(name, path)) {
    return KindOf(*path);
  }
  path->clear();
  if (separator) return CommandFound::kNotFound;
  if (IsCmdBuiltIn(name)) return CommandFound::kCmdBuiltIn;
  // One in the current folder is never run by its bare name; what it is tells what would run it.
  std::wstring here = name;
  if (!TryProgram(here)) return CommandFound::kNotFound;
  const CommandFound kind = KindOf(here);
  if (kind == CommandFound::kFound) return CommandFound::kInCurrentFolder;
  *path = here;
  return kind;
}

const wchar_t* DescribeFile(const std::wstring& path) {
  unsigned char bytes[512];
  const Result<std::size_t, FileUnread> read = ReadFileStart(path, bytes, sizeof bytes);
  if (!read.ok()) {
    return read.error() == FileUnread::kNotARegularFile ? L"a device or a pipe"
                                                        : L"a file that cannot be read";
  }
  const std::size_t size = read.value();
  if (size == 0) return L"an empty file";
  if (StartsWith(bytes, size, "PK\x03\x04")) return L"a zip archive";
  if (StartsWith(bytes, size, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
    return L"a compound file, such as an installer package or an Office document";
  }
  if (StartsWith(bytes, size, "%PDF")) return L"a PDF document";
  if (StartsWith(bytes, size, "\xFF\xFE") || StartsWith(bytes, size, "\xFE\xFF")) {
    return L"a text file";
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] < 0x20 && bytes[i] != '\t' && bytes[i] != '\r' && bytes[i] != '\n') {
      return L"a file that does not begin as a Windows program does";
    }
  }
  return L"a text file";
}

std::size_t UnquotedPathLength(const std::wstring& command) {
  // The ends of the words, as typed, up to the first word with a quote in it.
  std::size_t longest = 0;
  std::size_t end = 0;
  for (int words = 1;; ++words) {
    const std::size_t start = command.find_first_not_of(L" \t", end);
    if (start == std::wstring::npos) break;
    end = command.find_first_of(L" \t", start);
    if (end == std::wstring::npos) end = command.size();
    if (command.find(L'"', start) < end) break;
    const std::wstring path = command.substr(0, end);
    if (words >= 2 && (IsFile(path) || IsFile(path + L".exe"))) longest = end;
  }
  return longest;
}
