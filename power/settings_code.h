// The settings code: the six values, one hexadecimal digit each, as block prints it and restore
// reads it back. Everything about the code is here: packing, unpacking, and what fits one.
#pragma once

#include <cstdint>

#include "actions.h"
#include "result.h"

// The six slots, one hexadecimal digit each, slot 0 in bits 23 to 20; only the low four bits of a
// value are kept.
std::uint32_t SettingsCodeOf(const ActionValues& values);

// Whether a code can carry the values: none is above 15.
bool FitsSettingsCode(const ActionValues& values);

// The settings code of the six slots of ButtonLidSettings.
std::uint32_t PackSettingsCode();

// Why a text is not a settings code.
enum class SettingsCodeError {
  kNoPrefix,         // it does not begin with 00, 0x or 0X
  kNotSixHexDigits,  // fewer or more than six hexadecimal digits follow
};

// The six values of a settings code as block prints it: "00" (or "0x", "0X") and six hexadecimal
// digits, nothing after them.
Result<ActionValues, SettingsCodeError> ParseSettingsCode(const wchar_t* code);
