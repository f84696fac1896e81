#include "what_words.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr What kThreeActions = What::All().Actions();

// The three actions in the order of the six, as the lines name them.
constexpr struct {
  What::Item item;
  const wchar_t* name;
} kActionNames[] = {
    {What::kPowerButton, L"the power button"},
    {What::kLid, L"the lid"},
    {What::kSleepButton, L"the sleep button"},
};

int ActionCount(What what) {
  int count = 0;
  for (const auto& action : kActionNames) count += what.Has(action.item) ? 1 : 0;
  return count;
}

}  // namespace

Result<What, WhatListError> ParseWhatList(const std::wstring& text) {
  What what;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = text.find(L',', at);
    const std::wstring word =
        text.substr(at, comma == std::wstring::npos ? std::wstring::npos : comma - at);
    const auto found = std::find_if(std::begin(kWhatWords), std::end(kWhatWords),
                                    [&](const WhatWord& known) { return word == known.word; });
    if (found == std::end(kWhatWords)) return Fail(WhatListError::kNotAWord);
    if (what.Has(found->item)) return Fail(WhatListError::kTwice);
    what = what.With(What::Of(found->item));
    if (comma == std::wstring::npos) return what;
    at = comma + 1;
  }
}

std::wstring WhatList(What what) {
  std::wstring list;
  for (const WhatWord& word : kWhatWords) {
    if (what.Has(word.item)) list += (list.empty() ? L"" : L", ") + std::wstring(word.word);
  }
  return list;
}

bool OneAction(What what) { return ActionCount(what) == 1; }

std::wstring ActionsNamed(What what, Naming naming) {
  if (what.Covers(kThreeActions)) {
    return naming == Naming::kShort ? L"the buttons and the lid"
                                    : L"the power button, the lid and the sleep button";
  }
  std::wstring names;
  int left = ActionCount(what);
  for (const auto& action : kActionNames) {
    if (!what.Has(action.item)) continue;
    --left;
    names += action.name;
    if (left > 0) names += L" and ";
  }
  return names;
}

std::wstring HeldWords(What what, const std::wstring& until, Naming naming) {
  if (what.Actions().Empty()) return L"the machine is kept awake " + until;
  std::wstring words =
      ActionsNamed(what, naming) + (OneAction(what) ? L" does" : L" do") + L" nothing";
  // All three, with idle or without, are told as run has always told them.
  if (what.Has(What::kIdle) && !what.Covers(kThreeActions))
    words += L" and the machine is kept awake";
  return words + L" " + until;
}

std::wstring BackWords(What came, Naming naming) {
  if (came.Actions().Empty()) return L"the machine may sleep when idle again";
  return ActionsNamed(came, naming) + (OneAction(came) ? L" is back" : L" are back");
}
