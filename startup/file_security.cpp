#include "file_security.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kWriteData = 0x2;   // also: add a file to a folder
constexpr std::uint32_t kAppendData = 0x4;  // also: add a folder to a folder
constexpr std::uint32_t kWriteExtendedAttributes = 0x10;
constexpr std::uint32_t kDeleteChild = 0x40;
constexpr std::uint32_t kWriteAttributes = 0x100;
constexpr std::uint32_t kDelete = 0x10000;
constexpr std::uint32_t kWriteDac = 0x40000;
constexpr std::uint32_t kWriteOwner = 0x80000;
constexpr std::uint32_t kGenericAll = 0x10000000;
constexpr std::uint32_t kGenericWrite = 0x40000000;

bool Trusted(const std::wstring& sid, const std::vector<std::wstring>& trusted) {
  return !sid.empty() && std::find(trusted.begin(), trusted.end(), sid) != trusted.end();
}

}  // namespace

std::uint32_t RightsThatChange(PathPart part) {
  // A folder further up is safe while nothing below it can be renamed away: to add something to
  // it (as Authenticated Users may to C:\) puts nothing in the path's place.
  const std::uint32_t replace = kDelete | kDeleteChild | kWriteDac | kWriteOwner | kGenericAll;
  if (part == PathPart::kFolderAbove) return replace;
  return replace | kWriteData | kAppendData | kWriteExtendedAttributes | kWriteAttributes |
         kGenericWrite;
}

Changer WhoElseCanChange(const ObjectSecurity& object, PathPart part,
                         const std::vector<std::wstring>& trusted) {
  // A link's own security says nothing of what it leads to, nor of the folders above that.
  if (object.reparsePoint) return {Changer::Why::kLink, L""};
  // The owner may always rewrite the entries.
  if (!Trusted(object.owner, trusted)) return {Changer::Why::kOwner, object.owner};
  if (!object.hasDacl) return {Changer::Why::kNoDacl, L""};
  const std::uint32_t rights = RightsThatChange(part);
  for (const AccessEntry& entry : object.entries) {
    if (entry.allows && !entry.inheritOnly && (entry.mask & rights) != 0 &&
        !Trusted(entry.sid, trusted)) {
      return {Changer::Why::kGranted, entry.sid};
    }
  }
  return {};
}

std::vector<std::wstring> PathToRoot(const std::wstring& path) {
  std::vector<std::wstring> parts;
  if (path.empty()) return parts;
  std::wstring at = path;
  while (!at.empty() && at.back() == L'\\') at.pop_back();
  parts.push_back(at);
  for (std::size_t cut = at.rfind(L'\\'); cut != std::wstring::npos && cut > 0;
       cut = at.rfind(L'\\')) {
    at.resize(cut);
    // "C:" is the drive's current folder, not its root.
    parts.push_back(at.size() == 2 && at[1] == L':' ? at + L'\\' : at);
  }
  return parts;
}
