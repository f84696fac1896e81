/*
 * Words and prints what the verbs share: action values, policies, statuses, failures, and how to
 * set actions back by hand. A failure is built in layers: CouldNotText names the step and its
 * status, FailureText adds the consequence, and PrintFailure prints it and returns -1. Text that
 * comes from outside goes through ShownSafely, on which ShownQuoted, Echoed and SchemeTitle build.
 * The functions share only constant tables, so they can be called in any order.
 */
#include "report.h"

#include "console.h"
#include "settings_code.h"
#include "utf16.h"
#include "what_words.h"

namespace {

// The platform's meanings of the button and lid action values.
constexpr const wchar_t* kMeanings[] = {L"do nothing", L"sleep", L"hibernate", L"shut down",
                                        L"turn off the display"};

// What a text shown safely escapes beyond the control characters: the line and paragraph
// separators and the marks that reorder text, which could forge or hide a line, and what prints as
// nothing or as a space that is not one, which would make a text look like another.
constexpr struct {
  // Both ends belong to the range, so a single character has the same first and last. Every entry
  // fits in one 16-bit unit, because IsUnseen is asked about one unit at a time.
  unsigned first, last;
} kUnseen[] = {
    {0x00A0, 0x00A0}, {0x00AD, 0x00AD}, {0x061C, 0x061C}, {0x115F, 0x1160},
    {0x1680, 0x1680}, {0x180E, 0x180E}, {0x2000, 0x200F}, {0x2028, 0x202F},
    {0x205F, 0x2064}, {0x2066, 0x2069}, {0x2800, 0x2800}, {0x3000, 0x3000},
    {0x3164, 0x3164}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF9, 0xFFFB},
};

// Whether `text` holds a surrogate pair, one character of two units, at `at`.
bool PairAt(const std::wstring& text, std::size_t at) {
  // The mask keeps a unit to 16 bits, so the comparisons hold whatever the width or sign of
  // wchar_t.
  const auto unit = [&](std::size_t i) { return static_cast<unsigned>(text[i]) & 0xFFFF; };
  // The length is tested first, so a high half at the very end of the text counts as no pair. D83D
  // followed by DE00 is a pair; DE00 followed by D83D is not.
  return at + 1 < text.size() && unit(at) >= 0xD800 && unit(at) <= 0xDBFF &&
         unit(at + 1) >= 0xDC00 && unit(at + 1) <= 0xDFFF;
}

bool IsUnseen(unsigned unit) {
  for (const auto& range : kUnseen) {
    if (unit >= range.first && unit <= range.last) return true;
  }
  return false;
}

}  // namespace

// One unit that shows is enough for false. An empty text is true, as is one made only of spaces,
// control characters and the ranges in kUnseen.
bool PrintsAsNothing(const std::wstring& text) {
  for (const wchar_t c : text) {
    const unsigned unit = static_cast<unsigned>(c) & 0xFFFF;
    if (unit != L' ' && unit >= 0x20 && (unit < 0x7F || unit > 0x9F) && !IsUnseen(unit)) {
      return false;
    }
  }
  return true;
}

std::wstring ValueMeaning(std::uint32_t value) {
  // The bound keeps a value that the table does not know from reading past its end: 4 gives "turn
  // off the display", 5 gives "value 5".
  return value < sizeof kMeanings / sizeof kMeanings[0] ? kMeanings[value]
                                                        : Format(L"value %u", value);
}

// `slot` must be an index into kActions. A policy value of 0 is "do nothing", which is what a hold
// wants, so only another value gets the warning that the action still happens.
std::wstring PolicyWords(int slot, std::uint32_t value) {
  return Format(
      L"a policy sets %ls to %u (%ls); Windows follows the policy rather than the scheme%ls",
      kActions[slot].words, value, ValueMeaning(value).c_str(),
      value == 0 ? L"" : L", so that action still happens");
}

std::wstring UnreadablePolicyWords(const UnreadablePolicy& policy) {
  // What was found is escaped, as it is whatever was set there; the name and the expected form are
  // joined as they stand.
  return std::wstring(policy.name) + L" is set but cannot be read: it is " +
         ShownSafely(policy.found) + L", where its administrative template writes " +
         policy.expected;
}

void PrintPolicyNotices(const SlotValues& policy) {
  policy.slots.ForEach([&](int slot) {
    PrintError(L"buttonlid: %ls\n", PolicyWords(slot, policy.values[slot]).c_str());
  });
}

// Zero seconds means that the timeout is off, not that the machine sleeps at once.
std::wstring SleepAfterText(std::uint32_t seconds) {
  return seconds == 0 ? L"never" : Format(L"%u s", seconds);
}

