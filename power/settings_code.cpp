/*
 * Packs the six action values into one number, a hexadecimal digit each, and parses such a code's
 * text back into them, slot 0 first both ways.
 */
#include "settings_code.h"

#include "button_lid_settings.h"

namespace {

int HexDigitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

}  // namespace

std::uint32_t SettingsCodeOf(const ActionValues& values) {
  std::uint32_t code = 0;
  // Earlier values move up one digit each time, so 1, 0, 2, 0, 3, 1 gives 0x102031; a 16 would be
  // kept as 0, and FitsSettingsCode is false for it.
  for (std::uint32_t value : values) code = code << 4 | (value & 0xF);
  return code;
}

bool FitsSettingsCode(const ActionValues& values) {
  for (std::uint32_t value : values) {
    if (value > 0xF) return false;
  }
  return true;
}

std::uint32_t PackSettingsCode() { return SettingsCodeOf(ValuesOf(ButtonLidSettings)); }

Result<ActionValues, SettingsCodeError> ParseSettingsCode(const wchar_t* code) {
  // Each test stops at the first character that fails it, so a short text is never read past its
  // terminator.
  if (code[0] != L'0' || (code[1] != L'0' && code[1] != L'x' && code[1] != L'X')) {
    return Fail(SettingsCodeError::kNoPrefix);
  }
  ActionValues digits;
  for (int i = 0; i < kSlotCount; ++i) {
    const int value = HexDigitValue(code[2 + i]);
    if (value < 0) return Fail(SettingsCodeError::kNotSixHexDigits);
    digits[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(value);
  }
  // Six digits have passed by now, so this ninth character is at most the terminator; a seventh
  // digit or a trailing space fails here.
  if (code[2 + kSlotCount] != L'\0') return Fail(SettingsCodeError::kNotSixHexDigits);
  return digits;
}
