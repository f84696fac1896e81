#include "report.h"

#include "console.h"

namespace {

struct FailureWords {
  HoldFailure failure;
  const wchar_t* couldNot;
};

// The failures that come with a platform status; the others are refusals of their own.
constexpr FailureWords kFailureWords[] = {
    {HoldFailure::kLock, L"have the lock that runs share"},
    {HoldFailure::kRecord, L"write the record of the hold"},
    {HoldFailure::kRead, L"read the button and lid actions"},
    {HoldFailure::kZero, L"set the actions to do nothing"},
    {HoldFailure::kPutBack, L"put the actions back"},
};

}  // namespace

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
  return L"hold the actions";
}

std::wstring ValuesText(const ActionValues& values) {
  return Format(L"%d, %d, %d, %d, %d, %d", static_cast<int>(values[0]),
                static_cast<int>(values[1]), static_cast<int>(values[2]),
                static_cast<int>(values[3]), static_cast<int>(values[4]),
                static_cast<int>(values[5]));
}

std::uint32_t SettingsCodeOf(const ActionValues& values) {
  std::uint32_t code = 0;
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
                     const ActionValues& values) {
  if (putBackStatus == 0) {
    return Fail(CouldNot(HoldFailure::kZero), zeroStatus, L"they were put back");
  }
  const std::wstring text = StatusText(putBackStatus, nullptr);
  return Fail(CouldNot(HoldFailure::kZero), zeroStatus,
              Format(L"nor put them back%ls%ls (status %u); restore them with: buttonlid restore "
                     L"%08X",
                     text.empty() ? L"" : L": ", text.c_str(), putBackStatus,
                     static_cast<unsigned>(SettingsCodeOf(values))));
}
