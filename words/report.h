// What the verbs say: a failure as one line on standard error, beginning with the program's name,
// and the words for the values and the policies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "actions.h"
#include "button_lid_settings.h"
#include "power_policy.h"
#include "what.h"

// Whether a status is a Win32 error code, which is told in decimal ("status 5"), rather than an
// HRESULT or an NTSTATUS, told in hex ("status 0x80041315"): a Win32 code fits in 16 bits, and the
// others set a severity or a facility above them.
bool IsWin32Error(std::uint32_t status);
// "status 5" or "status 0x80041315".
std::wstring StatusNumber(std::uint32_t status);

// "could not WHAT: TEXT (status N)", TEXT being the platform's words for the status where it has
// them, `subject` filling any insert in them.
std::wstring CouldNotText(const std::wstring& what, std::uint32_t status,
                          const wchar_t* subject = nullptr);

// CouldNotText "; CONSEQUENCE", or CouldNotText alone for no consequence: a failure's words, which
// standard error and the event log both get.
std::wstring FailureText(const std::wstring& what, std::uint32_t status,
                         const std::wstring& consequence, const wchar_t* subject = nullptr);

// "4", or "-1 (0xFFFFFFFF)": a command's exit code as cmd's %ERRORLEVEL% shows it, and in hex
// where that reads as a status.
std::wstring ExitCodeText(std::uint32_t code);

// "buttonlid: " FailureText. Returns -1.
int PrintCouldNot(const std::wstring& what, std::uint32_t status, const std::wstring& consequence,
                  const wchar_t* subject = nullptr);

// "buttonlid: TEXT" for any failure, and for what is refused before anything is done: the one
// place that prints either. Returns -1, the exit code.
int PrintFailure(const std::wstring& text);

// The steps that block, show and run share.
constexpr const wchar_t* kReadTheActions = L"read the button and lid actions";
constexpr const wchar_t* kZeroTheActions = L"set the actions to do nothing";
constexpr const wchar_t* kPutTheActionsBack = L"put the actions back";

// A command or a reason as one line that nothing in it can forge or colour: a control character
// (a line break, an escape that a terminal would act on) shows as \xNN; a line separator, a mark
// that reorders text, one that prints as nothing or as a space other than the space, and half a
// surrogate pair as \uNNNN.
std::wstring ShownSafely(const std::wstring& text);

// Whether `text` prints as nothing a reader could tell from blanks: spaces, control characters,
// and what ShownSafely escapes as printing as nothing or as a space.
bool PrintsAsNothing(const std::wstring& text);

// A text that someone else set, shown safely in quotes: whole where it is short, else "a text of
// 300 characters that begins" and its start, so that the line stays one of a reasonable length.
std::wstring ShownQuoted(const std::wstring& text);

// The most of a typed word that a refusal quotes back.
constexpr std::size_t kEchoedChars = 60;
// A typed word as a refusal quotes it back, so that the refusal stays one line however long the
// word: its first kEchoedChars characters and "..." where it is longer, never half of a pair,
// ShownSafely.
std::wstring Echoed(const std::wstring& word);

// "Balanced (381b4222-...)", or the identifier alone when `name` is empty.
std::wstring SchemeTitle(const SchemeId& scheme, const std::wstring& name);

// "3, 3, 1, 1, 1, 1", each value as a signed number; of `slots` only, in their order.
std::wstring ValuesText(const ActionValues& values, SlotSet slots = SlotSet::All());
// The six, each labelled: "power button 3 (shut down) on mains, 3 (shut down) on battery; lid ...";
// of the slots of `slots` only: "lid 1 (sleep) on mains" where it holds the one half.
std::wstring LabelledValues(const ActionValues& values, SlotSet slots = SlotSet::All());

// "hibernate", for 2.
std::wstring ValueMeaning(std::uint32_t value);

// "a policy sets the lid on mains to 1 (sleep); Windows follows the policy rather than the
// scheme, so that action still happens": what standard error and the event log say of it.
std::wstring PolicyWords(int slot, std::uint32_t value);
// The same of the battery's sleep timeout that a policy sets.
std::wstring SleepAfterPolicyWords(std::uint32_t seconds);

// "MaxHoldMinutes is set but cannot be read: it is a REG_SZ "120", where its administrative
// template writes a REG_DWORD from 1 to 525600": what run's refusal says of it.
std::wstring UnreadablePolicyWords(const UnreadablePolicy& policy);

// One line for each action that a policy sets (ReadPolicyValues), which Windows follows rather
// than the scheme.
void PrintPolicyNotices(const SlotValues& policy);
// One line for the battery's sleep timeout that a policy sets where the hold holds it
// (ReadSleepAfterPolicy), for run.
void PrintSleepAfterPolicyNotice(std::optional<std::uint32_t> seconds);

// "900 s", or "never" for 0: a sleep timeout.
std::wstring SleepAfterText(std::uint32_t seconds);

// An action's value that a settings code cannot hold, for block and run alike.
std::wstring TooLargeText(const ActionValues& values);
// "buttonlid: " TooLargeText. Returns -1.
int ReportTooLarge(const ActionValues& values);

// Who has what was written after a 0 could not be: this process put it back, another run holds
// some of it and this process put back the rest, or another run holds it all and puts it back
// when it ends.
enum class ZeroedBy { kThisAlone, kOthersPartly, kOthersToo };
// How to put back by hand the slots of the six that `held` holds, to `values`: the settings code
// where it holds all six, for restore writes six; otherwise the values to set, those alone, as a
// code would also write what was not held, which someone may have set since: "set the lid back to
// 1, 1 (on mains, on battery)", "set the lid on mains back to 1". Idle alone holds the battery's
// sleep timeout alone.
std::wstring WayBack(const ActionValues& values, HeldSlots held);

// The words of a 0 that could not be written, for block and run alike. `theirs`: the slots that
// another run holds of what was written, with ZeroedBy::kOthersPartly.
std::wstring ZeroFailedText(std::uint32_t zeroStatus, std::uint32_t putBackStatus,
                            const ActionValues& values, ZeroedBy zeroedBy,
                            HeldSlots held = HeldSlots::All(), HeldSlots theirs = HeldSlots());