std::wstring SleepAfterPolicyWords(std::uint32_t seconds) {
  return L"a policy sets the sleep timeout on battery to " + SleepAfterText(seconds) +
         L"; Windows follows the policy rather than the scheme" +
         (seconds == 0 ? L""
                       : L", so that on battery this machine, which has Modern Standby, may still "
                         L"go into standby when idle");
}

// No value means that no policy is set, and nothing is printed. A policy of 0 is still told,
// without the warning about standby.
void PrintSleepAfterPolicyNotice(std::optional<std::uint32_t> seconds) {
  if (seconds) PrintError(L"buttonlid: %ls\n", SleepAfterPolicyWords(*seconds).c_str());
}

// Win32 error codes fit in 16 bits, while a failed HRESULT or NTSTATUS has its top bits set. So 5
// is shown as "status 5", and 0x80070005 in hex, the form in which such codes are usually looked
// up.
bool IsWin32Error(std::uint32_t status) { return status <= 0xFFFF; }

std::wstring StatusNumber(std::uint32_t status) {
  return IsWin32Error(status) ? Format(L"status %u", static_cast<unsigned>(status))
                              : Format(L"status 0x%08X", static_cast<unsigned>(status));
}

std::wstring CouldNotText(const std::wstring& what, std::uint32_t status, const wchar_t* subject) {
  const std::wstring text = StatusText(status, subject);
  // Where the system has no words for the status, the colon goes too: "could not WHAT (status 5)".
  return Format(L"could not %ls%ls%ls (%ls)", what.c_str(), text.empty() ? L"" : L": ",
                text.c_str(), StatusNumber(status).c_str());
}

int PrintFailure(const std::wstring& text) {
  // The text is passed as an argument and never as the format, so a percent sign in a command or a
  // name is printed as it is.
  PrintError(L"buttonlid: %ls\n", text.c_str());
  return -1;
}

std::wstring FailureText(const std::wstring& what, std::uint32_t status,
                         const std::wstring& consequence, const wchar_t* subject) {
  return CouldNotText(what, status, subject) + (consequence.empty() ? L"" : L"; ") + consequence;
}

std::wstring ExitCodeText(std::uint32_t code) {
  const auto signedCode = static_cast<std::int32_t>(code);
  // Exit codes that are NTSTATUS values are negative when signed, and are better known in hex:
  // 0xC0000005 gives "-1073741819 (0xC0000005)", while 3 gives just "3".
  return signedCode < 0 ? Format(L"%d (0x%08X)", signedCode, code) : Format(L"%d", signedCode);
}

int PrintCouldNot(const std::wstring& what, std::uint32_t status, const std::wstring& consequence,
                  const wchar_t* subject) {
  return PrintFailure(FailureText(what, status, consequence, subject));
}

std::wstring ShownSafely(const std::wstring& text) {
  std::wstring shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    const unsigned unit = static_cast<unsigned>(c) & 0xFFFF;
    // Pairs are tested before anything else, because the last test would escape each half on its
    // own. The second half is taken here and the index moved past it.
    if (PairAt(text, i)) {
      shown += c;
      shown += text[++i];
    } else if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F)) {
      shown += Format(L"\\x%02x", unit);
    } else if (IsUnseen(unit) || (unit >= 0xD800 && unit <= 0xDFFF)) {
      // Half a surrogate pair is no character either.
      shown += Format(L"\\u%04x", unit);
    } else {
      shown += c;
    }
  }
  return shown;
}

std::wstring ShownQuoted(const std::wstring& text) {
  // Counted as shown, so that escapes make it no longer; a surrogate pair is one piece.
  constexpr std::size_t kMostShown = 64;
  std::wstring shown;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = PairAt(text, at) ? 2 : 1;
    const std::wstring piece = ShownSafely(text.substr(at, length));
    // A piece goes in whole or not at all, so no escape is cut in two. Sixteen line feeds show as
    // 64 characters and are quoted in full; a seventeenth brings the other form, whose count is of
    // the text itself, 17, and not of what is shown.
    if (shown.size() + piece.size() > kMostShown) {
      return L"a text of " + std::to_wstring(text.size()) + L" characters that begins \"" + shown +
             L"\"";
    }
    shown += piece;
    at += length;
  }
  return L"\"" + shown + L"\"";
}

std::wstring Echoed(const std::wstring& word) {
  // The cut is made before the escapes, unlike in ShownQuoted, so a word full of control
  // characters can show longer than the limit. The dots appear only when something was left out.
  const std::size_t kept = WholeCharacters(word, kEchoedChars);
  return ShownSafely(word.substr(0, kept)) + (kept < word.size() ? L"..." : L"");
}

std::wstring SchemeTitle(const SchemeId& scheme, const std::wstring& name) {
  // Any user may rename a scheme: its name is shown as a command is.
  const std::wstring id = SchemeIdText(scheme);
  // The id stays beside the name, so that two schemes of the same name can be told apart.
  return name.empty() ? id : Format(L"%ls (%ls)", ShownSafely(name).c_str(), id.c_str());
}

