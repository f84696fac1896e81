// The power library, the conversion of GUIDs and their freeing, and the policies.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <string_view>

#include "fake_platform.h"
#include "policy_platform.h"
#include "power_policy.h"

namespace {

// Each known scheme's identifier carries its position among the schemes in Data1.
GUID SchemeGuid(const std::string& name) {
  GUID guid{};
  // The map is sorted by name, so "balanced" gets 0x5c4e0000 and "presentation" 0x5c4e0001. A name
  // that is not in the map gets the position past the last, which no known scheme has. Adding a
  // scheme that sorts earlier moves the identifiers after it.
  guid.Data1 = 0x5c4e0000u + static_cast<std::uint32_t>(std::distance(
                                 fake.power.schemes.begin(), fake.power.schemes.find(name)));
  guid.Data2 = 0xfa4e;
  return guid;
}

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string SchemeName(const GUID* scheme) {
  if (scheme == nullptr) return "null";
  // Identifiers are made anew and compared, so one taken before the map changed may name another
  // scheme now. Deleted schemes still have their names here.
  for (const auto& entry : fake.power.schemes) {
    if (SameGuid(*scheme, SchemeGuid(entry.first))) return entry.first;
  }
  return "unknown";
}

// The number that the hex digits at `text` make, -1 when one of them is not a hex digit.
long long Hex(const wchar_t* text, int digits) {
  long long number = 0;
  for (int i = 0; i < digits; ++i) {
    const wchar_t c = text[i];
    const int digit = c >= L'0' && c <= L'9'   ? c - L'0'
                      : c >= L'a' && c <= L'f' ? c - L'a' + 10
                      : c >= L'A' && c <= L'F' ? c - L'A' + 10
                                               : -1;
    if (digit < 0) return -1;
    // "1a" makes 1 * 16 + 10 = 26. At most eight digits are asked for, so the number fits and
    // stays clear of -1.
    number = number * 16 + digit;
  }
  return number;
}

// A GUID from its braced text, "{4f971e89-eebd-4455-a8de-9e59040e7347}"; all zeros for another
// text.
GUID ParseGuid(const wchar_t* text) {
  GUID guid{};
  const std::wstring_view braced(text);
  // 38 is 32 digits, 4 dashes and 2 braces. Checking the length first keeps the fixed positions
  // below inside the text.
  if (braced.size() != 38 || braced[0] != L'{' || braced[9] != L'-' || braced[14] != L'-' ||
      braced[19] != L'-' || braced[24] != L'-' || braced[37] != L'}') {
    return guid;
  }
  // Where each of Data4's bytes begins: two before the last dash, six after it.
  constexpr int kData4At[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  long long parts[11] = {Hex(text + 1, 8), Hex(text + 10, 4), Hex(text + 15, 4)};
  // In the example above, positions 20 and 22 give a8 and de, and position 25, past the dash at
  // 24, gives 9e.
  for (int i = 0; i < 8; ++i) parts[3 + i] = Hex(text + kData4At[i], 2);
  for (const long long part : parts) {
    if (part < 0) return GUID{};
  }
  guid.Data1 = static_cast<std::uint32_t>(parts[0]);
  guid.Data2 = static_cast<std::uint16_t>(parts[1]);
  guid.Data3 = static_cast<std::uint16_t>(parts[2]);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<std::uint8_t>(parts[3 + i]);
  return guid;
}

const GUID kButtonSubgroup = ParseGuid(kButtonSubgroupText);
const GUID kSleepSubgroup = ParseGuid(kSleepSubgroupText);
const GUID kSleepAfter = ParseGuid(kSleepAfterText);
// How the log names the setting of each pair of slots.
const char* const kSettingNames[] = {"power", "lid", "sleep"};

// The identifiers given out and not yet freed. The set lies outside `fake`, so a reset does not
// empty it.
std::set<GUID*> handedOut;

std::string Root(HKEY rootKey) { return rootKey == nullptr ? "" : " root"; }

// The status that a failure names for the call, or 0.
DWORD FailureFor(const std::string& call) {
  // Each key that the call begins with is counted, whether or not it fails the call, until one
  // does. With "ReadDC balanced power#2", the first such read counts 1 and goes ahead, the second
  // counts 2 and fails, and the third goes ahead again. As only the beginning is compared,
  // "Enumerate 1" also matches "Enumerate 10".
  for (const auto& [key, status] : fake.power.failures) {
    const std::size_t hash = key.find('#');
    if (call.compare(0, hash == std::string::npos ? key.size() : hash, key, 0, hash) != 0) {
      continue;
    }
    const int count = ++fake.power.failuresSeen[key];
    if (hash == std::string::npos || count == std::stoi(key.substr(hash + 1))) return status;
  }
  return 0;
}

// The slot of the setting for the source, or -1 for a setting that is none of the three.
int SlotOf(const GUID* setting, PowerSource source) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    // The source must match too, because a setting has the same GUID on mains and on battery and
    // only the two together make one slot.
    if (setting != nullptr && kActions[slot].source == source &&
        SameGuid(*setting, ParseGuid(kActions[slot].setting))) {
      return slot;
    }
  }
  return -1;
}

