#include "button_lid_settings.h"

#include <cstring>
#include <cwchar>

#include "power_platform.h"
#include "unique_any.h"
#include "utf16.h"

ButtonLidFields ButtonLidSettings;

namespace {

using ReadValueIndex = DWORD (*)(HKEY, const GUID*, const GUID*, const GUID*, DWORD*);
using WriteValueIndex = DWORD (*)(HKEY, const GUID*, const GUID*, const GUID*, DWORD);

// What ActiveSchemeId answers when the platform reports success but names no scheme:
// ERROR_INVALID_DATA.
constexpr std::uint32_t kNoScheme = 13;

// The identifier that PowerGetActiveScheme hands out is the caller's to free, on every way out.
using ActiveScheme = UniqueAny<GUID*, FreeActiveScheme>;

// The subgroup and the three settings, converted afresh for each call of the store's operation, in
// the order of their first slots.
struct Identifiers {
  GUID subgroup{};
  GUID settings[3]{};
  Identifiers() {
    GuidFromText(kButtonSubgroupText, &subgroup);
    for (int slot = 0; slot < kSlotCount; slot += 2) {
      GuidFromText(kActions[slot].setting, &settings[slot / 2]);
    }
  }
  const GUID* Setting(int slot) const { return &settings[slot / 2]; }
};

// A GUID from its braced text, "{4f971e89-eebd-4455-a8de-9e59040e7347}", as the program is built.
constexpr std::uint32_t HexNumber(const wchar_t* text, int digits) {
  std::uint32_t number = 0;
  for (int i = 0; i < digits; ++i) {
    const int c = text[i];
    const int digit = c >= L'0' && c <= L'9' ? c - L'0' : (c | 0x20) - L'a' + 10;
    number = number << 4 | static_cast<std::uint32_t>(digit);
  }
  return number;
}

constexpr GUID GuidOf(const wchar_t* text) {
  GUID guid{};
  guid.Data1 = HexNumber(text + 1, 8);
  guid.Data2 = static_cast<std::uint16_t>(HexNumber(text + 10, 4));
  guid.Data3 = static_cast<std::uint16_t>(HexNumber(text + 15, 4));
  // Two bytes, a dash, then six.
  for (int i = 0; i < 8; ++i) {
    guid.Data4[i] = static_cast<std::uint8_t>(HexNumber(text + (i < 2 ? 20 : 21) + 2 * i, 2));
  }
  return guid;
}

// The subgroups and settings of the calls that the hold makes, once a second while a run holds:
// converted once, where the store's one operation converts them afresh for each call.
constexpr GUID kButtonSubgroup = GuidOf(kButtonSubgroupText);
constexpr GUID kButtonSettings[3] = {GuidOf(kActions[0].setting), GuidOf(kActions[2].setting),
                                     GuidOf(kActions[4].setting)};
constexpr GUID kSleepSubgroup = GuidOf(kSleepSubgroupText);
constexpr GUID kSleepAfter = GuidOf(kSleepAfterText);

static_assert(kActions[0].setting == kActions[1].setting &&
                  kActions[2].setting == kActions[3].setting &&
                  kActions[4].setting == kActions[5].setting,
              "each setting has two slots, AC then DC");

ReadValueIndex Reader(int slot) {
  return kActions[slot].source == PowerSource::kAc ? PowerReadACValueIndex : PowerReadDCValueIndex;
}
WriteValueIndex Writer(int slot) {
  return kActions[slot].source == PowerSource::kAc ? PowerWriteACValueIndex
                                                   : PowerWriteDCValueIndex;
}

GUID ToGuid(const SchemeId& id) {
  GUID guid;
  static_assert(sizeof guid == sizeof id.bytes, "a GUID is 16 bytes");
  std::memcpy(&guid, id.bytes, sizeof guid);
  return guid;
}

}  // namespace

ActionValues ValuesOf(const ButtonLidFields& fields) {
  return {fields.powerButtonAc, fields.powerButtonDc, fields.lidAc,
          fields.lidDc,         fields.sleepButtonAc, fields.sleepButtonDc};
}

ButtonLidFields FieldsOf(const ActionValues& values) {
  return {values[0], values[1], values[2], values[3], values[4], values[5]};
}