// Lists the bare values in the order in which ForEach visits the slots: 1 and 3 give "1, 3". No
// slots give an empty text.
std::wstring ValuesText(const ActionValues& values, SlotSet slots) {
  std::wstring text;
  slots.ForEach([&](int slot) {
    text += Format(L"%ls%d", text.empty() ? L"" : L", ", static_cast<int>(values[slot]));
  });
  return text;
}

std::wstring LabelledValues(const ActionValues& values, SlotSet slots) {
  static constexpr const wchar_t* kControls[] = {L"power button", L"lid", L"sleep button"};
  std::wstring text;
  for (int control = 0; control < 3; ++control) {
    std::wstring halves;
    // Each control has two neighbouring slots, so the lid, control 1, has 2 and 3; kControls must
    // keep the order of the slots. Which half is mains is read from kActions rather than assumed.
    // A half that is not in `slots` is skipped, and a control without halves is left out along
    // with its separator.
    for (int slot : {2 * control, 2 * control + 1}) {
      if (!slots.Has(slot)) continue;
      halves += Format(L"%ls%u (%ls) on %ls", halves.empty() ? L"" : L", ", values[slot],
                       ValueMeaning(values[slot]).c_str(),
                       kActions[slot].source == PowerSource::kAc ? L"mains" : L"battery");
    }
    if (!halves.empty())
      text += (text.empty() ? L"" : L"; ") + std::wstring(kControls[control]) + L" " + halves;
  }
  return text;
}

// Does not test the values: the caller has found one above 15. The text says that nothing was
// changed, so it is to be used before the first write.
std::wstring TooLargeText(const ActionValues& values) {
  return Format(
      L"an action has a value above 15 (%ls), which a settings code cannot hold; nothing was "
      L"changed",
      ValuesText(values).c_str());
}

int ReportTooLarge(const ActionValues& values) { return PrintFailure(TooLargeText(values)); }

// Tries the shortest instruction first and goes on to longer ones as the held slots get less
// regular. `held` should not be empty, since a set without actions is answered with the sleep
// timeout.
std::wstring WayBack(const ActionValues& values, HeldSlots held) {
  const SlotSet slots = held.Slots();
  if (slots.Empty()) return L"set the sleep timeout on battery back in the power options";
  if (slots == SlotSet::All()) {
    return Format(L"restore them with: buttonlid restore %08X",
                  static_cast<unsigned>(SettingsCodeOf(values)));
  }
  const What actions = What::Of(held).Actions();
  // The names are used only if they stand for exactly the held slots. Otherwise the sentence would
  // tell the user to set a half that was never taken, with no value listed for it.
  if (actions.Slots() == slots) {
    return L"set " + ActionsNamed(actions, Naming::kFull) + L" back to " +
           ValuesText(values, slots) + L" (on mains, on battery) in the power options";
  }
  // One half of each: one value each, in the order that the names come in.
  if (OnOf(held.Without(HeldSlots::Idle())) != On::kBoth) {
    return L"set " + SlotsNamed(held, Naming::kFull) + L" back to " + ValuesText(values, slots) +
           L" in the power options";
  }
  // What is left is a mixture, such as both halves of the lid and one of the power button. A bare
  // list of three values would not say which belongs where, so each is labelled.
  return L"set them back in the power options: " + LabelledValues(values, slots);
}

std::wstring ZeroFailedText(std::uint32_t zeroStatus, std::uint32_t putBackStatus,
                            const ActionValues& values, ZeroedBy zeroedBy, HeldSlots held,
                            HeldSlots theirs) {
  // Zero means that putting back succeeded, and then `values` and `held` are not used. `theirs` is
  // read only for kOthersPartly, where it names what stays held.
  if (putBackStatus == 0) {
    return FailureText(
        kZeroTheActions, zeroStatus,
        zeroedBy == ZeroedBy::kThisAlone ? L"they were put back"
        : zeroedBy == ZeroedBy::kOthersPartly
            ? L"what no other buttonlid run holds was put back, and another buttonlid run holds " +
                  SlotsNamed(theirs, Naming::kFull) + L" and puts it back when it ends"
            : L"another buttonlid run holds them and puts them back when it ends");
  }
  const std::wstring text = StatusText(putBackStatus, nullptr);
  // Both failures are told: the status of the zeroing follows the main clause, and that of putting
  // back follows "nor put them back". The way back by hand comes last, because here the actions
  // may be left changed.
  return FailureText(kZeroTheActions, zeroStatus,
                     Format(L"nor put them back%ls%ls (%ls); ", text.empty() ? L"" : L": ",
                            text.c_str(), StatusNumber(putBackStatus).c_str()) +
                         WayBack(values, held));
}