// Logs one read or write and finds its value in the scheme; returns a status, 0 to go ahead.
DWORD Access(const char* operation, const char* function, PowerSource source, HKEY rootKey,
             const GUID* scheme, const GUID* subgroup, const GUID* setting, std::uint32_t** value,
             const std::string& written) {
  const int slot = SlotOf(setting, source);
  const bool sleepAfter = setting != nullptr && SameGuid(*setting, kSleepAfter);
  // Slots 2 and 3 both give index 1, "lid"; the operation's name tells the power source.
  const std::string call = std::string(operation) + " " + SchemeName(scheme) + " " +
                           (sleepAfter ? "sleepafter"
                            : slot < 0 ? "unknown"
                                       : kSettingNames[slot / 2]) +
                           written;
  // The call is logged before anything can refuse it, so failed calls show in the log. " root"
  // goes into the log only, and the keys of failures match with or without a root key.
  fake.power.calls.push_back(call + Root(rootKey));
  if (fake.power.libraryMissing) return kModNotFound;
  if (fake.power.missingFunction == function) return kProcNotFound;
  // Scripted failures come before the arguments are checked, so a test can choose the status even
  // for a scheme that is unknown or deleted.
  if (const DWORD status = FailureFor(call)) return status;
  const auto found =
      scheme == nullptr ? fake.power.schemes.end() : fake.power.schemes.find(SchemeName(scheme));
  if (found == fake.power.schemes.end() || fake.power.deleted.count(found->first) == 1) {
    return kInvalidParameter;
  }
  // The timeout exists on battery only: asked for on mains, it has no slot and ends as an invalid
  // parameter below. A scheme without an entry gets one of 0.
  if (sleepAfter && source == PowerSource::kDc && subgroup != nullptr &&
      SameGuid(*subgroup, kSleepSubgroup)) {
    *value = &fake.power.sleepAfter[found->first];
    return 0;
  }
  if (slot < 0 || subgroup == nullptr || !SameGuid(*subgroup, kButtonSubgroup)) {
    return kInvalidParameter;
  }
  *value = &found->second[static_cast<std::size_t>(slot)];
  return 0;
}

DWORD Read(const char* operation, const char* function, PowerSource source, HKEY rootKey,
           const GUID* scheme, const GUID* subgroup, const GUID* setting, DWORD* value) {
  std::uint32_t* stored = nullptr;
  const DWORD status =
      Access(operation, function, source, rootKey, scheme, subgroup, setting, &stored, "");
  // On failure the caller's value is left as it was.
  if (status == 0) *value = *stored;
  return status;
}

DWORD Write(const char* operation, const char* function, PowerSource source, HKEY rootKey,
            const GUID* scheme, const GUID* subgroup, const GUID* setting, DWORD value) {
  // Runs before the scheme is looked up and the failures are consulted, so whatever it changes
  // there already holds for this write.
  if (fake.power.beforeWrite) fake.power.beforeWrite();
  std::uint32_t* stored = nullptr;
  // The value is part of the call's line, which lets a failure pick out writes of one value.
  const DWORD status = Access(operation, function, source, rootKey, scheme, subgroup, setting,
                              &stored, " " + std::to_string(value));
  if (status == 0) *stored = value;
  return status;
}

}  // namespace

ModernStandbyRead ReadModernStandby() {
  if (fake.power.modernStandbyStatus != 0) return {fake.power.modernStandbyStatus, false};
  return {0, fake.power.modernStandby};
}

