// The six button and lid actions of the active power scheme, and the one operation that moves them
// between this process and the scheme.
#pragma once

#include <cstdint>
#include <string>

#include "actions.h"
#include "result.h"

// Power-setting value indices, in slot order: the order of the platform calls, of the values line
// and of the digits of a settings code.
struct ButtonLidFields {
  std::uint32_t powerButtonAc;
  std::uint32_t powerButtonDc;
  std::uint32_t lidAc;
  std::uint32_t lidDc;
  std::uint32_t sleepButtonAc;
  std::uint32_t sleepButtonDc;
};

// The process's one record of the six values; all zero at start.
extern ButtonLidFields ButtonLidSettings;

// The six fields as values in slot order, and back: the one place that lists the fields.
ActionValues ValuesOf(const ButtonLidFields& fields);
ButtonLidFields FieldsOf(const ActionValues& values);

enum SettingsMode : std::int32_t {
  ReadCurrent = 0,  // read the six values of the active scheme into the slots
  WriteSaved = 1,   // write the slots into the active scheme and re-apply it
  WriteZero = 2,    // write 0 to all six settings and re-apply the scheme; slots untouched
};

// Returns 0 on success, the first failing read's or write's platform status unchanged, or 1 for a
// mode that is none of the three. A failure stops the operation; nothing done before it is undone.
std::uint32_t AccessButtonLidSettings(SettingsMode mode);

// A power scheme's identifier, as the platform's GUID in its 16 bytes.
struct SchemeId {
  std::uint8_t bytes[16];
};

bool operator==(const SchemeId& a, const SchemeId& b);

// The same six settings in a scheme named by its identifier, whether or not it is the active one,
// one setting at a time, in slot order (0 is `powerButtonAc`). Each answers what it read, or the
// platform's status of the step that failed.
Result<SchemeId, std::uint32_t> ActiveSchemeId();
Result<ActionValues, std::uint32_t> ReadSchemeSettings(const SchemeId& scheme);
PlatformStatus WriteSchemeSetting(const SchemeId& scheme, int slot, std::uint32_t value);
// The scheme's battery "sleep after" timeout, in seconds, 0 for never.
Result<std::uint32_t, std::uint32_t> ReadSleepAfterOnBattery(const SchemeId& scheme);
PlatformStatus WriteSleepAfterOnBattery(const SchemeId& scheme, std::uint32_t seconds);
// Whether the machine has Modern Standby (S0 low-power idle), where Windows ends a power request
// on battery a few minutes after the sleep timeout. False if the platform cannot tell.
bool HasModernStandby();
// Makes the scheme that is active now the active one again, so that values written into it take
// effect. It is asked for afresh: a switch to another scheme made while the values were written
// stands, and a scheme that is not active takes its values when it is made active. When which
// scheme is active cannot be had, `written` (if given) is put into effect.
PlatformStatus ReapplyActiveScheme(const SchemeId* written = nullptr);
// Whether the platform still has the scheme, from the list of its schemes.
Result<bool, std::uint32_t> SchemeExists(const SchemeId& scheme);
// The scheme's name, as the Control Panel shows it; empty if the platform gives none.
std::wstring SchemeName(const SchemeId& scheme);
// "381b4222-f694-41f0-9685-ff5bb260df2e".
std::wstring SchemeIdText(const SchemeId& scheme);
