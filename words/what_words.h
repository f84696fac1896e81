// The words for what a run holds: the list that --what and the policy AllowedWhat take, and how
// the lines name the actions of it.
#pragma once

#include <string>

#include "result.h"
#include "what.h"

// Why a text is not a list of what a run holds.
enum class WhatListError {
  kNotAWord,  // a part between commas is none of the words that the list takes
  kTwice,     // a word comes more than once
};

// What --what names: some of the four, and the display kept on. The word display holds idle, as
// --display does, since the power request that keeps the display on keeps the machine awake.
struct WhatListed {
  What what;
  bool display = false;
};

// One or more of kWhatWords or display, joined by commas, each once, such as lid,idle: what
// --what takes. Blanks (spaces, tabs) around a word and the case of its letters do not matter, so
// "Lid, idle" is lid,idle.
Result<WhatListed, WhatListError> ParseWhatList(const std::wstring& text);

// The same without display: what the policy AllowedWhat takes. It limits what a run holds, and the
// display is no more than idle there, so that a run with the display kept on is one that holds
// idle.
Result<What, WhatListError> ParseAllowedWhat(const std::wstring& text);

// "AllowedWhat is set to "lid;idle", which is not ...": what run's refusal and status say of a
// value of AllowedWhat that ParseAllowedWhat does not take, the value shown safely.
std::wstring AllowedWhatUnreadableWords(const std::wstring& read);

// "lid, idle": the words of what `what` holds, in kWhatWords' order.
std::wstring WhatList(What what);

// "lid on mains, idle": WhatList of what `held` holds, with the half where it holds the actions on
// one alone, as status's holds: line gives it; of both halves, WhatList itself.
std::wstring WhatListOn(HeldSlots held);

// How a line names the three actions together: "the buttons and the lid" on standard error, "the
// power button, the lid and the sleep button" in an event. Fewer than three are named alike in
// both, in the order of the six: "the power button and the sleep button".
enum class Naming { kShort, kFull };

// The actions of `what` by name; empty when it holds none of them.
std::wstring ActionsNamed(What what, Naming naming);

// The actions of which `held` holds a slot by name, each with the half that it holds where it
// holds one alone: "the lid on mains"; where it holds both halves of each, as ActionsNamed.
std::wstring SlotsNamed(HeldSlots held, Naming naming);

// " on mains" or " on battery" after the words of what is held on that source alone; nothing for
// both.
const wchar_t* HalfWords(On on);

// "the lid does nothing and the machine is kept awake until the command ends", `until` being as
// run's first line says it. Holding all three actions, it says what run has always said; holding
// idle alone, "the machine is kept awake until the command ends".
// Holding them on one power source alone: "the lid does nothing on mains until the command ends;
// on battery it does what it did".
std::wstring HeldWords(What what, const std::wstring& until, Naming naming, On on = On::kBoth);

// "the lid is back", "the buttons and the lid are back"; where none of the actions came back,
// "the machine may sleep when idle again". Of one power source alone: "the lid is back on mains".
std::wstring BackWords(What came, Naming naming, On on = On::kBoth);
// The same of the slots that came back, naming the half where only one came back.
std::wstring BackWordsOf(HeldSlots came, Naming naming);

// Whether `what` holds one action alone, which the lines call "it" rather than "they".
bool OneAction(What what);