Result<BatteryState, std::uint32_t> ReadBatteryState() {
  ++fake.power.batteryReads;
  // Lets a test tell whether the battery was asked about while the hold's lock was taken.
  fake.power.batteryReadLockDepth = fake.hold.lockDepth;
  if (fake.power.batteryStatus != 0) return Fail(fake.power.batteryStatus);
  return fake.power.battery;
}

HRESULT GuidFromText(const wchar_t* text, GUID* guid) {
  fake.power.calls.push_back("Convert");
  *guid = ParseGuid(text);
  // Answers success for any text; a malformed one shows only as a GUID of zeros.
  return 0;
}

// Each success with a scheme hands out a new GUID that the caller owns until it passes it to
// FreeActiveScheme; schemesHandedOut goes back to 0 when all are freed.
DWORD PowerGetActiveScheme(HKEY rootKey, GUID** activeScheme) {
  fake.power.calls.push_back("GetActive" + Root(rootKey));
  if (fake.power.libraryMissing) return kModNotFound;
  if (fake.power.missingFunction == "PowerGetActiveScheme") return kProcNotFound;
  if (fake.power.noActiveScheme) {
    *activeScheme = nullptr;
    return 0;
  }
  *activeScheme = new GUID(SchemeGuid(fake.power.activeScheme));
  handedOut.insert(*activeScheme);
  ++fake.power.schemesHandedOut;
  return 0;
}

void FreeActiveScheme(GUID* scheme) {
  // The name is read through the pointer, so this must come before the delete.
  fake.power.calls.push_back("Free " + SchemeName(scheme));
  // Only a pointer that PowerGetActiveScheme gave is deleted and counted; null, for one, is just
  // logged.
  if (handedOut.erase(scheme) == 1) {
    delete scheme;
    --fake.power.schemesHandedOut;
  }
}

DWORD PowerReadFriendlyName(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                            const GUID* setting, unsigned char* buffer, DWORD* bufferSize) {
  const std::string name = SchemeName(scheme);
  fake.power.calls.push_back("Name " + name + Root(rootKey));
  if (subgroup != nullptr || setting != nullptr) return kInvalidParameter;
  const auto found = fake.power.schemeNames.find(name);
  if (found == fake.power.schemeNames.end()) return 2;  // ERROR_FILE_NOT_FOUND
  const std::u16string& text = found->second;
  // The size is in bytes and includes the ending null: "Balanced" needs 2 * (8 + 1) = 18.
  if (*bufferSize < 2 * (text.size() + 1)) return 234;  // ERROR_MORE_DATA
  // Goes one past the text to write the ending null, each character with its low byte first as
  // UTF-16LE has it, whatever the width of wchar_t.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char16_t c = i < text.size() ? text[i] : u'\0';
    buffer[2 * i] = static_cast<unsigned char>(c & 0xFF);
    buffer[2 * i + 1] = static_cast<unsigned char>(c >> 8);
  }
  *bufferSize = static_cast<DWORD>(2 * (text.size() + 1));
  return 0;
}

DWORD PowerEnumerate(HKEY rootKey, const GUID* scheme, const GUID* subgroup, DWORD accessFlags,
                     DWORD index, unsigned char* buffer, DWORD* bufferSize) {
  fake.power.calls.push_back("Enumerate " + std::to_string(index) + Root(rootKey));
  if (fake.power.libraryMissing) return kModNotFound;
  if (const DWORD status = FailureFor("Enumerate " + std::to_string(index))) return status;
  if (scheme != nullptr || subgroup != nullptr || accessFlags != 16) return kInvalidParameter;
  DWORD listed = 0;
  for (const auto& entry : fake.power.schemes) {
    // The `||` skips the count for a deleted scheme, so it takes up no index. With "balanced"
    // deleted, index 0 gives "presentation" and index 1 ends the listing.
    if (fake.power.deleted.count(entry.first) == 1 || listed++ != index) continue;
    if (*bufferSize < sizeof(GUID)) return 234;  // ERROR_MORE_DATA
    const GUID guid = SchemeGuid(entry.first);
    std::memcpy(buffer, &guid, sizeof guid);
    *bufferSize = sizeof guid;
    return 0;
  }
  return 259;  // ERROR_NO_MORE_ITEMS
}

