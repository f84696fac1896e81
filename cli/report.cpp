/*
 * Turns failures, refusals and power policies into single lines on standard error, each beginning
 * with the program's name. Fail and Refuse print and return -1, so a caller can pass that straight
 * on as its result; the two Report functions build their words and end in one of them. The tables
 * supply the wording: one by failure kind, the others indexed directly by slot or by action value,
 * so their order matters.
 */
#include "report.h"

#include "console.h"
#include "power_policy.h"

namespace {

struct FailureWords {
  HoldFailure failure;
  const wchar_t* couldNot;
};

// The failures that come with a platform status; the others are refusals of their own.
constexpr FailureWords kFailureWords[] = {
    {HoldFailure::kLock, L"have the lock that runs share"},
    {HoldFailure::kLockNotOurs,
     L"have the lock that runs share, whose name something that is not buttonlid's has taken"},
    {HoldFailure::kRecordRead, L"read the record of the hold"},
    {HoldFailure::kRecordWrite, L"write the record of the hold"},
    {HoldFailure::kRead, L"read the button and lid actions"},
    {HoldFailure::kZero, L"set the actions to do nothing"},
    {HoldFailure::kPutBack, L"put the actions back"},
};

// Indexed by slot: even slots are mains, odd ones battery, in the order that ActionValues keeps.
constexpr const wchar_t* kActionNames[] = {
    L"the power button on mains", L"the power button on battery", L"the lid on mains",
    L"the lid on battery",        L"the sleep button on mains",   L"the sleep button on battery",
};

// The platform's meanings of the button and lid action values.
constexpr const wchar_t* kMeanings[] = {L"do nothing", L"sleep", L"hibernate", L"shut down",
                                        L"turn off the display"};

}  // namespace

// The slot is not checked, so it must be 0 to 5.
const wchar_t* ActionName(int slot) { return kActionNames[slot]; }

// A value past the table is shown as its number: 5 gives "value 5".
std::wstring ValueMeaning(std::uint32_t value) {
  return value < sizeof kMeanings / sizeof kMeanings[0] ? kMeanings[value]
                                                        : Format(L"value %u", value);
}

void PrintPolicyNotices() {
  const PolicyValues policy = ReadPolicyValues();
  for (int slot = 0; slot < 6; ++slot) {
    // Bit n of the mask says whether a policy sets slot n; values[n] is used only where it is set.
    if ((policy.slots & (1u << slot)) == 0) continue;
    const std::uint32_t value = policy.values[static_cast<std::size_t>(slot)];
    PrintError(
        L"buttonlid: a policy sets %ls to %u (%ls); Windows follows the policy rather than "
        L"the scheme%ls\n",
        ActionName(slot), value, ValueMeaning(value).c_str(),
        value == 0 ? L"" : L", so that action still happens");
  }
}

// The status number is printed even where the platform has no words for it; an empty text or
// consequence takes its separator with it.
int Fail(const std::wstring& what, std::uint32_t status, const std::wstring& consequence,
         const wchar_t* subject) {
  const std::wstring text = StatusText(status, subject);
  PrintError(L"buttonlid: could not %ls%ls%ls (status %u)%ls%ls\n", what.c_str(),
             text.empty() ? L"" : L": ", text.c_str(), status, consequence.empty() ? L"" : L"; ",
             consequence.c_str());
  return -1;
}

int Refuse(const std::wstring& text) {
  PrintError(L"buttonlid: %ls\n", text.c_str());
  return -1;
}

const wchar_t* CouldNot(HoldFailure failure) {
  for (const FailureWords& words : kFailureWords) {
    if (words.failure == failure) return words.couldNot;
  }
  // Reached by a failure that has no row in the table.
  return L"hold the actions";
}

std::wstring ValuesText(const ActionValues& values) {
  return Format(L"%d, %d, %d, %d, %d, %d", static_cast<int>(values[0]), static_cast<int>(values[1]),
                static_cast<int>(values[2]), static_cast<int>(values[3]),
                static_cast<int>(values[4]), static_cast<int>(values[5]));
}

std::uint32_t SettingsCodeOf(const ActionValues& values) {
  std::uint32_t code = 0;
  // Each value pushes the earlier ones up four bits, so 3, 3, 1, 1, 1, 1 gives 0x331111. A 16
  // would come out as 0.
  for (std::uint32_t value : values) code = code << 4 | (value & 0xF);
  return code;
}

int ReportTooLarge(const ActionValues& values) {
  return Refuse(Format(
      L"an action has a value above 15 (%ls), which a settings code cannot hold; nothing was "
      L"changed",
      ValuesText(values).c_str()));
}

int ReportZeroFailed(std::uint32_t zeroStatus, std::uint32_t putBackStatus,
                     const ActionValues& values, bool alone) {
  // `alone` matters only here; a failed put-back gives the restore command instead.
  if (putBackStatus == 0) {
    return Fail(CouldNot(HoldFailure::kZero), zeroStatus,
                alone ? L"they were put back"
                      : L"another buttonlid run holds them and puts them back when it ends");
  }
  const std::wstring text = StatusText(putBackStatus, nullptr);
  // Both statuses reach the one line: the zeroing's through Fail, the put-back's inside the
  // consequence.
  return Fail(CouldNot(HoldFailure::kZero), zeroStatus,
              Format(L"nor put them back%ls%ls (status %u); restore them with: buttonlid restore "
                     L"%08X",
                     text.empty() ? L"" : L": ", text.c_str(), putBackStatus,
                     static_cast<unsigned>(SettingsCodeOf(values))));
}
