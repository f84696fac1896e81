/*
 * Turns a comma-separated list of words into a What, and a What or HeldSlots back into the phrases
 * that lines for people are built from. Both public parsers go through ParseWords and differ in
 * whether display is taken. In the other direction, the functions given HeldSlots work out with
 * OnOf which power source applies, then leave the wording to those given a What. Nothing is kept
 * between calls: the functions share constant tables alone.
 */
#include "what_words.h"

#include <algorithm>
#include <iterator>

#include "ascii_case.h"
#include "report.h"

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

constexpr const wchar_t* kDisplayWord = L"display";

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// A part of a list as its words are compared: without the blanks around it, in lower case.
std::wstring Folded(const std::wstring& part) {
  // Both scans stop where begin meets end, so a part of blanks alone, or an empty one, gives an
  // empty word.
  std::size_t begin = 0;
  std::size_t end = part.size();
  while (begin < end && IsBlank(part[begin])) ++begin;
  while (end > begin && IsBlank(part[end - 1])) --end;
  std::wstring word;
  for (std::size_t i = begin; i < end; ++i) word += AsciiLower(part[i]);
  return word;
}

// The list's words, and display too where `takesDisplay`.
Result<WhatListed, WhatListError> ParseWords(const std::wstring& text, bool takesDisplay) {
  WhatListed listed;
  // Kept apart from listed.what because display adds idle there. So "display,idle" passes in
  // either order, while "idle,idle" finds idle in named and fails with kTwice.
  What named;  // of kWhatWords, which display does not count as naming idle
  std::size_t at = 0;
  // The body runs at least once: an empty text is looked up as one empty word, not returned as an
  // empty list.
  for (;;) {
    const std::size_t comma = text.find(L',', at);
    const std::wstring word =
        Folded(text.substr(at, comma == std::wstring::npos ? std::wstring::npos : comma - at));
    if (takesDisplay && word == kDisplayWord) {
      if (listed.display) return Fail(WhatListError::kTwice);
      listed.display = true;
      listed.what = listed.what.With(What::Of(What::kIdle));
    } else {
      const auto found = std::find_if(std::begin(kWhatWords), std::end(kWhatWords),
                                      [&](const WhatWord& known) { return word == known.word; });
      if (found == std::end(kWhatWords)) return Fail(WhatListError::kNotAWord);
      if (named.Has(found->item)) return Fail(WhatListError::kTwice);
      named = named.With(What::Of(found->item));
      listed.what = listed.what.With(What::Of(found->item));
    }
    if (comma == std::wstring::npos) return listed;
    // After a trailing comma, at equals text.size(), which find and substr both accept, so the
    // empty part behind it is still looked up as a word.
    at = comma + 1;
  }
}

// Idle is not counted: the lid with idle gives 1, idle alone gives 0.
int ActionCount(What what) {
  int count = 0;
  for (const auto& action : kActionNames) count += what.Has(action.item) ? 1 : 0;
  return count;
}

}  // namespace

// The words bring their own leading space, so callers append them directly, and the empty text for
// both sources leaves no stray blank.
const wchar_t* HalfWords(On on) {
  return on == On::kBoth ? L"" : on == On::kMains ? L" on mains" : L" on battery";
}

Result<WhatListed, WhatListError> ParseWhatList(const std::wstring& text) {
  return ParseWords(text, true);
}

Result<What, WhatListError> ParseAllowedWhat(const std::wstring& text) {
  const Result<WhatListed, WhatListError> listed = ParseWords(text, false);
  if (!listed.ok()) return Fail(listed.error());
  return listed.value().what;
}

std::wstring AllowedWhatUnreadableWords(const std::wstring& read) {
  return L"AllowedWhat is set to " + ShownQuoted(read) +
         L", which is not lid, power-button, sleep-button or idle, or several of them joined by "
         L"commas, each once";
}

std::wstring WhatList(What what) {
  std::wstring list;
  for (const WhatWord& word : kWhatWords) {
    if (what.Has(word.item)) list += (list.empty() ? L"" : L", ") + std::wstring(word.word);
  }
  return list;
}

std::wstring WhatListOn(HeldSlots held) {
  // Actions and idle are asked for their source separately, since they can be held on different
  // ones.
  const HeldSlots actions = held.Without(HeldSlots::Idle());
  std::wstring list =
      actions.Empty() ? L"" : WhatList(What::Of(actions)) + HalfWords(OnOf(actions));
  if (held.HasIdle()) {
    list += (list.empty() ? L"" : L", ") + WhatList(What::Of(What::kIdle)) +
            HalfWords(OnOf(held.Intersect(HeldSlots::Idle())));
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
  // All three returned above, so at most two names remain and one " and " between them is enough.
  int left = ActionCount(what);
  for (const auto& action : kActionNames) {
    if (!what.Has(action.item)) continue;
    --left;
    names += action.name;
    if (left > 0) names += L" and ";
  }
  return names;
}

std::wstring SlotsNamed(HeldSlots held, Naming naming) {
  std::wstring names;
  // An action joins the one group that matches its own slots: the lid on mains and the sleep
  // button on battery give "the lid on mains and the sleep button on battery".
  for (const On on : {On::kBoth, On::kMains, On::kBattery}) {
    What these;
    for (const auto& action : kActionNames) {
      const HeldSlots slots = held.Intersect(HoldsOf(What::Of(action.item)));
      if (!slots.Empty() && OnOf(slots) == on) these = these.With(What::Of(action.item));
    }
    if (these.Empty()) continue;
    names += (names.empty() ? L"" : L" and ") + ActionsNamed(these, naming) + HalfWords(on);
  }
  return names;
}

std::wstring HeldWords(What what, const std::wstring& until, Naming naming, On on) {
  const std::wstring half = HalfWords(on);
  // Without this return, idle alone would leave the sentence with no subject, as ActionsNamed
  // gives an empty text.
  if (what.Actions().Empty()) return L"the machine is kept awake" + half + L" " + until;
  const bool one = OneAction(what);
  std::wstring words = ActionsNamed(what, naming) + (one ? L" does" : L" do") + L" nothing" + half;
  // All three, with idle or without, are told as run has always told them; on one power source,
  // idle's half is told, since on the other the machine may sleep.
  if (what.Has(What::kIdle) && (!what.Covers(kThreeActions) || on != On::kBoth))
    words += L" and the machine is kept awake" + half;
  words += L" " + until;
  if (on == On::kBoth) return words;
  return words + (on == On::kMains ? L"; on battery " : L"; on mains ") +
         (one ? L"it does what it did" : L"they do what they did");
}

std::wstring BackWords(What came, Naming naming, On on) {
  // Idle's return is told only when no action came back with it, and then without a power source.
  if (came.Actions().Empty()) return L"the machine may sleep when idle again";
  return ActionsNamed(came, naming) + (OneAction(came) ? L" is back" : L" are back") +
         HalfWords(on);
}

std::wstring BackWordsOf(HeldSlots came, Naming naming) {
  // Idle is taken out first so that its slots have no say in the source named for the actions. For
  // idle alone, BackWords does not read the source.
  return BackWords(What::Of(came), naming, OnOf(came.Without(HeldSlots::Idle())));
}