DWORD PowerSetActiveScheme(HKEY rootKey, const GUID* scheme) {
  fake.power.calls.push_back("SetActive " + SchemeName(scheme) + Root(rootKey));
  if (fake.power.libraryMissing) return kModNotFound;
  if (fake.power.setActiveStatus != 0) return fake.power.setActiveStatus;
  // The scheme named becomes the active one, as on Windows.
  const std::string name = SchemeName(scheme);
  // A scheme that is unknown or deleted leaves the active one in place, though the answer is still
  // 0.
  if (fake.power.schemes.count(name) == 1 && fake.power.deleted.count(name) == 0) {
    fake.power.activeScheme = name;
  }
  return 0;
}

DWORD PowerReadACValueIndex(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                            const GUID* setting, DWORD* value) {
  // __func__ hands on this function's own name, which is what missingFunction is compared with;
  // the other three calls below do the same.
  return Read("ReadAC", __func__, PowerSource::kAc, rootKey, scheme, subgroup, setting, value);
}

DWORD PowerReadDCValueIndex(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                            const GUID* setting, DWORD* value) {
  return Read("ReadDC", __func__, PowerSource::kDc, rootKey, scheme, subgroup, setting, value);
}

DWORD PowerWriteACValueIndex(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                             const GUID* setting, DWORD value) {
  return Write("WriteAC", __func__, PowerSource::kAc, rootKey, scheme, subgroup, setting, value);
}

DWORD PowerWriteDCValueIndex(HKEY rootKey, const GUID* scheme, const GUID* subgroup,
                             const GUID* setting, DWORD value) {
  return Write("WriteDC", __func__, PowerSource::kDc, rootKey, scheme, subgroup, setting, value);
}

// The identifier holds only as long as the set of schemes stays the same, since it carries the
// scheme's position.
SchemeId FakeSchemeId(const std::string& name) {
  const GUID guid = SchemeGuid(name);
  SchemeId id;
  std::memcpy(id.bytes, &guid, sizeof id.bytes);
  return id;
}

std::optional<std::uint32_t> ReadPolicyValue(const std::wstring& settingKey, PowerSource source) {
  ++fake.power.policyReads;
  if (settingKey == PolicyKeyName(kSleepAfterText)) {
    if (source != PowerSource::kDc) return std::nullopt;
    return fake.power.sleepAfterPolicy;
  }
  for (int slot = 0; slot < kSlotCount; ++slot) {
    // Both power sources share a setting's key, so the source decides which of the two slots is
    // meant.
    if (kActions[slot].source != source || PolicyKeyName(kActions[slot].setting) != settingKey) {
      continue;
    }
    const auto found = fake.power.policies.find(slot);
    if (found == fake.power.policies.end()) return std::nullopt;
    return found->second;
  }
  return std::nullopt;
}

std::optional<PolicyRead> ReadRunPolicy(const wchar_t* name) {
  ++fake.power.runPolicyReads;
  // Looked up first, so a test can put a value of an unexpected type in front of a number or text
  // of the same name.
  if (const auto found = fake.power.runPolicyValues.find(name);
      found != fake.power.runPolicyValues.end()) {
    return found->second;
  }
  if (const auto found = fake.power.runPolicies.find(name); found != fake.power.runPolicies.end()) {
    StoredPolicy stored{kRegDword, {}};
    for (int shift = 0; shift < 32; shift += 8) {
      // Lowest byte first, as the registry stores a REG_DWORD: 480, which is 0x1E0, becomes E0 01
      // 00 00.
      stored.data.push_back(static_cast<unsigned char>(found->second >> shift));
    }
    return stored;
  }
  if (const auto found = fake.power.runPolicyTexts.find(name);
      found != fake.power.runPolicyTexts.end()) {
    return TextPolicy(kRegSz, found->second);
  }
  return std::nullopt;
}

StoredPolicy TextPolicy(std::uint32_t type, const std::wstring& text) {
  StoredPolicy stored{type, {}};
  // The ending null is stored too, and each character takes two bytes, low byte first: "AC"
  // becomes 41 00 43 00 00 00. Bits of a wchar_t above the lowest 16 are dropped.
  for (const wchar_t c : text + L'\0') {
    stored.data.push_back(static_cast<unsigned char>(c & 0xFF));
    stored.data.push_back(static_cast<unsigned char>((c >> 8) & 0xFF));
  }
  return stored;
}
