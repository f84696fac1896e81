// What the verbs say of a failure: one line on standard error, beginning with the program's name.
#pragma once

#include <cstdint>
#include <string>

#include "button_lid_settings.h"
#include "hold.h"

// "buttonlid: could not WHAT: TEXT (status N); CONSEQUENCE", TEXT being the platform's words for
// the status where it has them, `subject` filling any insert in them. Returns -1.
int Fail(const std::wstring& what, std::uint32_t status, const std::wstring& consequence,
         const wchar_t* subject = nullptr);

// "buttonlid: TEXT", for what is refused before anything is done. Returns -1.
int Refuse(const std::wstring& text);

// What could not be done, for a failure of the hold or of the same step in block.
const wchar_t* CouldNot(HoldFailure failure);

// "3, 3, 1, 1, 1, 1", each value as a signed number.
std::wstring ValuesText(const ActionValues& values);

// The six slots, one hexadecimal digit each, slot 0 in bits 23 to 20; only the low four bits of a
// value are kept.
std::uint32_t SettingsCodeOf(const ActionValues& values);

// "the lid on battery", for slot 3.
const wchar_t* ActionName(int slot);
// "hibernate", for 2.
std::wstring ValueMeaning(std::uint32_t value);

// One line for each action that a policy sets, which Windows follows rather than the scheme.
void PrintPolicyNotices();

// For block and run alike. Each returns -1.
int ReportTooLarge(const ActionValues& values);
// `alone`: no other run holds the actions, so what was written has been put back.
int ReportZeroFailed(std::uint32_t zeroStatus, std::uint32_t putBackStatus,
                     const ActionValues& values, bool alone = true);