bool operator==(const SchemeId& a, const SchemeId& b) {
  return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

Result<SchemeId, std::uint32_t> ActiveSchemeId() {
  ActiveScheme scheme;
  const DWORD status = PowerGetActiveScheme(nullptr, scheme.put());
  if (status != 0) return Fail(status);
  if (!scheme) return Fail(kNoScheme);
  SchemeId id;
  std::memcpy(id.bytes, scheme.get(), sizeof id.bytes);
  return id;
}

Result<ActionValues, std::uint32_t> ReadSchemeSettings(const SchemeId& id) {
  const GUID scheme = ToGuid(id);
  ActionValues values = {};
  for (int slot = 0; slot < kSlotCount; ++slot) {
    DWORD value = 0;
    const DWORD status =
        Reader(slot)(nullptr, &scheme, &kButtonSubgroup, &kButtonSettings[slot / 2], &value);
    if (status != 0) return Fail(status);
    values[slot] = value;
  }
  return values;
}

PlatformStatus WriteSchemeSetting(const SchemeId& id, int slot, std::uint32_t value) {
  const GUID scheme = ToGuid(id);
  return StatusOf(
      Writer(slot)(nullptr, &scheme, &kButtonSubgroup, &kButtonSettings[slot / 2], value));
}

Result<std::uint32_t, std::uint32_t> ReadSleepAfterOnBattery(const SchemeId& id) {
  const GUID scheme = ToGuid(id);
  DWORD value = 0;
  const DWORD status =
      PowerReadDCValueIndex(nullptr, &scheme, &kSleepSubgroup, &kSleepAfter, &value);
  if (status != 0) return Fail(status);
  return value;
}

PlatformStatus WriteSleepAfterOnBattery(const SchemeId& id, std::uint32_t seconds) {
  const GUID scheme = ToGuid(id);
  return StatusOf(PowerWriteDCValueIndex(nullptr, &scheme, &kSleepSubgroup, &kSleepAfter, seconds));
}

bool HasModernStandby() {
  const ModernStandbyRead read = ReadModernStandby();
  return read.status == 0 && read.modernStandby;
}

namespace {

// Puts the scheme active now into effect; `written`, the scheme just written, when which one is
// active cannot be had, so that the values written still take effect where they can.
PlatformStatus Reapply(const GUID* written) {
  const Result<SchemeId, std::uint32_t> active = ActiveSchemeId();
  if (!active.ok()) {
    if (written == nullptr) return Fail(active.error());
    return StatusOf(PowerSetActiveScheme(nullptr, written));
  }
  const GUID scheme = ToGuid(active.value());
  return StatusOf(PowerSetActiveScheme(nullptr, &scheme));
}

}  // namespace

PlatformStatus ReapplyActiveScheme(const SchemeId* written) {
  if (written == nullptr) return Reapply(nullptr);
  const GUID scheme = ToGuid(*written);
  return Reapply(&scheme);
}

Result<bool, std::uint32_t> SchemeExists(const SchemeId& id) {
  constexpr DWORD kAccessScheme = 16;  // ACCESS_SCHEME
  constexpr DWORD kNoMoreItems = 259;  // ERROR_NO_MORE_ITEMS
  for (DWORD index = 0;; ++index) {
    SchemeId listed{};
    DWORD size = sizeof listed.bytes;
    const DWORD status =
        PowerEnumerate(nullptr, nullptr, nullptr, kAccessScheme, index, listed.bytes, &size);
    if (status == kNoMoreItems) return false;
    if (status != 0) return Fail(status);
    if (listed == id) return true;
  }
}

std::wstring SchemeName(const SchemeId& id) {
  const GUID scheme = ToGuid(id);
  unsigned char buffer[512] = {};
  DWORD size = sizeof buffer - 2;
  if (PowerReadFriendlyName(nullptr, &scheme, nullptr, nullptr, buffer, &size) != 0) return {};
  // UTF-16, whatever a wchar_t is where this is built.
  return Utf16Text(buffer, size);
}

std::wstring SchemeIdText(const SchemeId& id) {
  const GUID g = ToGuid(id);
  wchar_t text[40];
  std::swprintf(text, sizeof text / sizeof text[0],
                L"%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", static_cast<unsigned>(g.Data1),
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

std::uint32_t AccessButtonLidSettings(SettingsMode mode) {
  const Identifiers identifiers;
  ActiveScheme scheme;
  PowerGetActiveScheme(nullptr, scheme.put());

  switch (mode) {
    case ReadCurrent: {
      ActionValues values = ValuesOf(ButtonLidSettings);
      for (int slot = 0; slot < kSlotCount; ++slot) {
        // The slot keeps whatever the platform left in it, also when the read fails.
        DWORD value = values[slot];
        const DWORD status = Reader(slot)(nullptr, scheme.get(), &identifiers.subgroup,
                                          identifiers.Setting(slot), &value);
        values[slot] = value;
        ButtonLidSettings = FieldsOf(values);
        if (status != 0) return status;
      }
      return 0;
    }
    case WriteSaved:
    case WriteZero:
      for (int slot = 0; slot < kSlotCount; ++slot) {
        const DWORD value = mode == WriteZero ? 0 : ValuesOf(ButtonLidSettings)[slot];
        const DWORD status = Writer(slot)(nullptr, scheme.get(), &identifiers.subgroup,
                                          identifiers.Setting(slot), value);
        if (status != 0) return status;
      }
      // Only a complete write is put into effect; what the re-apply reports does not change that.
      Reapply(scheme.get()).IgnoreError();
      return 0;
  }
  return 1;
}
