// The settings code: the six values, one hexadecimal digit each, as block prints it and restore
// reads it back. Everything about the code is here: packing, unpacking, and what fits one.
#pragma once

#include <cstdint>

#include "actions.h"

// The six slots, one hexadecimal digit each, slot 0 in bits 23 to 20; only the low four bits of a
// value are kept.
std::uint32_t SettingsCodeOf(const ActionValues& values);

// Whether a code can carry the values: none is above 15.
bool FitsSettingsCode(const ActionValues& values);

// The settings code of the six slots of ButtonLidSettings.
std::uint32_t PackSettingsCode();

// Assigns the six slots of ButtonLidSettings from a settings code as block prints it: "00" (or
// "0x", "0X") and six hexadecimal digits, nothing after them. Returns false, assigning nothing,
// for a text that is not such a code.
bool UnpackSettingsCode(const wchar_t* code);
