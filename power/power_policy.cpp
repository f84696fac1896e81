#include "power_policy.h"

#include "button_lid_settings.h"
#include "policy_platform.h"
#include "utf16.h"

SlotValues ReadPolicyValues() {
  SlotValues policy;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const Action& action = kActions[slot];
    if (const auto value = ReadPolicyValue(PolicyKeyName(action.setting), action.source)) {
      policy.values[slot] = *value;
      // Marking the slot is what tells a policy value of 0 from no policy at all.
      policy.slots.Add(slot);
    }
  }
  return policy;
}

HoldPolicies ReadHoldPolicies() { return {ReadPolicyValues(), ReadSleepAfterPolicy()}; }

namespace {

// The ranges that the administrative template (installer/admx/buttonlid.admx) allows.
constexpr std::uint32_t kMostHoldMinutes = 525600;  // a year
// A floor of 100 would leave no charge at which a run on battery holds.
constexpr std::uint32_t kMostBatteryPercent = 99;

std::wstring TypeName(std::uint32_t type) {
  switch (type) {
    case kRegSz:
      return L"REG_SZ";
    case kRegExpandSz:
      return L"REG_EXPAND_SZ";
    case kRegBinary:
      return L"REG_BINARY";
    case kRegDword:
      return L"REG_DWORD";
    case kRegDwordBigEndian:
      return L"REG_DWORD_BIG_ENDIAN";
    case kRegMultiSz:
      return L"REG_MULTI_SZ";
    case kRegQword:
      return L"REG_QWORD";
    default:
      return L"value of type " + std::to_wstring(type);
  }
}

// The text that a value of a text type holds, up to its first zero; a REG_MULTI_SZ's first text.
std::wstring TextOf(const StoredPolicy& stored) {
  return Utf16Text(stored.data.data(), stored.data.size());
}

bool IsText(std::uint32_t type) {
  return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

// A text as what is said of a value shows it: whole where it is short, else its start and its
// length, so that the line stays one that a console takes whole, whatever the value's length.
std::wstring Shown(const std::wstring& text) {
  constexpr std::size_t kMostShown = 64;
  if (text.size() <= kMostShown) return L"\"" + text + L"\"";
  return L"of " + std::to_wstring(text.size()) + L" characters that begins \"" +
         text.substr(0, WholeCharacters(text, kMostShown)) + L"\"";
}

// What a stored value is where it is not a value of `type` that could be read ("a REG_SZ
// \"120\"", with the text of a text); empty where it is.
std::wstring NotOfType(const PolicyRead& read, std::uint32_t type) {
  if (!read.ok()) {
    return L"a value that cannot be read (status " + std::to_wstring(read.error()) + L")";
  }
  const StoredPolicy& stored = read.value();
  if (stored.type == type) return L"";
  std::wstring found = L"a " + TypeName(stored.type);
  if (IsText(stored.type)) found += L" " + Shown(TextOf(stored));
  return found;
}

// The number that a policy of the template's REG_DWORD holds, from `least` to `most`; or, where it
// is of another type, size or value, none, with why in `policies.unreadable`.
std::optional<std::uint32_t> ReadNumber(const wchar_t* name, std::uint32_t least,
                                        std::uint32_t most, RunPolicies& policies) {
  const std::optional<PolicyRead> stored = ReadRunPolicy(name);
  if (!stored) return std::nullopt;
  std::wstring found = NotOfType(*stored, kRegDword);
  if (found.empty()) {
    const std::vector<unsigned char>& d = stored->value().data;
    if (d.size() != 4) {
      found = L"a REG_DWORD of " + std::to_wstring(d.size()) + L" bytes";
    } else {
      const std::uint32_t value =
          static_cast<std::uint32_t>(d[0]) | static_cast<std::uint32_t>(d[1]) << 8 |
          static_cast<std::uint32_t>(d[2]) << 16 | static_cast<std::uint32_t>(d[3]) << 24;
      if (value >= least && value <= most) return value;
      found = std::to_wstring(value);
    }
  }
  const std::wstring expected = L"a REG_DWORD " +
                                (most == least + 1 ? L"of " + std::to_wstring(least) + L" or "
                                                   : L"from " + std::to_wstring(least) + L" to ") +
                                std::to_wstring(most);
  policies.unreadable.push_back({name, found, expected});
  return std::nullopt;
}

// The text that a policy of the template's REG_SZ holds, of any length; or none, as above.
std::optional<std::wstring> ReadText(const wchar_t* name, RunPolicies& policies) {
  const std::optional<PolicyRead> stored = ReadRunPolicy(name);
  if (!stored) return std::nullopt;
  const std::wstring found = NotOfType(*stored, kRegSz);
  if (found.empty()) return TextOf(stored->value());
  policies.unreadable.push_back({name, found, L"a REG_SZ"});
  return std::nullopt;
}

}  // namespace

RunPolicies ReadRunPolicies() {
  RunPolicies policies;
  policies.maxHoldMinutes = ReadNumber(L"MaxHoldMinutes", 1, kMostHoldMinutes, policies);
  policies.requireReason = ReadNumber(L"RequireReason", 0, 1, policies) == 1u;
  policies.allowedWhat = ReadText(L"AllowedWhat", policies);
  policies.mainsOnly = ReadNumber(L"MainsOnly", 0, 1, policies) == 1u;
  policies.minBatteryPercent = ReadNumber(L"MinBatteryPercent", 1, kMostBatteryPercent, policies);
  return policies;
}

std::optional<std::uint32_t> ReadSleepAfterPolicy() {
  if (!HasModernStandby()) return std::nullopt;
  return ReadPolicyValue(PolicyKeyName(kSleepAfterText), PowerSource::kDc);
}
